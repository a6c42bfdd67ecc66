#!/usr/bin/python3
# A FUSE file system of one read-only file, for tests of reads that fail or wait, as failing disks and
# device-like files do on real machines:
#   faulty_fs.py IMAGE MOUNTPOINT fail-after BYTES   the file is IMAGE; a read reaching byte BYTES or
#                                                    beyond fails with EIO (bad sectors past that place)
#   faulty_fs.py IMAGE MOUNTPOINT wait               the file shows IMAGE's size, but no data is ever
#                                                    ready: opened non-blocking a read fails with EAGAIN,
#                                                    else it waits (20 s at most, then EIO: a reader
#                                                    that waits is found without hanging its test)
# The file is MOUNTPOINT/NAME, NAME being IMAGE's own name. Runs in the foreground; every read reaches
# this program (direct_io), none is answered from the kernel's cache.
import errno
import os
import stat
import sys
import threading

from fusepy import FUSE, FuseOSError, Operations


class FaultyFile(Operations):
    def __init__(self, image, mode, limit):
        self.image = image
        self.name = "/" + os.path.basename(image)
        self.size = os.path.getsize(image)
        self.mode = mode
        self.limit = limit
        self.unmounted = threading.Event()

    def getattr(self, path, fh=None):
        if path == "/":
            return dict(st_mode=stat.S_IFDIR | 0o755, st_nlink=2)
        if path == self.name:
            return dict(st_mode=stat.S_IFREG | 0o444, st_nlink=1, st_size=self.size)
        raise FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        return [".", "..", self.name[1:]]

    def open(self, path, flags):
        if path != self.name:
            raise FuseOSError(errno.ENOENT)
        return flags  # the handle remembers how the file was opened

    def read(self, path, size, offset, fh):
        if self.mode == "wait":
            if fh & os.O_NONBLOCK:
                raise FuseOSError(errno.EAGAIN)
            self.unmounted.wait(20)
            raise FuseOSError(errno.EIO)
        if offset + size > self.limit:
            raise FuseOSError(errno.EIO)
        with open(self.image, "rb") as f:
            f.seek(offset)
            return f.read(size)

    def destroy(self, path):
        self.unmounted.set()


if __name__ == "__main__":
    image, mountpoint, mode = sys.argv[1], sys.argv[2], sys.argv[3]
    limit = int(sys.argv[4]) if mode == "fail-after" else 0
    FUSE(FaultyFile(image, mode, limit), mountpoint, foreground=True, ro=True, direct_io=True)
