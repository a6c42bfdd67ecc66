// The loaded localisation and the lookups over it.
#include "settings/localised_text.h"

#include <cstring>
#include <map>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/file_access.h"
#include "platform/heap.h"
#include "settings/code_page.h"
#include "settings/message_file.h"
#include "settings/resource_library.h"

namespace {

// A library text is cut to what the DOS programs' 260-byte lookup buffer held.
constexpr size_t kLibraryTextLimit = 259;
// Larger files are not localisation files; reading them would only tie up memory.
constexpr uint32_t kLargestFile = 16u << 20;

struct Localisation {
  bool fileLoaded = false;
  std::vector<std::pair<uint16_t, std::string>> fileTexts;  // file order, UTF-8
  bool libraryLoaded = false;
  ProgramKind program = ProgramKind::Scanner;
  uint8_t* libraryData = nullptr;  // the whole library file
  uint32_t librarySize = 0;
  ResourceLibrary library;
  std::unordered_map<uint16_t, std::string> libraryTexts;  // converted, UTF-8
  std::map<unsigned, std::string> menuTexts;  // menu lookups made so far (results stay put)
  // The one-entry cache: the last lookup and its answer.
  bool cacheValid = false;
  uint16_t cacheId = 0;
  const char* cacheDefault = nullptr;
  const char* cacheResult = nullptr;
};

Localisation gLoc;

// Reads a whole file into a heap block. Returns 0, or -2 cannot open / read, -4 out of memory.
int ReadWholeFile(const char* path, uint8_t** data, uint32_t* size) {
  FileHandle* file = FileCreate(path, ACCESS_READ, SHARE_READ, nullptr, OPEN_EXISTING_FILE, 0, nullptr);
  if (file == INVALID_FILE_HANDLE) return -2;
  uint32_t high = 0;
  const uint32_t length = FileSize(file, &high);
  if (high != 0 || length > kLargestFile) {
    FileClose(file);
    return -4;
  }
  uint8_t* block = static_cast<uint8_t*>(MemAlloc(length + 1));
  if (block == nullptr) {
    FileClose(file);
    return -4;
  }
  uint32_t got = 0;
  const int readOk = length == 0 ? 1 : FileRead(file, block, length, &got, nullptr);
  FileClose(file);
  if (!readOk) {
    MemFree(block);
    return -2;
  }
  *data = block;
  *size = got;  // a file that shrank while being read is taken as far as it was read
  return 0;
}

// The library's 16-bit characters in the package code page, with the program's "&" rule, cut.
std::string LibraryCodePageText(uint32_t offset, uint32_t length) {
  std::string text;
  const uint8_t* data = gLoc.libraryData;
  for (uint32_t i = 0; i < length && text.size() < kLibraryTextLimit; ++i) {
    const uint16_t c = LibraryWord(data, offset + 2 * i);
    if (c != '&') {
      text.push_back(static_cast<char>(ConvertLibraryCharacter(data, gLoc.library, c)));
      continue;
    }
    if (gLoc.program == ProgramKind::Scanner) continue;
    if (i + 1 == length) continue;  // a final "&" marks nothing
    ++i;
    text.push_back('~');
    text.push_back(static_cast<char>(ConvertLibraryCharacter(data, gLoc.library, LibraryWord(data, offset + 2 * i))));
    text.push_back('~');
  }
  if (text.size() > kLibraryTextLimit) text.resize(kLibraryTextLimit);
  return text;
}

std::string ToUtf8(const std::string& codePageText) {
  std::string out;
  AppendCodePageAsUtf8(codePageText.data(), codePageText.size(), &out);
  return out;
}

const std::string* FileText(uint16_t id) {
  if (!gLoc.fileLoaded) return nullptr;
  for (const auto& entry : gLoc.fileTexts)
    if (entry.first == id) return &entry.second;
  return nullptr;
}

// The menu walk: over each menu resource's 16-bit words, a zero is passed over, the command number
// starts the answer (the zero-terminated text after it), 0x80 is passed over alone, and any other
// word is skipped with everything up to the next zero.
const std::string* MenuResourceText(unsigned command) {
  auto known = gLoc.menuTexts.find(command);
  if (known != gLoc.menuTexts.end()) return &known->second;
  for (const ResourceBlock& menu : gLoc.library.menus) {
    const uint32_t words = menu.size / 2;
    uint32_t i = 0;
    while (i < words) {
      const uint16_t w = LibraryWord(gLoc.libraryData, menu.offset + 2 * i);
      if (w == 0 || w == 0x80) {
        ++i;
      } else if (w == (command & 0xFFFF)) {
        uint32_t length = 0;
        while (i + 1 + length < words && LibraryWord(gLoc.libraryData, menu.offset + 2 * (i + 1 + length)) != 0)
          ++length;
        std::string text = ToUtf8(LibraryCodePageText(menu.offset + 2 * (i + 1), length));
        return &gLoc.menuTexts.emplace(command, std::move(text)).first->second;
      } else {
        while (i < words && LibraryWord(gLoc.libraryData, menu.offset + 2 * i) != 0) ++i;
      }
    }
  }
  return nullptr;
}

// One printf conversion's argument kinds: "*" widths and precisions are ints, then the length
// modifier and the class of the conversion letter. Returns false for what must never be used.
bool NextConversion(const char*& p, std::string* kinds) {
  ++p;  // the "%"
  while (*p && std::strchr("-+ #0'", *p)) ++p;
  if (*p == '*') {
    kinds->push_back('i');
    ++p;
  } else {
    while (*p >= '0' && *p <= '9') ++p;
  }
  if (*p == '$') return false;
  if (*p == '.') {
    ++p;
    if (*p == '*') {
      kinds->push_back('i');
      ++p;
    } else {
      while (*p >= '0' && *p <= '9') ++p;
    }
  }
  std::string length;
  while (*p && std::strchr("hlLqjzt", *p)) length.push_back(*p++);
  char kind;
  switch (*p) {
    case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': kind = 'd'; break;
    case 'c': kind = 'c'; break;
    case 's': kind = 's'; break;
    case 'p': kind = 'p'; break;
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A': kind = 'f'; break;
    default: return false;  // "%n", an unknown letter, or the end of the text
  }
  ++p;
  *kinds += length;
  kinds->push_back(kind);
  kinds->push_back(',');
  return true;
}

bool ConversionKinds(const char* text, std::string* kinds) {
  for (const char* p = text; *p;) {
    if (*p != '%') {
      ++p;
    } else if (p[1] == '%') {
      p += 2;
    } else if (!NextConversion(p, kinds)) {
      return false;
    }
  }
  return true;
}

const char* Checked(const std::string* found, const char* defaultText) {
  if (found == nullptr) return defaultText;
  if (defaultText != nullptr && !SameConversions(found->c_str(), defaultText)) return defaultText;
  return found->c_str();
}

}  // namespace

