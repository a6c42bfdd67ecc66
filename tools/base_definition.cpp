// Parser of base definitions: "[section]" headers, "key = value" lines, "#" or ";" comments.
// Each record section is checked when it ends, and its record bytes are computed there.
#include "tools/base_definition.h"

#include <cstddef>
#include <cstring>
#include <map>
#include <type_traits>

#include "bases/base_format.h"
#include "bases/check_sum.h"

namespace zorbase {

namespace {

// Turns definition text into a BaseDefinition. ParseBaseDefinition resets the result and starts a
// Parser, which gathers the keys of one section in section_ until the next header or the end of
// the text. FinishSection then turns them into base settings, a module or a record, and refuses
// keys that no step has read. Record functions fill a packed struct and copy it to the record's
// image; procedure and name stay text. The first error ends the run with source name and line in
// the error string, and what was stored before it stays in the definition.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Removes a trailing comment that starts with " ;" or " #" outside quotes.
std::string StripComment(const std::string& s) {
  bool quoted = false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '"' && (i == 0 || s[i - 1] != '\\')) quoted = !quoted;
    // The mark counts only at the start of the line or after a blank, so "a;b" is kept whole while
    // "a ;b" is cut to "a ".
    if (!quoted && (s[i] == ';' || s[i] == '#') && (i == 0 || s[i - 1] == ' ' || s[i - 1] == '\t')) {
      return s.substr(0, i);
    }
  }
  return s;
}

// Reads an unsigned decimal or 0x number and refuses signs, inner blanks and empty text. The value
// is written only on success.
bool ParseNumber(const std::string& token, uint64_t max, uint32_t& value) {
  std::string t = Trim(token);
  if (t.empty()) return false;
  int base = 10;
  size_t i = 0;
  // The text must be longer than the prefix: "0x" alone is taken as decimal and fails at the "x".
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) base = 16, i = 2;
  uint64_t v = 0;
  for (; i < t.size(); ++i) {
    int d;
    char c = t[i];
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * base + d;
    // Testing after each digit keeps v small, so the next multiplication cannot overflow 64 bits
    // with the 32-bit limits used here. With max 0xFFFF, "70000" fails at its last digit, when v
    // goes from 7000 to 70000.
    if (v > max) return false;
  }
  value = static_cast<uint32_t>(v);
  return true;
}

// Blanks and commas in a row count as one separator, so "1, 2,,3" gives three words and never an
// empty one.
std::vector<std::string> SplitWords(const std::string& s) {
  std::vector<std::string> words;
  std::string cur;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == ',') {
      if (!cur.empty()) words.push_back(cur), cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) words.push_back(cur);
  return words;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Serves both section headers and the "type" key of a module. "knowngood" has the same type number
// as "analyser", so code that must tell them apart looks at the section's kind.
const std::map<std::string, int>& SectionTypes() {
  static const std::map<std::string, int> types = {
      {"raw", kTypeRaw},        {"jump", kTypeJump},         {"memory", kTypeMemory},
      {"sector", kTypeSector},  {"file", kTypeFile},         {"analyser", kTypeAnalyser},
      {"knowngood", kTypeAnalyser}, {"packer", kTypePacker}, {"archive", kTypeArchive}};
  return types;
}

// A check as written: "OFFSET : BYTES".
struct Check {
  // While this is false the bytes are empty and the offset is 0, so an absent check gives zero
  // length and offset in the record.
  bool present = false;
  uint32_t offset = 0;
  std::vector<uint8_t> bytes;
};

// The keys of one section as written, with the line each came from.
struct Section {
  std::string kind;
  int line = 0;
  // Key to its value text and line number. Values are interpreted only when the section ends, and
  // the line lets a late error still point at the right place.
  std::map<std::string, std::pair<std::string, int>> keys;
};

// Reads one text from start to end. It holds references to the caller's definition and error
// string, so both must outlive it.
class Parser {
 public:
  Parser(const std::string& source, BaseDefinition& def, std::string& error)
      : source_(source), def_(def), error_(error) {}

