// The package's DOS code page (850, Western European): its characters as Unicode, and the
// conversions between its bytes, Unicode and UTF-8 that the localised texts go through.
#pragma once
#include <cstdint>
#include <string>

// The Unicode character of a code-page byte.
uint16_t CodePageToUnicode(uint8_t byte);
// The code-page byte of a Unicode character. Returns 1 and sets *byte, or 0 when the code page has
// no such character.
int UnicodeToCodePage(uint32_t unicode, uint8_t* byte);
// Appends the UTF-8 form of a code-page text to out (bytes below 0x80 pass unchanged).
void AppendCodePageAsUtf8(const char* text, size_t length, std::string* out);
