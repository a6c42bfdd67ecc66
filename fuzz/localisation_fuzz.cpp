// Fuzz target for both localisation loaders: any byte string is refused or read as a message file
// and as a resource library (with and without menus), and every text found can be read inside it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "settings/message_file.h"
#include "settings/resource_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that any read past the file is caught by the address sanitizer.
  std::vector<uint8_t> file(data, data + size);
  std::vector<MessageRecord> records;
  volatile size_t sink = 0;
  if (ParseMessageFile(file.data(), file.size(), &records) == MESSAGE_FILE_OK)
    for (const MessageRecord& record : records) sink = sink + record.id + record.text.size();
  for (bool menus : {false, true}) {
    ResourceLibrary library;
    if (ParseResourceLibrary(file.data(), file.size(), menus, &library) != LIBRARY_OK) continue;
    for (const ResourceLibrary::Text& text : library.texts)
      for (uint32_t i = 0; i < text.length; ++i)
        sink = sink + ConvertLibraryCharacter(file.data(), library, LibraryWord(file.data(), text.offset + 2 * i));
    for (const ResourceBlock& menu : library.menus)
      for (uint32_t i = 0; i + 1 < menu.size; i += 2) sink = sink + LibraryWord(file.data(), menu.offset + i);
  }
  return 0;
}