  bool Run(const std::string& text);

 private:
  bool Fail(int line, const std::string& what) {
    error_ = source_ + ":" + std::to_string(line) + ": " + what;
    return false;
  }
  bool FinishSection();
  bool BaseSection();
  bool ModuleSection();
  bool RecordSection(int type);
  // One function per record kind: each fills the packed record of its type from the section's keys.
  bool RawRecord(RecordDef& r);
  bool JumpRecordOf(RecordDef& r);
  bool MemoryRecordOf(RecordDef& r);
  bool SectorRecordOf(RecordDef& r);
  bool CheckRecordOf(RecordDef& r, int type);

  // Key access; each marks the key as used so that unknown keys are reported.
  bool Has(const char* key) const { return section_.keys.count(key) != 0; }
  // Call it only after Has: the lookup with [] would add an empty entry for a missing key. The
  // reference stays good until section_ is replaced at the next header.
  const std::string& Text(const char* key) {
    used_.push_back(key);
    return section_.keys[key].first;
  }
  // Falls back to the header's line when the key is missing.
  int LineOf(const char* key) {
    auto it = section_.keys.find(key);
    return it == section_.keys.end() ? section_.line : it->second.second;
  }
  bool Number(const char* key, uint64_t max, uint32_t& value, uint32_t fallback);
  bool Numbers(const char* key, size_t count, uint64_t max, std::vector<uint32_t>& values);
  bool CheckKey(const char* key, Check& check);
  bool Bytes(const char* key, std::vector<uint8_t>& bytes, std::vector<uint8_t>* wild);
  bool CheckUnused();

  std::string source_;
  BaseDefinition& def_;
  std::string& error_;
  Section section_;
  bool inSection_ = false;
  // Keys read so far in the current section; Has does not add to it, only Text does.
  std::vector<std::string> used_;
};

bool Parser::Run(const std::string& text) {
  int lineNo = 0;
  size_t pos = 0;
  // With "<=" a last line without a newline is still read; an empty text counts as one empty line.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(StripComment(text.substr(pos, end - pos)));
    pos = end + 1;
    ++lineNo;
    if (line.empty()) continue;
    if (line[0] == '[') {
      if (line.back() != ']') return Fail(lineNo, "section header without \"]\"");
      // The old section must be finished before section_ is overwritten, since its keys are
      // interpreted only here.
      if (inSection_ && !FinishSection()) return false;
      section_ = Section();
      section_.kind = Trim(line.substr(1, line.size() - 2));
      section_.line = lineNo;
      inSection_ = true;
      used_.clear();
      continue;
    }
    // Only the first "=" divides the line, so a value may contain more of them.
    size_t eq = line.find('=');
    if (eq == std::string::npos) return Fail(lineNo, "expected \"key = value\"");
    if (!inSection_) return Fail(lineNo, "key outside a section");
    std::string key = Trim(line.substr(0, eq));
    if (section_.keys.count(key)) return Fail(lineNo, "key \"" + key + "\" given twice");
    section_.keys[key] = {Trim(line.substr(eq + 1)), lineNo};
  }
  // No header follows the last section, so it is finished here. A text with no section at all
  // succeeds and leaves the defaults.
  return !inSection_ || FinishSection();
}

bool Parser::FinishSection() {
  const std::string& kind = section_.kind;
  bool ok;
  if (kind == "base") {
    ok = BaseSection();
  } else if (kind == "module") {
    ok = ModuleSection();
  } else {
    auto it = SectionTypes().find(kind);
    if (it == SectionTypes().end()) return Fail(section_.line, "unknown section [" + kind + "]");
    ok = RecordSection(it->second);
  }
  // Unused keys are looked for only after success; otherwise their message could replace the real
  // error.
  return ok && CheckUnused();
}