bool SameConversions(const char* text, const char* reference) {
  std::string a, b;
  if (!ConversionKinds(text, &a) || !ConversionKinds(reference, &b)) return false;
  return a == b;
}

void FreeMessages() {
  if (gLoc.libraryData != nullptr) MemFree(gLoc.libraryData);
  gLoc = Localisation();
}

int LoadMessageFile(const char* path) {
  uint8_t* data = nullptr;
  uint32_t size = 0;
  const int read = ReadWholeFile(path, &data, &size);
  if (read != 0) return read;
  std::vector<MessageRecord> records;
  const int status = ParseMessageFile(data, size, &records);
  MemFree(data);
  if (status != MESSAGE_FILE_OK) return status;
  try {
    std::vector<std::pair<uint16_t, std::string>> texts;
    texts.reserve(records.size());
    for (const MessageRecord& record : records)
      texts.emplace_back(static_cast<uint16_t>(record.id & 0xFFFF), ToUtf8(record.text));
    gLoc.fileTexts = std::move(texts);
  } catch (const std::bad_alloc&) {
    return MESSAGE_FILE_NO_TABLE_MEMORY;
  }
  gLoc.fileLoaded = true;
  gLoc.cacheValid = false;
  return MESSAGE_FILE_OK;
}

int LoadResourceLibrary(const char* path, ProgramKind program) {
  uint8_t* data = nullptr;
  uint32_t size = 0;
  if (ReadWholeFile(path, &data, &size) != 0) return 0;
  ResourceLibrary library;
  if (ParseResourceLibrary(data, size, program == ProgramKind::Shell, &library) != LIBRARY_OK) {
    MemFree(data);
    return 0;
  }
  if (gLoc.libraryData != nullptr) MemFree(gLoc.libraryData);
  gLoc.libraryData = data;
  gLoc.librarySize = size;
  gLoc.library = std::move(library);
  gLoc.program = program;
  gLoc.libraryTexts.clear();
  gLoc.menuTexts.clear();
  try {
    for (const ResourceLibrary::Text& text : gLoc.library.texts)
      gLoc.libraryTexts.emplace(text.id, ToUtf8(LibraryCodePageText(text.offset, text.length)));
  } catch (const std::bad_alloc&) {
    MemFree(gLoc.libraryData);
    gLoc.libraryData = nullptr;
    gLoc.library = ResourceLibrary();
    gLoc.libraryTexts.clear();
    return 0;
  }
  gLoc.libraryLoaded = true;
  gLoc.cacheValid = false;
  return 1;
}

int LoadMessages(const char* path, ProgramKind program) {
  FreeMessages();
  gLoc.program = program;
  if (path == nullptr || *path == '\0') return 0;
  if (LoadMessageFile(path) == MESSAGE_FILE_OK) return 1;
  return LoadResourceLibrary(path, program) ? 1 : 0;
}

const char* LocText(unsigned number, const char* defaultText) {
  const uint16_t id = static_cast<uint16_t>(number & 0xFFFF);
  if (gLoc.cacheValid && gLoc.cacheId == id && gLoc.cacheDefault == defaultText) return gLoc.cacheResult;
  const std::string* found = FileText(id);
  if (found == nullptr && gLoc.libraryLoaded) {
    auto it = gLoc.libraryTexts.find(id);
    if (it != gLoc.libraryTexts.end()) found = &it->second;
  }
  const char* result = Checked(found, defaultText);
  gLoc.cacheValid = true;
  gLoc.cacheId = id;
  gLoc.cacheDefault = defaultText;
  gLoc.cacheResult = result;
  return result;
}

const char* MenuText(unsigned command, const char* defaultText) {
  const std::string* found = FileText(static_cast<uint16_t>(command & 0xFFFF));
  if (found == nullptr && gLoc.libraryLoaded) found = MenuResourceText(command);
  return Checked(found, defaultText);
}
