// Fuzz target of the INI text primitives: any text cut into lines, every typed key reader and the list
// splitters on every line; nothing reads past a line's end and the buffers stay as the readers left them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "settings/ini_text.h"
#include "settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IniText text;
  text.buffer.assign(data, data + size);
  text.buffer.push_back(0);
  CutIniLines(text);
  static const char* const kSections[] = {"Object]", "Options]", "Report]", "ActionWithInfected]"};
  for (char* line : text.lines) {
    if (line < text.buffer.data() || line >= text.buffer.data() + text.buffer.size()) __builtin_trap();
    if (IsSectionHeader(line)) SectionIndex(line + 1, kSections, 4);
    uint8_t byte = 0;
    uint32_t word = 0;
    int32_t number = 0;
    std::string value;
    char fixed[16];
    ReadYesNo("Key", line, &byte);
    ReadFlagBit("Key", line, &word, 4u);
    ReadDigit("Key", line, &byte, 9);
    ReadNumber("Key", line, &number);
    ReadString("Key", line, &value);
    ReadStringBuffer("Key", line, fixed, sizeof fixed);
    SplitTokens(line, ";, ");
    std::vector<char> copy(line, line + std::strlen(line) + 1);
    std::vector<char*> parts;
    SplitList(copy.data(), ";", parts);
    for (char* p : parts)
      if (p < copy.data() || p >= copy.data() + copy.size()) __builtin_trap();
  }
  gSettings.ReadStatus = READ_OK;
  return 0;
}
