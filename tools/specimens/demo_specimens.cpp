// Builds the specimens byte by byte: two clean DOS programs of our own and the inert demo families on
// them. The layouts here and the records of basesrc/eicar.def and basesrc/demo.def describe the same
// bytes; docs/entry_model.md lists both.
#include "tools/specimens/demo_specimens.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace zorspec {
namespace {

// The test string and the marker prefix are kept reversed in this program, so that neither the tool
// nor a test that carries this code is ever taken for a specimen when the scanner reads it whole.
const char kEicarReversed[] = "*H+H$!ELIF-TSET-SURIVITNA-DRADNATS-RACIE$}7)CC7)^P(45XZP\\4[PA@%P!O5X";
const char kMarkerReversed[] = " OMEDROZ";  // "ZORDEMO " once turned round

// mov ax, 4C00h; int 21h: a body that is ever run only ends the program.
const uint8_t kEndProgram[] = {0xB8, 0x00, 0x4C, 0xCD, 0x21};
constexpr uint8_t kFiller = '.';

void Put(Bytes& out, const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + n);
}
void PutText(Bytes& out, const char* text) { Put(out, text, std::strlen(text)); }
void PutReversed(Bytes& out, const char* text) {
  for (size_t i = std::strlen(text); i-- > 0;) out.push_back(static_cast<uint8_t>(text[i]));
}
void PutMarker(Bytes& out) { PutReversed(out, kMarkerReversed); }
void Pad(Bytes& out, size_t size) {
  assert(out.size() <= size && "a body outgrew its fixed size");
  out.resize(size, kFiller);
}
void Put16(Bytes& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}
uint32_t Get16(const Bytes& b, size_t at) { return b[at] | (b[at + 1] << 8); }

// Body start T "ZORDEMO " and the rest of the family's tag; then the bytes the infection replaced.
Bytes Body(const char* tag, const uint8_t* saved, size_t savedAt, size_t savedSize, size_t size) {
  Bytes body;
  Put(body, kEndProgram, sizeof kEndProgram);
  PutMarker(body);
  PutText(body, tag);
  Pad(body, savedAt);
  Put(body, saved, savedSize);
  Pad(body, size);
  return body;
}

// A COM program whose first three bytes become a near jump to a body appended at its end.
Bytes AppendWithJump(const Bytes& com, const char* tag, size_t savedAt, size_t bodySize) {
  assert(com.size() >= 3 && com.size() + bodySize < 0xFF00 && "a COM image fits one segment");
  Bytes out = com;
  Bytes body = Body(tag, com.data(), savedAt, 3, bodySize);
  out[0] = 0xE9;
  Put16(out, 1, static_cast<uint32_t>(com.size() - 3));  // from the end of the jump to the body
  Put(out, body.data(), body.size());
  return out;
}

}  // namespace

Bytes EicarTestFile() {
  Bytes out;
  PutReversed(out, kEicarReversed);
  assert(out.size() == 68);
  return out;
}

Bytes CleanCom() {
  // mov dx, message; mov ah, 9; int 21h; mov ax, 4C00h; int 21h; message
  const uint8_t code[] = {0xBA, 0x0C, 0x01, 0xB4, 0x09, 0xCD, 0x21, 0xB8, 0x00, 0x4C, 0xCD, 0x21};
  Bytes out;
  Put(out, code, sizeof code);
  PutText(out, "Zor demo program, clean.\r\n$");
  return out;
}

Bytes CleanExe() {
  constexpr uint32_t kHeaderParas = 2;
  Bytes code;
  // push cs; pop ds; mov dx, message; mov ah, 9; int 21h; mov ax, 4C00h; int 21h; message
  const uint8_t start[] = {0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09, 0xCD, 0x21, 0xB8, 0x00, 0x4C, 0xCD, 0x21};
  Put(code, start, sizeof start);
  PutText(code, "Zor demo program (EXE), clean.\r\n$");
  code.resize((code.size() + 15) / 16 * 16, 0);
  uint32_t imageParas = static_cast<uint32_t>(code.size() / 16);

  Bytes out(kHeaderParas * 16, 0);
  uint32_t length = static_cast<uint32_t>(out.size() + code.size());
  out[0] = 'M';
  out[1] = 'Z';
  Put16(out, 2, length % 512);
  Put16(out, 4, (length + 511) / 512);
  Put16(out, 6, 0);                 // relocations
  Put16(out, 8, kHeaderParas);
  Put16(out, 0x0A, 0x0010);         // minimum extra paragraphs: room for the stack
  Put16(out, 0x0C, 0xFFFF);
  Put16(out, 0x0E, imageParas);     // SS right after the code
  Put16(out, 0x10, 0x0100);         // SP
  Put16(out, 0x14, 0);              // IP
  Put16(out, 0x16, 0);              // CS
  Put16(out, 0x18, 0x1C);           // relocation table offset: a plain MZ program
  Put(out, code.data(), code.size());
  assert(out.size() % 16 == 0);
  return out;
}

