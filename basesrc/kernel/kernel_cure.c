/* The standard cure procedures of the kernel base: the few ways a virus of our bases changes a file or a
   sector, undone through the engine's stream and sector services (the methods are listed in
   entry_model.h and docs/entry_model.md).

   Every cure checks what it is about to do against the object first (lengths, the place of the saved
   bytes, the boot signature of a saved sector) and answers ZOR_CURE_FAILED without writing when the
   object does not fit; so a record that matched a damaged or foreign variant never makes it worse.
   A cure that fails after writing answers ZOR_CURE_FAILED as well; the engine then puts the file back as
   it was before the cure. */
#include "base_api.h"
#include "entry_model.h"

void* memcpy(void* dest, const void* src, __SIZE_TYPE__ n);

/* Bytes moved per step when a file is shifted towards its start. */
#define CURE_PIECE 4096u

/* Where a boot sector's parameter block holds its sectors per FAT (0 in a FAT32 block). */
#define BOOT_FAT_SECTORS 0x16u

static u8 curePiece[CURE_PIECE] = {0};
static u8 cureSector[ZOR_SECTOR] = {0};

/* Reads count bytes at pos of the current stream. Returns: 1 when all of them came.
   __Seek answers the new position, and 0 on failure: for pos 0 the answer cannot tell, but a stream
   that cannot seek cannot read or write either, which the count then shows. */
static int CureReadAt(u32 pos, void* buffer, u32 count) {
  if (_Seek(Area_Owner, pos) != pos && pos != 0) return 0;
  return _Read(Area_Owner, buffer, count) == count;
}

/* Writes count bytes at pos of the current stream. Returns: 1 when all of them were taken. */
static int CureWriteAt(u32 pos, const void* buffer, u32 count) {
  if (_Seek(Area_Owner, pos) != pos && pos != 0) return 0;
  return _Write(Area_Owner, buffer, count) == count;
}

/* An appender: the virus body starts at the entry, the bytes it replaced at the start of the file are
   kept at entry + saveAt. Put them back and cut the body off at entry - before. */
static int CureAppended(u16 saveAt, u16 saveSize, u16 before) {
  u32 entry = KernelEntryOffset(), end;
  if (saveSize == 0 || saveSize > CURE_PIECE || entry < before) return ZOR_CURE_FAILED;
  end = entry - before;
  /* The saved bytes must lie in the body, and the cut file must still hold the place they go to. */
  if (entry == 0 || (u32)saveAt + saveSize > File_Length - entry || end < saveSize) return ZOR_CURE_FAILED;
  if (!CureReadAt(entry + saveAt, curePiece, saveSize)) return ZOR_CURE_FAILED;
  if (!CureWriteAt(0, curePiece, saveSize)) return ZOR_CURE_FAILED;
  if (!_Ch_Size(Area_Owner, end)) return ZOR_CURE_FAILED;
  return ZOR_CURED;
}

/* A prepender: the first `size` bytes are the body; the program follows it unchanged. */
static int CurePrepended(u16 size) {
  u32 from, left;
  if (size == 0 || File_Length <= size) return ZOR_CURE_FAILED;
  from = size;
  left = File_Length - size;
  while (left > 0) {
    u32 n = left < CURE_PIECE ? left : CURE_PIECE;
    if (!CureReadAt(from, curePiece, n) || !CureWriteAt(from - size, curePiece, n)) return ZOR_CURE_FAILED;
    from += n;
    left -= n;
  }
  if (!_Ch_Size(Area_Owner, File_Length - size)) return ZOR_CURE_FAILED;
  return ZOR_CURED;
}

int CureStdFile(u8 method, u16 p1, u16 p2, u16 p3, u16 p4, u16 p5) {
  (void)p4, (void)p5;
  if (Object_Type != ZOR_OBJECT_FILE) return ZOR_CURE_FAILED;
  switch (method) {
    case ZOR_CURE_APPENDED: return CureAppended(p1, p2, p3);
    case ZOR_CURE_PREPENDED: return CurePrepended(p1);
    case ZOR_CURE_OVERWRITTEN: return ZOR_CURE_IMPOSSIBLE;
    default: return ZOR_CURE_FAILED;
  }
}

/* ---- sectors ------------------------------------------------------------------------------------ */

static int CureHasBootSignature(const u8* sector) {
  return sector[ZOR_SECTOR - 2] == 0x55 && sector[ZOR_SECTOR - 1] == 0xAA;
}

/* Writes a sector image back where the current sector entry was read. Returns: 1 on success. */
static int CureWriteSector(u8* image) {
  u16 cylSector = 0;
  u8 head = 0;
  switch (KernelSectorPlace(&cylSector, &head)) {
    case ZOR_PLACE_BIOS: return _Write_13(Area_Owner, Disk, cylSector, head, 1, image) != 0;
    case ZOR_PLACE_LOGICAL: return _Write_26(Area_Owner, Drive, 0, 1, image) != 0;
    default: return 0;
  }
}

