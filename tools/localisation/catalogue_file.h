// The plain catalogue a translator edits: one "number<TAB>text" line per message, UTF-8, the text
// in the escaped form of the built-in texts ("\n", "\t", "\\", "\""); blank lines and lines that
// begin with "#" are comments. The tools turn it into a message file or a resource script.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct CatalogueLine {
  uint32_t number;
  std::string text;  // escaped form, UTF-8
  int line;          // in the catalogue file, for messages
};

// Reads a catalogue. Returns "" or what is wrong, with the line number.
std::string ReadCatalogue(const std::string& content, std::vector<CatalogueLine>* lines);

// The programs' own catalogue (settings/message_catalogue.h) in the plain form: the English
// catalogue a translation starts from.
std::string ExportEnglishCatalogue();

// The escaped form of a built-in text.
std::string EscapeText(const char* text);

// The text with its escape pairs replaced, as Unicode characters. Returns "" or what is wrong
// (text that is not UTF-8, an unknown escape, a raw control character).
std::string DecodeText(const std::string& escaped, std::vector<uint32_t>* characters);

// The text for a message file: escaped form kept, characters in the package code page. Returns ""
// or what is wrong (a character the code page does not have).
std::string MessageFileText(const std::string& escaped, std::string* codePageText);

// The resource script that i686-w64-mingw32-windres compiles into the library: a string table of
// every message, a menu of every shell menu text, and the character table (Unicode 0..255 to the
// package code page) as the last raw-data resource. Returns "" or what is wrong.
std::string ResourceScript(const std::vector<CatalogueLine>& lines, std::string* script);