Bytes InfectAppenderCom(const Bytes& com, int variant) {
  return AppendWithJump(com, variant == 2 ? "APPENDER COM v2" : "APPENDER COM v1", kAppenderComSaved,
                        kAppenderComBody);
}

Bytes InfectAppenderExe(const Bytes& exe) {
  assert(exe.size() >= 0x1C && exe.size() % 16 == 0 && "the body must start on a paragraph");
  Bytes out = exe;
  Bytes body = Body("APPENDER EXE v1", exe.data(), kAppenderExeSaved, kAppenderExeSavedSize, kAppenderExeBody);
  uint32_t headerBytes = Get16(exe, 8) * 16;
  uint32_t length = static_cast<uint32_t>(exe.size() + body.size());
  Put16(out, 2, length % 512);
  Put16(out, 4, (length + 511) / 512);
  Put16(out, 0x14, 0);                                                        // IP: the body's start
  Put16(out, 0x16, static_cast<uint32_t>((exe.size() - headerBytes) / 16));  // CS
  Put(out, body.data(), body.size());
  return out;
}

Bytes InfectPrependerCom(const Bytes& com) {
  Bytes out;
  const uint8_t jump[] = {0xEB, 0x1E};  // over the tag to the stub at body + 32
  Put(out, jump, sizeof jump);
  PutMarker(out);
  PutText(out, "PREPENDER COM v1");
  Pad(out, 32);
  Put(out, kEndProgram, sizeof kEndProgram);
  Pad(out, kPrependerBody);
  Put(out, com.data(), com.size());
  return out;
}

Bytes InfectLongPrependerCom(const Bytes& com) {
  Bytes out;
  const uint8_t jump[] = {0xEB, 0x1E};  // over the tag to the stub at body + 32
  Put(out, jump, sizeof jump);
  PutMarker(out);
  PutText(out, "LONG PREPENDER v1");
  Pad(out, 32);
  Put(out, kEndProgram, sizeof kEndProgram);
  Pad(out, kLongPrependerLengthAt + 2);
  Put16(out, kLongPrependerLengthAt, kLongPrependerBody);
  Pad(out, kLongPrependerBody);
  Put(out, com.data(), com.size());
  return out;
}

Bytes OverwriteCom(const Bytes& com) {
  assert(com.size() > kOverwriterBody && "the overwriter leaves the program's tail");
  Bytes out;
  Put(out, kEndProgram, sizeof kEndProgram);
  PutMarker(out);
  PutText(out, "OVERWRITER v1");
  Pad(out, kOverwriterBody);
  out.insert(out.end(), com.begin() + kOverwriterBody, com.end());
  return out;
}

Bytes AddSuspiciousTail(const Bytes& com) { return AppendWithJump(com, "HEURISTIC SAMPLE", 29, 64); }
Bytes AddTrustedTail(const Bytes& com) { return AppendWithJump(com, "TRUSTED TOOL v1 ", 29, 64); }

Bytes BuryMarker(const Bytes& com) {
  Bytes out = com;
  out.resize(com.size() + 3000, kFiller);
  PutMarker(out);
  PutText(out, "BURIED MARKER v1");
  out.resize(out.size() + 100, kFiller);
  return out;
}

namespace {

// cli; hlt; jmp to the hlt: a sector body that is ever started only stops the machine.
const uint8_t kStopMachine[] = {0xFA, 0xF4, 0xEB, 0xFD};
constexpr size_t kPartitionTable = 0x1BE;
constexpr size_t kBootCode = 0x3E;

void SignSector(Bytes& sector) {
  sector[kSectorSize - 2] = 0x55;
  sector[kSectorSize - 1] = 0xAA;
}

// A sector body at offset `at`: the stop, the marker, the tag.
void PutSectorBody(Bytes& sector, size_t at, const char* tag) {
  Bytes body;
  Put(body, kStopMachine, sizeof kStopMachine);
  PutMarker(body);
  PutText(body, tag);
  assert(at + body.size() <= kPartitionTable && "a body stays clear of the partition table");
  std::copy(body.begin(), body.end(), sector.begin() + static_cast<long>(at));
}

}  // namespace