// A key also counts as unknown when the chosen case does not read it: in [memory], "address"
// together with method 7 is refused, because that method reads "linear".
bool Parser::CheckUnused() {
  for (const auto& kv : section_.keys) {
    bool used = false;
    for (const std::string& u : used_) used = used || u == kv.first;
    if (!used) return Fail(kv.second.second, "key \"" + kv.first + "\" not known in [" + section_.kind + "]");
  }
  return true;
}

// The fallback is not tested against max. It is passed by value, so a caller may give the same
// variable as value and fallback, as is done for "quick".
bool Parser::Number(const char* key, uint64_t max, uint32_t& value, uint32_t fallback) {
  if (!Has(key)) {
    value = fallback;
    return true;
  }
  if (!ParseNumber(Text(key), max, value)) {
    return Fail(LineOf(key), std::string("\"") + key + "\" needs a number up to " + std::to_string(max));
  }
  return true;
}

// A missing key gives count zeros, so callers can index the result either way; a key that is
// present must have exactly count numbers.
bool Parser::Numbers(const char* key, size_t count, uint64_t max, std::vector<uint32_t>& values) {
  values.assign(count, 0);
  if (!Has(key)) return true;
  std::vector<std::string> words = SplitWords(Text(key));
  if (words.size() != count) {
    return Fail(LineOf(key), std::string("\"") + key + "\" needs " + std::to_string(count) + " numbers");
  }
  for (size_t i = 0; i < count; ++i) {
    uint64_t limit = max;
    if (!ParseNumber(words[i], limit, values[i])) {
      return Fail(LineOf(key), std::string("\"") + key + "\": \"" + words[i] + "\" is not a number in range");
    }
  }
  return true;
}

bool Parser::Bytes(const char* key, std::vector<uint8_t>& bytes, std::vector<uint8_t>* wild) {
  std::string why;
  if (!ParseByteList(Text(key), bytes, wild, why)) return Fail(LineOf(key), std::string("\"") + key + "\": " + why);
  return true;
}

// A missing key and the word "none" both succeed and leave the check absent.
bool Parser::CheckKey(const char* key, Check& check) {
  if (!Has(key)) return true;
  const std::string& value = Text(key);
  if (value == "none") return true;
  // The first colon ends the offset, so later ones may stand in quoted bytes, as in 0x400 : "A:B".
  size_t colon = value.find(':');
  uint32_t offset;
  if (colon == std::string::npos || !ParseNumber(value.substr(0, colon), 0xFFFF, offset)) {
    return Fail(LineOf(key), std::string("\"") + key + "\" needs \"OFFSET : BYTES\" (offset up to 0xFFFF)");
  }
  std::string why;
  if (!ParseByteList(value.substr(colon + 1), check.bytes, nullptr, why)) {
    return Fail(LineOf(key), std::string("\"") + key + "\": " + why);
  }
  // The record keeps the length in one byte, hence the limit of 255.
  if (check.bytes.empty() || check.bytes.size() > 255) {
    return Fail(LineOf(key), std::string("\"") + key + "\" needs 1 to 255 bytes");
  }
  check.present = true;
  check.offset = offset;
  return true;
}

bool Parser::BaseSection() {
  if (Has("date")) {
    const std::string& d = Text("date");
    uint32_t y, m, dd;
    // The length and both dashes are tested first, so the substr positions are valid; the zero
    // tests come last because m and dd are set by the parses before them.
    if (d.size() != 10 || d[4] != '-' || d[7] != '-' || !ParseNumber(d.substr(0, 4), 9999, y) ||
        !ParseNumber(d.substr(5, 2), 12, m) || !ParseNumber(d.substr(8, 2), 31, dd) || m == 0 || dd == 0) {
      return Fail(LineOf("date"), "\"date\" needs YYYY-MM-DD");
    }
    def_.year = static_cast<uint16_t>(y), def_.month = static_cast<uint16_t>(m), def_.day = static_cast<uint16_t>(dd);
  }
  if (Has("pack")) {
    const std::string& p = Text("pack");
    if (p != "yes" && p != "no") return Fail(LineOf("pack"), "\"pack\" is yes or no");
    def_.pack = p == "yes";
  }
  uint32_t header;
  // A missing key gives 64. The limit of 144 only bounds the number; the three permitted offsets
  // are tested next.
  if (!Number("header", 144, header, 64)) return false;
  if (header != 64 && header != 128 && header != 144) return Fail(LineOf("header"), "\"header\" is 64, 128 or 144");
  def_.headerOffset = header;
  return true;
}

