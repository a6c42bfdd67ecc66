// INI-style text primitives shared by the program INI and the profile readers and writer: file
// loading, line cutting, section headers, the typed key readers, list splitting and path lookup.
//
// Key matching, common to every Read* function: the line (leading blanks already skipped) must begin
// with the key, compared ignoring ASCII case over the key's length, then any blanks, then "=".
// A reader returns 0 when the line is not its key (nothing changed), nonzero when it is, whether or
// not the value was accepted.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Status bytes of the readers and loaders.
constexpr uint8_t READ_OK = 0;
constexpr uint8_t READ_NO_MEMORY = 1;
constexpr uint8_t READ_NOT_FOUND = 2;
constexpr uint8_t READ_ERROR = 3;
constexpr uint8_t READ_BAD_VALUE = 4;

// A whole file cut into lines in place: every CR and LF is a separator, runs count as one, leading
// blanks of every line are skipped. Line pointers point into buffer and end with a zero byte.
struct IniText {
  std::vector<char> buffer;   // file length + 1 bytes, zero-terminated
  std::vector<char*> lines;   // non-empty lines in file order
};

// Loads path into text. Returns READ_OK, READ_NO_MEMORY, READ_NOT_FOUND (cannot open) or
// READ_ERROR (read or close failed).
uint8_t LoadIniText(const char* path, IniText& text);
// Cuts an already filled, zero-terminated buffer into lines (used by LoadIniText and by tests).
void CutIniLines(IniText& text);

// True for a section header line (first character "[").
inline bool IsSectionHeader(const char* line) { return line[0] == '['; }
// Index in names of the header line's section, or -1. Each name is written with its closing bracket
// ("Object]") and must equal the whole rest of the line after "[", ignoring case.
int SectionIndex(const char* line, const char* const* names, int count);

// Returns the text after key, blanks and "=", or null when the line is not this key.
const char* MatchKey(const char* key, const char* line);

// "Yes" -> 1, "No"/"None" -> 0 (whole value, ignoring case, after leading blanks, cut at its last
// blank). Anything else leaves *out unchanged and sets gSettings.ReadStatus to READ_BAD_VALUE.
int ReadYesNo(const char* key, const char* line, uint8_t* out);
// "Yes" or a digit 1-9 sets mask in *out, "No" or "0" clears it; anything else -> READ_BAD_VALUE.
int ReadFlagBit(const char* key, const char* line, uint32_t* out, uint32_t mask);
int ReadFlagBit(const char* key, const char* line, uint8_t* out, uint8_t mask);
// Exactly one digit 0..highest directly after "=" is stored; anything else leaves *out unchanged.
int ReadDigit(const char* key, const char* line, uint8_t* out, int highest);
// Returns 0 (not this key), -1 ("No..." stores -1; an invalid value stores nothing) or the stored
// number (the old value when nothing converts). Allowed characters: digits, "-", a b c e f A B C D F.
int32_t ReadNumber(const char* key, const char* line, int32_t* out);
// The value after leading blanks, trailing blanks kept. Empty: recognised, *out unchanged.
// Allocation failure sets gSettings.ReadStatus to READ_NO_MEMORY and clears *out.
int ReadString(const char* key, const char* line, std::string* out);
// As ReadString into a fixed buffer of bufferSize bytes; a value longer than bufferSize - 1
// returns 0 (treated as absent).
int ReadStringBuffer(const char* key, const char* line, char* buffer, size_t bufferSize);

// Overwrites separators in text with zero bytes and collects each maximal run of other characters.
// Returns the number of elements, -1 when the array cannot be allocated.
int SplitList(char* text, const char* separators, std::vector<char*>& elements);
// Copying variant: the tokens of text (which may be null). Never fails short of out-of-memory.
std::vector<std::string> SplitTokens(const char* text, const char* separators);
// Re-entrant tokenizer over a modifiable text: text non-null starts a new scan. Skips separators,
// returns the next token (zero-terminated in place) and stores the continuation in *cursor (null at
// the end). With escapes, a backslash makes the character after it part of the token.
char* NextToken(char* text, const char* separators, char** cursor, int escapes);
// Replaces target by a copy of text. Returns 0, or 1 when out of memory (target then empty).
int ReplaceString(std::string& target, const char* text);
// Writes "Yes" for a nonzero low byte of flag, else "No", into buffer (at least 4 bytes).
char* YesNoText(char* buffer, int flag);

// The path to open for a configuration file name: appends defaultExtension (".ini", ".prf", or
// null for none) when the name has no extension of its own, then looks for the file as named,
// in ProgramDir, then in StartFolder; the name itself when none exists.
std::string ResolveConfigPath(const std::string& name, const char* defaultExtension);
// True when name has no extension: no ".", or the last "." lies before the last "\".
bool LacksExtension(const std::string& name);
// True when a file or folder of that DOS path exists.
bool PathExists(const std::string& path);

// Case-insensitive ASCII comparison of the first n characters.
bool EqualNoCase(const char* a, const char* b, size_t n);
