// Code memory on the host: anonymous mappings (taken through the host call table, so tests can make
// them fail) whose protection is switched with mprotect once relocation is done.
#include "platform/code_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include "platform/host_calls.h"

size_t CodeMemoryPageSize() {
  static const size_t page = [] {
    long p = ::sysconf(_SC_PAGESIZE);
    return p > 0 ? static_cast<size_t>(p) : size_t(4096);
  }();
  return page;
}

static size_t RoundToPages(size_t size) {
  size_t page = CodeMemoryPageSize();
  if (size == 0) size = 1;
  return (size + page - 1) / page * page;
}

void* CodeMemoryAlloc(size_t size) {
  if (size > (size_t(1) << 30)) return nullptr;  // no base section is near this; refuse before overflow
  void* p = HostCallTable().mmap(RoundToPages(size));
  return p == MAP_FAILED ? nullptr : p;
}

int CodeMemoryProtect(void* block, size_t size, int executable) {
  int prot = executable ? (PROT_READ | PROT_EXEC) : (PROT_READ | PROT_WRITE);
  return ::mprotect(block, RoundToPages(size), prot) == 0 ? 1 : 0;
}

void CodeMemoryFree(void* block, size_t size) {
  if (block) ::munmap(block, RoundToPages(size));
}