bool Parser::ModuleSection() {
  ModuleDef m;
  m.line = section_.line;
  if (!Has("type") || !Has("label")) return Fail(section_.line, "[module] needs \"type\" and \"label\"");
  auto it = SectionTypes().find(Text("type"));
  if (it == SectionTypes().end()) return Fail(LineOf("type"), "unknown record type \"" + Text("type") + "\"");
  m.type = it->second;
  m.label = Text("label");
  // Equal answers mean that both keys are given or neither is.
  if (Has("object") == Has("bytes")) return Fail(section_.line, "[module] needs exactly one of \"object\" and \"bytes\"");
  if (Has("object")) m.objectPath = Text("object");
  if (Has("bytes") && !Bytes("bytes", m.bytes, nullptr)) return false;
  // A label must be unique within its record type only, so a sector module and a file module may
  // share one. "analyser" and "knowngood" are one type here and cannot.
  for (const ModuleDef& other : def_.modules) {
    if (other.type == m.type && other.label == m.label) return Fail(section_.line, "module label \"" + m.label + "\" used twice");
  }
  def_.modules.push_back(std::move(m));
  return true;
}

// First-check fields shared by sector, file and short records: length, offset, quick value and
// (above two bytes) checksum.
void FirstCheckValues(const Check& c, uint32_t& quick, uint32_t& sum) {
  quick = 0, sum = 0;
  if (!c.present) return;
  // The first byte is the low one: E9 5A gives 0x5AE9. A single byte stands alone, as there is no
  // second one to read.
  quick = c.bytes.size() == 1 ? c.bytes[0] : (c.bytes[0] | (c.bytes[1] << 8));
  // One or two bytes are already held whole in the quick value, so their checksum stays 0.
  if (c.bytes.size() > 2) sum = CheckSum(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
}
// Unlike FirstCheckValues, this sums a present check of any length, even one or two bytes.
uint32_t Sum(const Check& c) {
  return c.present ? CheckSum(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())) : 0;
}

// Copies a filled record into the definition's image of it.
template <typename R>
void StoreRecord(RecordDef& r, const R& record) {
  static_assert(std::is_trivially_copyable<R>::value, "records are plain bytes");
  // The image gets exactly the size of the record struct, and later code can fill fields in it by
  // their offsets.
  r.image.assign(sizeof record, 0);
  std::memcpy(r.image.data(), &record, sizeof record);
}

bool Parser::RecordSection(int type) {
  RecordDef r;
  r.type = type;
  r.line = section_.line;
  if (Has("proc")) r.procedure = Text("proc");
  // "none" means the same as leaving the key out: an empty procedure name.
  if (r.procedure == "none") r.procedure.clear();
  // Types numbered below kTypeMemory have no name. A "name" key given for one of them is never
  // read, so CheckUnused reports it.
  if (type >= kTypeMemory) {
    if (!Has("name")) return Fail(section_.line, "[" + section_.kind + "] needs a \"name\"");
    r.name = Text("name");
    // Quotes are dropped only as a pair; the size test keeps a lone quote from counting as both
    // ends. Escapes inside are not interpreted.
    if (r.name.size() >= 2 && r.name.front() == '"' && r.name.back() == '"') r.name = r.name.substr(1, r.name.size() - 2);
  }
  // The procedure and name fields are filled by the writer, which knows the modules and the names block.
  bool ok;
  switch (type) {
    case kTypeRaw: ok = RawRecord(r); break;
    case kTypeJump: ok = JumpRecordOf(r); break;
    case kTypeMemory: ok = MemoryRecordOf(r); break;
    case kTypeSector: ok = SectorRecordOf(r); break;
    default: ok = CheckRecordOf(r, type); break;  // file, analyser, knowngood, packer, archive
  }
  if (!ok) return false;
  def_.records.push_back(std::move(r));
  return true;
}

