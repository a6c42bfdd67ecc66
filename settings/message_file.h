// The package's own message file (".dlk"): a signed header, scrambled "id, separator, text, line
// feed" records and a plain record count at the end. Parsed as hostile data: every length is checked.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The signature at the start of a message file, and the version this reader understands.
constexpr char kMessageFileSignature[] = "QEBDOS32BYBRENLOWGROUP";
constexpr size_t kMessageFileSignatureLength = 22;
constexpr size_t kMessageFileHeaderLength = 24;   // signature and the two version characters
constexpr size_t kMessageFileTrailerLength = 10;  // the record count, right-aligned digits
// The byte every stored byte of the record area is combined with (XOR). Its plain forms of the
// carriage return and the line feed (0x16, 0x11) are control characters no message holds, so a
// text conversion that turns line feeds into CR LF finds none in the record area to change.
constexpr uint8_t kMessageFileKey = 0x1B;
// The character an escape pair of a text (a backslash and letter, as in C) stands for, or 0 when the
// letter forms none. The message files and the catalogue of the translators share these pairs.
char MessageEscapeCharacter(char letter);

// A text holds at most this many characters; the rest of a longer one is dropped.
constexpr size_t kMessageTextLimit = 1023;

// Results of ParseMessageFile and LoadMessageFile.
constexpr int MESSAGE_FILE_OK = 0;
constexpr int MESSAGE_FILE_BAD_SIGNATURE = -1;
constexpr int MESSAGE_FILE_CANT_OPEN = -2;
constexpr int MESSAGE_FILE_DAMAGED = -3;       // too short for its header and count, or no count
constexpr int MESSAGE_FILE_NO_MEMORY = -4;     // the file does not fit in memory
constexpr int MESSAGE_FILE_NO_TABLE_MEMORY = -5;
constexpr int MESSAGE_FILE_BAD_VERSION = -6;   // first version character "0", second not
constexpr int MESSAGE_FILE_OLD_VERSION = -7;   // first version character not "0"

struct MessageRecord {
  uint32_t id;       // as written; only its low 16 bits count for a lookup
  std::string text;  // in the package's code page, escapes replaced
};

// Reads the records of a message file held in memory, in file order. Returns MESSAGE_FILE_OK,
// MESSAGE_FILE_BAD_SIGNATURE, MESSAGE_FILE_DAMAGED, MESSAGE_FILE_BAD_VERSION,
// MESSAGE_FILE_OLD_VERSION or MESSAGE_FILE_NO_TABLE_MEMORY. Records that end early (fewer than the
// count) are kept as far as they were read.
int ParseMessageFile(const uint8_t* data, size_t size, std::vector<MessageRecord>* records);

// The stored form of records (header, scrambled records, count) for the host tool and the tests.
// Each text is written as given (escape pairs stay pairs); a text must not hold a line feed.
std::string WriteMessageFile(const std::vector<MessageRecord>& records);
