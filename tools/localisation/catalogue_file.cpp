// Reading, exporting and converting the plain catalogue.
#include "tools/localisation/catalogue_file.h"

#include <cstdio>
#include <map>

#include "settings/code_page.h"
#include "settings/message_catalogue.h"
#include "settings/message_file.h"

namespace {

std::string At(int line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

// The lead byte's high bits tell how many continuation bytes follow, and each of those adds six
// bits. C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9. Characters are appended without clearing out, so
// callers pass an empty vector; after false it may hold the characters decoded so far.
bool DecodeUtf8(const std::string& text, std::vector<uint32_t>* out) {
  for (size_t i = 0; i < text.size();) {
    const uint8_t b = static_cast<uint8_t>(text[i]);
    int extra = 0;
    uint32_t c = 0;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      extra = 3;
    } else {
      return false;
    }
    // The last continuation byte sits at i + extra, so that index must lie inside the text before
    // the loop reads it.
    if (extra > 0 && i + extra >= text.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const uint8_t next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      c = (c << 6) | (next & 0x3F);
    }
    out->push_back(c);
    i += 1 + extra;
  }
  return true;
}

// The menu texts' numbers of the programs' catalogue: those go into the library's menu.
bool IsMenuText(uint32_t number) {
  size_t count = 0;
  const CatalogueEntry* entries = MessageCatalogue(&count);
  for (size_t i = 0; i < count; ++i)
    if (entries[i].number == number && entries[i].kind == MESSAGE_MENU) return true;
  return false;
}

// A resource-script string: printable ASCII as it is, a quote doubled, everything else as a
// four-digit escape of its 16-bit character. Hot letters "~X~" become "&X".
std::string ScriptString(const std::vector<uint32_t>& text, std::string* error) {
  std::string out = "L\"";
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c == '&') {
      *error = "\"&\" has no place in a library text (it marks a hot letter there)";
      return out;
    }
    // A "~" with another two places on opens a hot letter, and the one two places back closes it:
    // "~F~ile" becomes "&File". A "~" with no partner at that distance falls through and is
    // written as an ordinary character.
    if (c == '~' && i + 2 < text.size() && text[i + 2] == '~') {
      out += '&';
      continue;
    }
    if (c == '~' && i >= 2 && text[i - 2] == '~') continue;
    if (c > 0xFF) {
      *error = "a library text holds only the characters 0 to 255 (its character table maps those)";
      return out;
    }
    if (c == '"') {
      out += "\"\"";
    } else if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      // Always four digits, so a following character that is itself a hex digit is not taken into
      // the escape: 0xE9 before "a" gives \x00E9a. The backslash comes here too, as \x005C.
      std::snprintf(hex, sizeof hex, "\\x%04X", static_cast<unsigned>(c));
      out += hex;
    }
  }
  return out + "\"";
}

}  // namespace

// Splits the content at line feeds and stops at the first bad line. An empty return means success;
// after an error, lines holds just the entries before the bad one. Texts are checked here but
// stored still escaped, because the message file keeps the escapes while the resource script
// decodes them.
std::string ReadCatalogue(const std::string& content, std::vector<CatalogueLine>* lines) {
  lines->clear();
  std::map<uint32_t, int> seen;
  int lineNumber = 0;
  for (size_t start = 0; start < content.size();) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    // For a last line without a line feed, end is the content size, so start moves past it and the
    // loop ends.
    start = end + 1;
    ++lineNumber;
    // Accepts files with CR LF line ends; left in place, the CR would fail below as a raw control
    // character.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0) return At(lineNumber, "expected a number, a tab and the text");
    uint32_t number = 0;
    for (size_t i = 0; i < tab; ++i) {
      // Testing against 6553 before multiplying keeps the number small however many digits follow.
      // 6553 may still take a digit and reach 65539, so the range is tested again after the loop.
      if (line[i] < '0' || line[i] > '9' || number > 6553) return At(lineNumber, "the number is not one of 0 to 65535");
      number = number * 10 + (line[i] - '0');
    }
    if (number > 65535) return At(lineNumber, "the number is not one of 0 to 65535");
    if (seen.count(number)) return At(lineNumber, "number " + std::to_string(number) + " was given on line " +
                                                      std::to_string(seen[number]));
    seen[number] = lineNumber;
    // The text starts after the first tab. A second raw tab stays in it and is refused by
    // DecodeText.
    CatalogueLine entry{number, line.substr(tab + 1), lineNumber};
    std::vector<uint32_t> characters;
    // The decoded characters are dropped; the call is made for its check, so a bad escape is
    // reported in every mode, also where MessageFileText later copies escapes unchecked.
    const std::string error = DecodeText(entry.text, &characters);
    if (!error.empty()) return At(lineNumber, error);
    lines->push_back(entry);
  }
  return "";
}