// The bytes given become the record image as they are, without a struct, checksum or length test.
bool Parser::RawRecord(RecordDef& r) {
  if (!Has("bytes")) return Fail(section_.line, "[raw] needs \"bytes\"");
  return Bytes("bytes", r.image, nullptr);
}

bool Parser::JumpRecordOf(RecordDef& r) {
  std::vector<uint8_t> code, wild;
  if (!Has("code")) return Fail(section_.line, "[jump] needs \"code\"");
  if (!Bytes("code", code, &wild)) return false;
  // The mask has 64 bits, one for each code byte, which sets the limit.
  if (code.empty() || code.size() > 64) return Fail(LineOf("code"), "\"code\" needs 1 to 64 bytes");
  uint64_t maskBits = 0;
  for (size_t i = 0; i < code.size(); ++i) {
    if (!wild[i]) maskBits |= 1ull << i;
  }
  const uint32_t n = static_cast<uint32_t>(code.size());
  uint32_t quick, method;
  std::vector<uint32_t> params;
  if (!Number("quick", 0xFFFF, quick, n == 1 ? code[0] : (code[0] | (code[1] << 8)))) return false;
  if (!Number("method", 0xFF, method, 0)) return false;
  if (!Numbers("params", 3, 0xFFFF, params)) return false;
  // Starts all zero, so fields not set here, such as those the writer fills, hold 0 in the image.
  JumpRecord j{};
  j.byteCount = static_cast<uint8_t>(n);
  j.maskLow = static_cast<uint32_t>(maskBits);
  j.maskHigh = static_cast<uint32_t>(maskBits >> 32);
  j.quickValue = static_cast<uint16_t>(quick);
  j.checkSum = CheckSum(code.data(), n);  // wild bytes are already 0
  j.method = static_cast<uint8_t>(method);
  for (int i = 0; i < 3; ++i) j.params[i] = static_cast<uint16_t>(params[i]);
  StoreRecord(r, j);
  return true;
}

bool Parser::MemoryRecordOf(RecordDef& r) {
  MemoryRecord m{};
  uint32_t method;
  if (!Number("method", 9, method, 1)) return false;
  m.method = static_cast<uint8_t>(method);
  if (method == 7 || method == 8) {
    // These methods take a linear address in the offset and segment fields together.
    uint32_t linear;
    if (!Number("linear", 0xFFFFFFFFu, linear, 0)) return false;
    // The low 16 bits go to the offset and the high ones to the segment: 0x000F1234 gives offset
    // 0x1234 and segment 0x000F.
    m.offset = static_cast<uint16_t>(linear);
    m.segment = static_cast<uint16_t>(linear >> 16);
  } else if (Has("address")) {
    const std::string& a = Text("address");
    const size_t colon = a.find(':');
    uint32_t seg = 0, off = 0;
    if (colon == std::string::npos || !ParseNumber(a.substr(0, colon), 0xFFFF, seg) ||
        !ParseNumber(a.substr(colon + 1), 0xFFFF, off)) {
      return Fail(LineOf("address"), "\"address\" needs SEGMENT:OFFSET");
    }
    m.offset = static_cast<uint16_t>(off);
    m.segment = static_cast<uint16_t>(seg);
  }
  // Without "bytes" the length, checksum and first byte all stay 0.
  if (Has("bytes")) {
    std::vector<uint8_t> bytes;
    if (!Bytes("bytes", bytes, nullptr)) return false;
    if (bytes.empty() || bytes.size() > 255) return Fail(LineOf("bytes"), "\"bytes\" needs 1 to 255 bytes");
    m.length = static_cast<uint8_t>(bytes.size());
    m.checkSum = CheckSum(bytes.data(), static_cast<uint32_t>(bytes.size()));
    m.firstByte = bytes[0];
  }
  if (Has("write")) {
    const std::string& w = Text("write");
    const size_t colon = w.find(':');
    uint32_t off;
    std::vector<uint8_t> write;
    std::string why;
    if (colon == std::string::npos || !ParseNumber(w.substr(0, colon), 0xFFFF, off) ||
        !ParseByteList(w.substr(colon + 1), write, nullptr, why) || write.size() > sizeof m.writeBytes) {
      return Fail(LineOf("write"), "\"write\" needs \"OFFSET : BYTES\" with at most 5 bytes");
    }
    m.writeOffset = static_cast<uint16_t>(off);
    m.writeCount = static_cast<uint8_t>(write.size());
    std::memcpy(m.writeBytes, write.data(), write.size());
  }
  StoreRecord(r, m);
  return true;
}

