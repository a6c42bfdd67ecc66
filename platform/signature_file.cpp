// VerifyFileSignature: the signature check of one file, read through the file layer in 64 KB chunks.
#include "platform/file_access.h"
#include "platform/signature.h"

namespace {

// Feeds the check from an open file; a failed read ends the pass with SIG_READ_ERROR.
int ReadFromFile(void* context, uint8_t* buffer, uint32_t length, uint32_t* got) {
  return FileRead(static_cast<FileHandle*>(context), buffer, length, got, nullptr) ? 1 : 0;
}

}  // namespace

int VerifyFileSignature(const char* path, int useBuiltInKey, const uint8_t* const* extraKeys, int extraKeyCount,
                        int mode) {
  if (!path || !*path) return SIG_BAD_PATH;
  FileHandle* file = FileCreate(path, ACCESS_READ, SHARE_READ, nullptr, OPEN_EXISTING_FILE, 0, nullptr);
  if (file == INVALID_FILE_HANDLE || !file) return SIG_CANT_OPEN;
  int rc = zorsig::VerifySignedStream(ReadFromFile, file, useBuiltInKey, extraKeys, extraKeyCount, mode);
  FileClose(file);
  return rc;
}