static u32 CureWord(const u8* at) { return (u32)at[0] | ((u32)at[1] << 8); }

/* The BIOS place of a logical sector of the partition whose boot sector is in _Page_A, by the geometry
   and the hidden sectors of its own parameter block, as the boot code itself counts. Returns: 1, or 0
   when the block gives no usable geometry or the place lies beyond what a cylinder/sector word holds. */
static int CurePartitionPlace(u32 logical, u16* cylSector, u8* head) {
  u32 perTrack = CureWord(Page_A + 0x18), heads = CureWord(Page_A + 0x1A);
  u32 lba = CureWord(Page_A + 0x1C) | (CureWord(Page_A + 0x1E) << 16);
  u32 track, cylinder;
  if (perTrack == 0 || perTrack > 63 || heads == 0 || heads > 256 || lba + logical < lba) return 0;
  lba += logical;
  track = lba / perTrack;
  cylinder = track / heads;
  if (cylinder > 1023) return 0;
  *cylSector = (u16)(((cylinder & 0xFFu) << 8) | ((cylinder >> 2) & 0xC0u) | (lba % perTrack + 1));
  *head = (u8)(track % heads);
  return 1;
}

/* The original sector the virus saved elsewhere on the same disk or drive. P1 | P2 << 16 is a logical
   sector of the drive for boot sectors, also for a partition's boot sector reached through the master
   boot record (read by BIOS place, so the logical sector is turned into one: reading CX = P1 there would
   take a sector of the first track for the saved copy). */
static int CureFromSavedCopy(u16 p1, u16 p2) {
  int place = KernelSectorPlace(0, 0);
  int read = 0;
  u16 cylSector = 0;
  u8 head = 0;
  if (place == ZOR_PLACE_BIOS && Sub_Type == ZOR_SUB_MBR)
    read = _Read_13(Area_Owner, Disk, p1, (u8)p2, 1, cureSector);
  else if (place == ZOR_PLACE_BIOS)
    read = CurePartitionPlace((u32)p1 | ((u32)p2 << 16), &cylSector, &head) &&
           _Read_13(Area_Owner, Disk, cylSector, head, 1, cureSector);
  else if (place == ZOR_PLACE_LOGICAL)
    read = _Read_25(Area_Owner, Drive, (u32)p1 | ((u32)p2 << 16), 1, cureSector);
  /* A saved copy without the boot signature is not a sector we can trust to start the machine. */
  if (!read || !CureHasBootSignature(cureSector)) return ZOR_CURE_FAILED;
  return CureWriteSector(cureSector) ? ZOR_CURED : ZOR_CURE_FAILED;
}

/* The standard image of the sector's kind, with the disk's own partition table or parameter block. */
static int CureWithStandardImage(void) {
  int mbr = Object_Type == ZOR_OBJECT_MBR && Sub_Type == ZOR_SUB_MBR;
  const u8* image = Get_Sector_Image(mbr ? ZOR_IMAGE_MBR : ZOR_IMAGE_BOOT);
  u32 i;
  if (!image) return ZOR_CURE_FAILED;
  /* No sectors per FAT in the classic field: a FAT32 parameter block, which runs on past the place where
     the image's loader starts; writing the image would destroy the volume's own parameters. */
  if (!mbr && Page_A[BOOT_FAT_SECTORS] == 0 && Page_A[BOOT_FAT_SECTORS + 1] == 0) return ZOR_CURE_FAILED;
  memcpy(cureSector, image, ZOR_SECTOR);
  if (mbr) {
    for (i = ZOR_PARTITION_TABLE; i < ZOR_PARTITION_TABLE_END; ++i) cureSector[i] = Page_A[i];
  } else {
    for (i = ZOR_BOOT_PARAMS; i < ZOR_BOOT_PARAMS_END; ++i) cureSector[i] = Page_A[i];
  }
  cureSector[ZOR_SECTOR - 2] = 0x55;
  cureSector[ZOR_SECTOR - 1] = 0xAA;
  return CureWriteSector(cureSector) ? ZOR_CURED : ZOR_CURE_FAILED;
}

int CureStdSector(u8 method, u16 p1, u16 p2, u8 p3) {
  (void)p3;
  if (Object_Type != ZOR_OBJECT_MBR && Object_Type != ZOR_OBJECT_BOOT) return ZOR_CURE_FAILED;
  switch (method) {
    case ZOR_SECTOR_SAVED_COPY: return CureFromSavedCopy(p1, p2);
    case ZOR_SECTOR_STANDARD: return CureWithStandardImage();
    default: return ZOR_CURE_FAILED;
  }
}