bool Parser::SectorRecordOf(RecordDef& r) {
  Check c1, c2;
  uint32_t quick, sum1;
  if (!CheckKey("check1", c1) || !CheckKey("check2", c2)) return false;
  FirstCheckValues(c1, quick, sum1);
  // The value worked out from check1 is the default; a "quick" key replaces it without changing
  // the checksum.
  if (!Number("quick", 0xFFFF, quick, quick)) return false;
  SectorRecord sr{};
  sr.length1 = static_cast<uint8_t>(c1.bytes.size());
  sr.offset1 = static_cast<uint16_t>(c1.offset);
  sr.quickValue = static_cast<uint16_t>(quick);
  sr.checkSum1 = sum1;
  sr.length2 = static_cast<uint8_t>(c2.bytes.size());
  sr.offset2 = static_cast<uint16_t>(c2.offset);
  sr.checkSum2 = Sum(c2);
  const char* keys[2] = {"cureA", "cureB"};
  SectorCure* cures[2] = {&sr.cureA, &sr.cureB};
  for (int k = 0; k < 2; ++k) {
    std::vector<uint32_t> params;
    if (!Numbers(keys[k], 4, 0xFFFF, params)) return false;
    // Numbers has one limit for all four values, so the two that are stored in a byte are tested
    // here, before the casts would cut them.
    if (params[0] > 0xFF || params[3] > 0xFF) return Fail(LineOf(keys[k]), "selector and last parameter are bytes");
    cures[k]->selector = static_cast<uint8_t>(params[0]);
    cures[k]->param1 = static_cast<uint16_t>(params[1]);
    cures[k]->param2 = static_cast<uint16_t>(params[2]);
    cures[k]->param3 = static_cast<uint8_t>(params[3]);
  }
  StoreRecord(r, sr);
  return true;
}

bool Parser::CheckRecordOf(RecordDef& r, int type) {
  Check c1, c2;
  uint32_t quick, sum1, mask;
  if (!CheckKey("check1", c1) || !CheckKey("check2", c2)) return false;
  // Both kinds arrive with the same type number, so presence of the second check is decided by the
  // section name.
  if (section_.kind == "analyser" && c2.present) return Fail(LineOf("check2"), "an [analyser] record has no \"check2\"");
  if (section_.kind == "knowngood" && !c2.present) return Fail(section_.line, "a [knowngood] record needs \"check2\"");
  FirstCheckValues(c1, quick, sum1);
  if (!Number("quick", 0xFFFF, quick, quick)) return false;
  // With quick 0 even a check of one or two bytes needs its sum, which FirstCheckValues leaves at
  // 0 for those lengths.
  if (type == kTypeAnalyser && quick == 0 && c1.present) sum1 = Sum(c1);  // checksum-only check
  if (!Number("mask", 0xFF, mask, 0xFF)) return false;
  // A file record begins with the fields of the shorter records, in the same places.
  FileRecord f{};
  f.length1 = static_cast<uint8_t>(c1.bytes.size());
  f.offset1 = static_cast<uint16_t>(c1.offset);
  f.quickValue = static_cast<uint16_t>(quick);
  f.subTypeMask = static_cast<uint8_t>(mask);
  f.checkSum1 = sum1;
  f.length2 = static_cast<uint8_t>(c2.bytes.size());
  f.offset2 = static_cast<uint16_t>(c2.offset);
  f.checkSum2 = Sum(c2);
  if (type != kTypeFile) {
    ShortRecord sh{};
    // The copy below takes the front of the file record as a short record, so the fields up to the
    // name must lie at equal offsets. A change to either struct that moves the name stops the
    // build here.
    static_assert(offsetof(ShortRecord, name) == offsetof(FileRecord, name), "shared head of the check records");
    std::memcpy(&sh, &f, sizeof sh);
    StoreRecord(r, sh);
    return true;
  }
  std::vector<uint32_t> params;
  if (!Numbers("cure", 6, 0xFFFF, params)) return false;
  if (params[0] > 0xFF) return Fail(LineOf("cure"), "the cure method is a byte");
  f.cureMethod = static_cast<uint8_t>(params[0]);
  // The first number is the cure method, so the five parameters start at index 1.
  for (int i = 0; i < 5; ++i) f.cureParams[i] = static_cast<uint16_t>(params[1 + i]);
  StoreRecord(r, f);
  return true;
}

}  // namespace

