// basedump: prints the header, blocks, records with names and modules with symbols of a .qbc.
//   basedump FILE
// Exit status 0 when the whole base reads cleanly, 1 when it is malformed, 2 on usage errors.
#include <cstdio>
#include <string>
#include <vector>

#include "bases/base_layout.h"
#include "tools/base_dump.h"
#include "tools/host_files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: basedump FILE\n");
    return 2;
  }
  std::vector<uint8_t> bytes;
  std::string error, out;
  if (!zorbase::ReadHostFile(argv[1], bytes, error)) {
    std::fprintf(stderr, "basedump: %s\n", error.c_str());
    return 1;
  }
  if (bytes.size() > 0xFFFFFFFFu) {
    std::fprintf(stderr, "basedump: %s: larger than 4 GB\n", argv[1]);
    return 1;
  }
  int status = zorbase::DumpBase(bytes.data(), static_cast<uint32_t>(bytes.size()), out);
  std::fputs(out.c_str(), stdout);
  if (status != zorbase::kLayoutOk) {
    std::fprintf(stderr, "basedump: %s: %s\n", argv[1], zorbase::LayoutStatusText(status));
    return 1;
  }
  return 0;
}