Bytes CleanMbr() {
  Bytes out(kSectorSize, 0);
  const uint8_t code[] = {0xFA, 0x31, 0xC0, 0x8E, 0xD0, 0xBC, 0x00, 0x7C, 0xFB};  // cli; ss:sp = 0:7C00; sti
  std::copy(code, code + sizeof code, out.begin());
  const char text[] = "Zor demo boot record, clean.";
  std::copy(text, text + sizeof text - 1, out.begin() + 0x20);
  // One active FAT16 partition from cylinder 0, head 1, sector 1.
  const uint8_t entry[16] = {0x80, 0x01, 0x01, 0x00, 0x06, 0x0F, 0x3F, 0x3F,   // active, start CHS, type, end CHS
                             0x3F, 0x00, 0x00, 0x00, 0x41, 0xF0, 0x00, 0x00};  // first sector 63, 61,505 sectors
  std::copy(entry, entry + 16, out.begin() + kPartitionTable);
  SignSector(out);
  return out;
}

Bytes CleanBootSector() {
  Bytes out(kSectorSize, 0);
  const uint8_t start[] = {0xEB, 0x3C, 0x90, 'Z', 'O', 'R', 'D', 'E', 'M', 'O', ' '};
  std::copy(start, start + sizeof start, out.begin());
  Put16(out, 0x0B, 512);  // a small hard-disk partition's parameter block
  out[0x0D] = 4;
  Put16(out, 0x0E, 1);
  out[0x10] = 2;
  Put16(out, 0x11, 512);
  out[0x15] = 0xF8;
  Put16(out, 0x16, 60);
  Put16(out, 0x18, 63);
  Put16(out, 0x1A, 16);
  Put16(out, 0x1C, 63);  // hidden sectors: the partition starts at sector 63 of the disk
  out[0x24] = 0x80;
  out[0x26] = 0x29;
  const char text[] = "Zor demo boot sector, clean.";
  std::copy(text, text + sizeof text - 1, out.begin() + kBootCode + 4);
  out[kBootCode] = 0xFA;
  out[kBootCode + 1] = 0xF4;
  out[kBootCode + 2] = 0xEB;
  out[kBootCode + 3] = 0xFD;
  SignSector(out);
  return out;
}

Bytes InfectMbr(const Bytes& mbr) {
  Bytes out = mbr;
  std::fill(out.begin(), out.begin() + kPartitionTable, uint8_t{0});
  PutSectorBody(out, 0, "BOOT MBR v1");
  return out;
}

Bytes InfectBootSector(const Bytes& boot) {
  Bytes out = boot;
  std::fill(out.begin() + kBootCode, out.begin() + kSectorSize - 2, uint8_t{0});
  PutSectorBody(out, kBootCode, "BOOT SECTOR v1");
  return out;
}

Bytes WipeMbr(const Bytes& mbr) {
  Bytes out = mbr;
  std::fill(out.begin(), out.begin() + kPartitionTable, uint8_t{0});
  PutSectorBody(out, 0, "BOOT WIPER v1");
  return out;
}

std::vector<Specimen> AllSpecimens() {
  Bytes com = CleanCom(), exe = CleanExe();
  using C = CureOutcome;
  return {
      {"eicar.com", EicarTestFile(), {}, Finding::Infected, "EICAR-Test-File", C::Impossible},
      {"app_com.com", InfectAppenderCom(com, 1), com, Finding::Infected, "Demo.Appender.COM", C::Cured},
      {"app_exe.exe", InfectAppenderExe(exe), exe, Finding::Infected, "Demo.Appender.EXE", C::Cured},
      {"prep_com.com", InfectPrependerCom(com), com, Finding::Infected, "Demo.Prepender.COM", C::Cured},
      {"prep_long.com", InfectLongPrependerCom(com), com, Finding::Infected, "Demo.Prepender.Long", C::Cured},
      {"ovr_com.com", OverwriteCom(com), com, Finding::Infected, "Demo.Overwriter.COM", C::Impossible},
      {"app_mod.com", InfectAppenderCom(com, 2), com, Finding::Warning, "Demo.Appender.COM", C::None},
      {"suspect.com", AddSuspiciousTail(com), com, Finding::Suspicion, "Demo.Suspicious.Appender", C::None},
      {"trusted.com", AddTrustedTail(com), com, Finding::Clean, "Demo.KnownGood.Tool", C::None},
      {"buried.com", BuryMarker(com), com, Finding::Redundant, "Demo.Buried.Marker", C::None},
  };
}

const char* FindingText(Finding f) {
  switch (f) {
    case Finding::Infected: return "infected";
    case Finding::Warning: return "warning";
    case Finding::Suspicion: return "suspicion";
    case Finding::Clean: return "clean";
    case Finding::Redundant: return "redundant";
  }
  return "?";
}

const char* CureText(CureOutcome c) {
  switch (c) {
    case CureOutcome::Cured: return "cured";
    case CureOutcome::Impossible: return "impossible";
    case CureOutcome::None: return "none";
  }
  return "?";
}

}  // namespace zorspec