bool ParseByteList(const std::string& text, std::vector<uint8_t>& bytes, std::vector<uint8_t>* wild,
                   std::string& error) {
  bytes.clear();
  if (wild) wild->clear();
  size_t i = 0;
  // Adding through this one function keeps bytes and wild equally long, so the same index serves
  // both.
  auto push = [&](uint8_t b, bool isWild) {
    bytes.push_back(b);
    if (wild) wild->push_back(isWild ? 1 : 0);
  };
  while (i < text.size()) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == ',') {
      ++i;
      continue;
    }
    if (c == '"') {
      ++i;
      while (i < text.size() && text[i] != '"') {
        char ch = text[i++];
        if (ch != '\\') {
          push(static_cast<uint8_t>(ch), false);
          continue;
        }
        // A backslash as the last character leaves the loop, and the test after it reports the
        // missing closing quote.
        if (i >= text.size()) break;
        char e = text[i++];
        switch (e) {
          case 'n': push('\n', false); break;
          case 'r': push('\r', false); break;
          case 't': push('\t', false); break;
          case '0': push(0, false); break;
          case '\\': push('\\', false); break;
          case '"': push('"', false); break;
          case 'x': {
            // Each digit is read only if the text reaches that far; -1 marks a missing digit as
            // well as a wrong one.
            int h = i < text.size() ? HexDigit(text[i]) : -1;
            int l = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
            if (h < 0 || l < 0) return error = "\\x needs two hex digits", false;
            push(static_cast<uint8_t>(h * 16 + l), false);
            i += 2;
            break;
          }
          default: return error = std::string("unknown escape \\") + e, false;
        }
      }
      if (i >= text.size()) return error = "quoted text without closing quote", false;
      ++i;
      continue;
    }
    size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != ',' && text[j] != '"') ++j;
    std::string token = text.substr(i, j - i);
    i = j;
    if (token == "??") {
      if (!wild) return error = "\"??\" is not allowed here", false;
      // A wild byte is stored as 0, so checksums taken over the list do not depend on it.
      push(0, true);
      continue;
    }
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) token = token.substr(2);
    // Exactly two digits are needed after the optional 0x, so "4" and "400" are both refused.
    if (token.size() != 2 || HexDigit(token[0]) < 0 || HexDigit(token[1]) < 0) {
      return error = "\"" + token + "\" is not a hex byte", false;
    }
    push(static_cast<uint8_t>(HexDigit(token[0]) * 16 + HexDigit(token[1])), false);
  }
  return true;
}

bool ParseBaseDefinition(const std::string& text, const std::string& sourceName, BaseDefinition& def,
                         std::string& error) {
  // Earlier contents are dropped, so definitions from several texts do not add up. The error
  // string is written only on failure.
  def = BaseDefinition();
  Parser parser(sourceName, def, error);
  return parser.Run(text);
}

}  // namespace zorbase