// Turns control characters and the backslash into the pairs that DecodeText reads back. Quotes and
// bytes of wider characters pass unchanged, and the text ends at its first zero byte.
std::string EscapeText(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    switch (*p) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\v': out += "\\v"; break;
      default: out += *p;
    }
  }
  return out;
}

std::string ExportEnglishCatalogue() {
  std::string out =
      "# The English texts of ZorDos32 and ZorShell: number<TAB>text, one message a line.\n"
      "# Translate the text after the tab; keep the number, every %-conversion (same kinds, same\n"
      "# order), the escapes (\\n, \\t, \\\\) and, in the shell's texts, one ~hot letter~.\n";
  size_t count = 0;
  const CatalogueEntry* entries = MessageCatalogue(&count);
  for (size_t i = 0; i < count; ++i) {
    // The entry's name goes on a comment line, which ReadCatalogue skips, so it informs the
    // translator without becoming data.
    out += "# " + std::string(entries[i].name) + "\n";
    out += std::to_string(entries[i].number) + "\t" + EscapeText(entries[i].text) + "\n";
  }
  return out;
}

// Works on whole characters after the UTF-8 step, so a backslash is never confused with part of a
// wider character. The output is cleared only once the text has proved to be UTF-8.
std::string DecodeText(const std::string& escaped, std::vector<uint32_t>* characters) {
  std::vector<uint32_t> raw;
  if (!DecodeUtf8(escaped, &raw)) return "the text is not UTF-8";
  characters->clear();
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] < 0x20 || raw[i] == 0x7F) return "a raw control character: write it as an escape (\\t, \\n)";
    if (raw[i] != '\\') {
      characters->push_back(raw[i]);
      continue;
    }
    // Only an ASCII letter can form a pair; a wider character must not pass for the one its low byte names.
    const char escaped =
        i + 1 < raw.size() && raw[i + 1] < 0x80 ? MessageEscapeCharacter(static_cast<char>(raw[i + 1])) : 0;
    if (escaped == 0) return "a backslash that starts no escape (write \\\\)";
    // The cast through uint8_t keeps a negative char from widening into a huge character number.
    characters->push_back(static_cast<uint8_t>(escaped));
    ++i;
  }
  return "";
}

// Converts character by character and leaves escape pairs as two characters, without checking
// them; ReadCatalogue has done that for lines it returned.
std::string MessageFileText(const std::string& escaped, std::string* codePageText) {
  std::vector<uint32_t> raw;
  if (!DecodeUtf8(escaped, &raw)) return "the text is not UTF-8";
  codePageText->clear();
  for (uint32_t c : raw) {
    uint8_t byte = 0;
    if (!UnicodeToCodePage(c, &byte)) return "a character that code page 850 does not have";
    codePageText->push_back(static_cast<char>(byte));
  }
  return "";
}

// Sorts each non-empty text into the menu or the string table by its number, then appends the
// character table. script is written only on success.
std::string ResourceScript(const std::vector<CatalogueLine>& lines, std::string* script) {
  std::string strings, menu;
  for (const CatalogueLine& line : lines) {
    std::vector<uint32_t> characters;
    std::string error = DecodeText(line.text, &characters);
    if (!error.empty()) return At(line.line, error);
    if (characters.empty()) continue;  // an empty text would read as an absent one
    // ScriptString sets error only when it fails, so error must be empty here; the DecodeText
    // check above ensures that. The partial string it returns on failure is not used.
    const std::string text = ScriptString(characters, &error);
    if (!error.empty()) return At(line.line, error);
    if (IsMenuText(line.number))
      menu += "  MENUITEM " + text + ", " + std::to_string(line.number) + "\n";
    else
      strings += "  " + std::to_string(line.number) + ", " + text + "\n";
  }
  std::string out = "// Written by zorloc from a message catalogue; compile with i686-w64-mingw32-windres.\n";
  // A block without entries is left out altogether.
  if (!strings.empty()) out += "STRINGTABLE\n{\n" + strings + "}\n";
  if (!menu.empty()) out += "1 MENU\n{\n" + menu + "}\n";
  // The character table: block 0 (Unicode 0..255), then the code-page byte of each; a character
  // the code page lacks becomes "?".
  out += "1 RCDATA\n{\n  0x0000";
  for (uint32_t c = 0; c < 256; c += 2) {
    uint8_t low = '?', high = '?';
    UnicodeToCodePage(c, &low);
    UnicodeToCodePage(c + 1, &high);
    char word[16];
    // Two characters share one 16-bit word, the lower one in the low byte, which a little-endian
    // resource stores first: "@" and "A" give 0x4140. Eight words go on a line, and the comma
    // leads each word, so none trails after the last.
    std::snprintf(word, sizeof word, ",%s0x%04X", c % 16 == 0 ? "\n  " : " ", static_cast<unsigned>(low | (high << 8)));
    out += word;
  }
  out += "\n}\n";
  *script = out;
  return "";
}
