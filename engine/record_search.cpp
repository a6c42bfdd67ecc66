// Record matching against the work area: prefix tables, the two checks, and the search of every record type.
#include "engine/record_search.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "bases/base_object.h"
#include "bases/check_sum.h"
#include "bases/linker.h"
#include "engine/base_call_guard.h"
#include "engine/engine.h"
#include "engine/file_search_index.h"
#include "engine/match_context.h"
#include "engine/page_cache.h"
#include "platform/file_access.h"

using zorbase::FileIndexEntry;
using zorbase::FileRecord;
using zorbase::JumpRecord;
using zorbase::SectorRecord;
using zorbase::ShortRecord;

namespace {

constexpr uint32_t AREA_SIZE = sizeof(WorkArea);
constexpr uint8_t WARNING_MIN_LENGTH = 8;       // shorter first checks are too weak to call a variant
constexpr uint8_t SUB_TYPE_NOT_PROGRAM = 0x10;  // entries that are no program raise no warnings
constexpr uint16_t CALL_CHECK_OFFSET = 0x5400;  // a leading near call there is a known false alarm
constexpr uint16_t NEAR_CALL_WORD = 0x00E8;
constexpr uint8_t DISK_ANALYSE_ALL = 0x10;      // _Disk bit: only records for every kind apply
constexpr int PROC_FOUND = 1, PROC_SECOND_CHECK = 2;
constexpr uint32_t MAX_JUMP_BYTES = 64;

// The work area as the checks read it (with _Page_C zeroed first if the object's start still owes it).
const uint8_t* AreaBytes() {
  SettlePageCIfOwed();
  return reinterpret_cast<const uint8_t*>(TheWorkArea);
}

uint16_t AreaWord(uint32_t offset) {
  uint16_t w;
  std::memcpy(&w, AreaBytes() + offset, sizeof w);
  return w;
}

// Number of records of a type the base really holds: a count that outruns its buffer is cut, so a
// damaged base cannot make a search read past its records.
uint32_t UsableCount(const Base& b, int type) {
  uint32_t size = zorbase::kRecordSize[type];
  if (!size || !b.records[type].data) return 0;
  uint32_t held = b.records[type].size / size;
  return b.recordCounts[type] < held ? b.recordCounts[type] : held;
}

// Puts a warning record on the object: WARNING, EV_WARNING at once when asked, and the heaviest name.
void RaiseWarning(ScanObject* o, uint8_t weight, const char* name) {
  TheWorkArea->RFlags |= RF_WARNING;
  if (o->Mode & MODE_WARN_AT_ONCE) {
    const char* heaviest = o->Warning_Name;
    o->Warning_Name = name;
    SendEvent(EV_WARNING, o);
    o->Warning_Name = heaviest;
  }
  if (weight > TheMatch->bestWarningWeight) {
    TheMatch->bestWarningWeight = weight;
    o->Warning_Name = name;
  }
}

RecordHit Hit(Base* b, const void* record, uint32_t nameField) {
  RecordHit h;
  h.base = b;
  h.record = record;
  h.name = LoadedName(nameField);
  return h;
}

bool ModuleExists(const Base& b, int type, uint16_t index) {
  return index < b.modules[type].size() && b.modules[type][index] != nullptr;
}

// Code-analyser and known-good records apply by _Disk bit 4 or by the sub-type mask.
bool AnalyserApplies(uint8_t mask) {
  const WorkArea* wa = TheWorkArea;
  return (wa->Disk & DISK_ANALYSE_ALL) ? mask == 1 : (mask & wa->Sub_Type) != 0;
}

// First check of type 5 records: a quick value of 0 means the checksum alone decides; L = 0 never matches.
bool AnalyserFirstCheck(const ShortRecord& r) {
  if (r.length1 == 0) return false;
  if (r.quickValue != 0) return FirstCheckPasses(r.length1, r.offset1, r.quickValue, r.checkSum1);
  uint32_t sum;
  return AreaCheckSum(r.offset1, r.length1, &sum) && sum == r.checkSum1;
}

// Archive records apply by the first letters of their name and the Mode's container bits.
bool ArchiveRecordApplies(const char* name, uint32_t mode) {
  const char* n = name ? name : "";
  if (std::strncmp(n, "Embe", 4) == 0) return !(mode & MODE_NO_EMBEDDED);
  if (std::strncmp(n, "Mail", 4) == 0) return n[4] ? (mode & MODE_MAIL_BASES) != 0 : (mode & MODE_MAIL_PLAIN) != 0;
  return (mode & MODE_ARCHIVES) || ((mode & MODE_SFX) && TheWorkArea->Sub_Type != SUB_TYPE_UNSET);
}

// The records of the index whose quick value matches the work area now, in stored order: all of them
// (from the start) or only those after record `after`.
void FileCandidatesAfter(const FileSearchIndex& ix, uint32_t after, bool fromStart, std::vector<uint32_t>& out) {
  out.clear();
  ix.Candidates(AreaBytes(), AREA_SIZE, out);
  if (!fromStart) out.erase(std::remove_if(out.begin(), out.end(), [after](uint32_t id) { return id <= after; }), out.end());
  if (ix.groups.size() > 1 || !ix.withoutCheck.empty()) std::sort(out.begin(), out.end());
}

}  // namespace

const char* LoadedName(uint32_t nameField) {
  return reinterpret_cast<const char*>(static_cast<uintptr_t>(nameField));
}

void BuildPrefixTables(unsigned tables) {
  const uint8_t* pages[3] = {TheWorkArea->Header, TheWorkArea->Page_A, TheWorkArea->Page_B};
  const unsigned bits[3] = {PREFIX_HEADER, PREFIX_PAGE_A, PREFIX_PAGE_B};
  MatchContext* m = TheMatch;
  m->prefixValid = 0;
  for (int t = 0; t < 3; ++t) {
    if (!(tables & bits[t])) continue;
    // The sums come later, from these bytes: base code may change the page before a check asks.
    std::memcpy(m->prefixPage[t], pages[t], sizeof m->prefixPage[t]);
    m->prefix[t][0] = 0;
    m->prefixFilled[t] = 1;
    m->prefixValid |= bits[t];
  }
}

uint32_t PrefixSum(int table, uint32_t n) {
  MatchContext* m = TheMatch;
  uint32_t filled = m->prefixFilled[table];
  if (n >= filled) {
    // Entry k + 1 continues entry k by byte k; the first four bytes mix differently (CheckSum).
    uint32_t* sums = m->prefix[table];
    const uint8_t* page = m->prefixPage[table];
    uint32_t h = sums[filled - 1];
    for (uint32_t k = filled - 1; k < n; ++k) {
      h = k < 4 ? h ^ (h << 8) ^ page[k] : h ^ (h << 1) ^ page[k];
      sums[k + 1] = h;
    }
    m->prefixFilled[table] = static_cast<uint16_t>(n + 1);
  }
  return m->prefix[table][n];
}

bool AreaCheckSum(uint32_t offset, uint32_t n, uint32_t* sum) {
  if (offset > AREA_SIZE || n > AREA_SIZE - offset) return false;
  if (n < PREFIX_TABLE_SIZE) {
    unsigned valid = TheMatch->prefixValid;
    if (offset == zorbase::kHeaderOffset && (valid & PREFIX_HEADER)) return *sum = PrefixSum(0, n), true;
    if (offset == zorbase::kPageAOffset && (valid & PREFIX_PAGE_A)) return *sum = PrefixSum(1, n), true;
    if (offset == zorbase::kPageBOffset && (valid & PREFIX_PAGE_B)) return *sum = PrefixSum(2, n), true;
  }
  *sum = zorbase::CheckSum(AreaBytes() + offset, n);
  return true;
}

bool FirstCheckPasses(uint8_t length, uint16_t offset, uint16_t quick, uint32_t sum) {
  if (length == 0) return false;
  if (length == 1) return offset < AREA_SIZE && AreaBytes()[offset] == static_cast<uint8_t>(quick);
  if (offset + 2u > AREA_SIZE || AreaWord(offset) != quick) return false;
  if (length == 2) return true;
  uint32_t got;
  return AreaCheckSum(offset, length, &got) && got == sum;
}

bool SecondCheckPasses(uint8_t length, uint16_t offset, uint32_t sum) {
  uint32_t got;
  return length != 0 && AreaCheckSum(offset, length, &got) && got == sum;
}

int CallRecordProcedure(Base& base, int type, uint16_t index, int which) {
  if (type < 0 || type >= zorbase::kRecordTypeCount || !ModuleExists(base, type, index)) return PROCEDURE_MISSING;
  ObjectModule& m = *base.modules[type][index];
  SendEvent(EV_YIELD, nullptr);
  if (!m.linked || m.switchedOff) return MODULE_NOT_LINKED;
  ModuleEntry entry = which == 0 ? m.detect : which == 1 ? m.cure : nullptr;
  if (!entry) return which == 0 ? MODULE_NO_DETECT : which == 1 ? MODULE_NO_CURE : MODULE_NOT_LINKED;
  BaseCodeSite site;
  site.base = &base;
  site.type = type;
  site.index = index;
  // A call that does not come back answers as an unlinked module: its record is skipped.
  return CallBaseCode(site, reinterpret_cast<const void*>(entry), {}, MODULE_NOT_LINKED);
}

RecordHit SearchFileRecords(Engine& e, ScanObject* o) {
  WorkArea* wa = TheWorkArea;
  std::vector<uint32_t>& candidates = TheMatch->candidates;
  for (Base* b : e.bases) {
    // Only records whose quick value matches can pass the first check; the index names them, and they
    // are tried in stored order, so the first find and the warnings are those of a walk over all records.
    const FileSearchIndex& ix = FileIndexOf(e, *b);
    FileCandidatesAfter(ix, 0, true, candidates);
    const FileIndexEntry* index = b->FileIndex();
    const FileRecord* records = b->Record<FileRecord>(zorbase::kTypeFile, 0);
    size_t k = 0;
    uint32_t last = 0;
    bool ranCode = false;  // base code ran since the candidates were chosen
    for (;;) {
      // Base code may write into the work area that later records' checks read: the walk over all
      // records would see the new bytes, so the later candidates are chosen again from them.
      if (ranCode) {
        BuildPrefixTables(TheMatch->prefixValid);  // the sums of the pages as they are now
        FileCandidatesAfter(ix, last, false, candidates);
        k = 0;
        ranCode = false;
      }
      if (k >= candidates.size()) break;
      uint32_t i = candidates[k++];
      last = i;
      const FileIndexEntry& x = index[i];
      if (!(x.subTypeMask & wa->Sub_Type)) continue;
      const FileRecord& r = records[i];
      if (x.length1 == 0) {
        if (r.procedure == zorbase::kNoProcedure) continue;
      } else if (!FirstCheckPasses(x.length1, x.offset1, x.quickValue, x.checkSum1)) {
        continue;
      }
      TheMatch->currentBase = b;
      if (r.procedure != zorbase::kNoProcedure) {
        int answer = CallRecordProcedure(*b, zorbase::kTypeFile, r.procedure, 0);
        ranCode = answer != PROCEDURE_MISSING;
        if (answer == PROC_FOUND) {
          o->Virus_Name = LoadedName(r.name);
          return Hit(b, &r, r.name);
        }
        if (answer != PROC_SECOND_CHECK && answer != PROCEDURE_MISSING) continue;
      }
      if (r.length2 == 0) continue;  // such a record is found by its procedure only
      if (SecondCheckPasses(r.length2, r.offset2, r.checkSum2)) {
        o->Virus_Name = LoadedName(r.name);
        return Hit(b, &r, r.name);
      }
      if (x.length1 < WARNING_MIN_LENGTH || wa->Sub_Type == SUB_TYPE_NOT_PROGRAM) continue;
      if (r.offset2 == CALL_CHECK_OFFSET && AreaWord(CALL_CHECK_OFFSET) == NEAR_CALL_WORD) {
        ranCode = true;
        if (CallBaseProc(KernelSite("_IsProgram"), e.procs.IsProgram, 0, wa, static_cast<const char*>(wa->Ext)) == 0)
          continue;
      }
      RaiseWarning(o, x.length1, LoadedName(r.name));
    }
  }
  return RecordHit();
}

RecordHit SearchSectorRecords(Engine& e, ScanObject* o) {
  for (Base* b : e.bases) {
    uint32_t n = UsableCount(*b, zorbase::kTypeSector);
    const SectorRecord* records = b->Record<SectorRecord>(zorbase::kTypeSector, 0);
    for (uint32_t i = 0; i < n; ++i) {
      const SectorRecord& r = records[i];
      if (r.length1 == 0) {
        if (r.procedure == zorbase::kNoProcedure) continue;
      } else if (!FirstCheckPasses(r.length1, r.offset1, r.quickValue, r.checkSum1)) {
        continue;
      }
      TheMatch->currentBase = b;
      if (r.procedure != zorbase::kNoProcedure) {
        int answer = CallRecordProcedure(*b, zorbase::kTypeSector, r.procedure, 0);
        if (answer == PROC_FOUND) {
          o->Virus_Name = LoadedName(r.name);
          return Hit(b, &r, r.name);
        }
        if (answer != PROC_SECOND_CHECK) continue;  // a missing module skips the record as well
      }
      if (r.length2 == 0) continue;
      if (SecondCheckPasses(r.length2, r.offset2, r.checkSum2)) {
        o->Virus_Name = LoadedName(r.name);
        return Hit(b, &r, r.name);
      }
      if (r.length1 >= WARNING_MIN_LENGTH) RaiseWarning(o, r.length1, LoadedName(r.name));
    }
  }
  return RecordHit();
}

RecordHit SearchAnalyserRecords(Engine& e) {
  for (Base* b : e.bases) {
    uint32_t n = UsableCount(*b, zorbase::kTypeAnalyser);
    const ShortRecord* records = b->Record<ShortRecord>(zorbase::kTypeAnalyser, 0);
    for (uint32_t i = 0; i < n; ++i) {
      const ShortRecord& r = records[i];
      if (r.length2 != 0 || !AnalyserApplies(r.subTypeMask)) continue;
      TheMatch->currentBase = b;
      if (r.procedure != zorbase::kNoProcedure && ModuleExists(*b, zorbase::kTypeAnalyser, r.procedure)) {
        if (CallRecordProcedure(*b, zorbase::kTypeAnalyser, r.procedure, 0) == PROC_FOUND) return Hit(b, &r, r.name);
        continue;
      }
      if (AnalyserFirstCheck(r)) return Hit(b, &r, r.name);
    }
  }
  return RecordHit();
}

int KnownGoodCheck(Engine& e) {
  for (Base* b : e.bases) {
    uint32_t n = UsableCount(*b, zorbase::kTypeAnalyser);
    const ShortRecord* records = b->Record<ShortRecord>(zorbase::kTypeAnalyser, 0);
    for (uint32_t i = 0; i < n; ++i) {
      const ShortRecord& r = records[i];
      if (r.length2 == 0 || !AnalyserApplies(r.subTypeMask) || !AnalyserFirstCheck(r)) continue;
      TheMatch->currentBase = b;
      if (r.procedure != zorbase::kNoProcedure) {
        int answer = CallRecordProcedure(*b, zorbase::kTypeAnalyser, r.procedure, 0);
        if (answer == 0 || answer == MODULE_NOT_LINKED) continue;
        if (answer == PROC_FOUND) {
          TheWorkArea->RFlags &= ~(RF_WARNING | RF_SUSPICION);
          return 1;
        }
      }
      if (SecondCheckPasses(r.length2, r.offset2, r.checkSum2)) {
        TheWorkArea->RFlags &= ~(RF_WARNING | RF_SUSPICION);
        return 1;
      }
    }
  }
  return 0;
}

RecordHit SearchContainerRecords(Engine& e, ScanObject* o, int type) {
  WorkArea* wa = TheWorkArea;
  // Every procedure finds the stream where the caller put it (the start of the archive or image), not
  // where the procedure tried before it left it.
  uint32_t start = wa->Current_File ? CacheSeek(wa->Current_File, 0, SEEK_FROM_CURRENT) : 0;
  for (Base* b : e.bases) {
    uint32_t n = UsableCount(*b, type);
    const ShortRecord* records = b->Record<ShortRecord>(type, 0);
    for (uint32_t i = 0; i < n; ++i) {
      const ShortRecord& r = records[i];
      if (!(r.subTypeMask & wa->Sub_Type)) continue;
      if (type == zorbase::kTypeArchive && !ArchiveRecordApplies(LoadedName(r.name), o->Mode)) continue;
      if (r.length1 != 0 && !FirstCheckPasses(r.length1, r.offset1, r.quickValue, r.checkSum1)) continue;
      if (r.length2 != 0 && !SecondCheckPasses(r.length2, r.offset2, r.checkSum2)) continue;
      if (r.procedure == zorbase::kNoProcedure || !ModuleExists(*b, type, r.procedure)) continue;
      TheMatch->currentBase = b;
      // The procedure reads the stream as its source while it decides whether the format is its own.
      CachedFile* source = wa->P_File;
      uint32_t length = wa->File_Length;
      wa->P_N = 0;
      wa->P_File = wa->Current_File;
      wa->RFlags &= ~RF_ENCRYPTED;
      if (wa->Current_File && start != CACHE_SEEK_ERROR)
        CacheSeek(wa->Current_File, static_cast<int32_t>(start), SEEK_FROM_BEGIN);
      int answer = CallRecordProcedure(*b, type, r.procedure, 0);
      // A volume the procedure moved to while it looked (__NextVolume) ends with the look.
      CloseVolumeStream(nullptr);
      wa->P_File = source;
      wa->File_Length = length;
      if (answer == 0) return Hit(b, &r, r.name);
    }
  }
  return RecordHit();
}

RecordHit SearchRecords(Engine& e, ScanObject* o, int type) {
  switch (type) {
    case zorbase::kTypeFile: return SearchFileRecords(e, o);
    case zorbase::kTypeSector: return SearchSectorRecords(e, o);
    case zorbase::kTypeAnalyser: return SearchAnalyserRecords(e);
    case zorbase::kTypePacker:
    case zorbase::kTypeArchive: return SearchContainerRecords(e, o, type);
    default:
      TheWorkArea->RFlags |= RF_PROC_ERROR;
      return RecordHit();
  }
}

int DoJump(Engine& e, const uint8_t* code) {
  SendEvent(EV_YIELD, nullptr);
  if (!code) return 0;
  for (Base* b : e.bases) {
    uint32_t n = UsableCount(*b, zorbase::kTypeJump);
    const JumpRecord* records = b->Record<JumpRecord>(zorbase::kTypeJump, 0);
    for (uint32_t i = 0; i < n; ++i) {
      const JumpRecord& r = records[i];
      uint32_t count = r.byteCount < MAX_JUMP_BYTES ? r.byteCount : MAX_JUMP_BYTES;
      uint8_t bytes[MAX_JUMP_BYTES] = {};
      for (uint32_t k = 0; k < count; ++k) {
        uint32_t mask = k < 32 ? r.maskLow : r.maskHigh;
        bytes[k] = (mask >> (k & 31)) & 1 ? code[k] : 0;
      }
      if (r.quickValue != 0) {
        uint16_t first = count == 1 ? bytes[0] : count >= 2 ? static_cast<uint16_t>(bytes[0] | bytes[1] << 8) : 0;
        if (first != r.quickValue) continue;
      }
      if (zorbase::CheckSum(bytes, count) != r.checkSum) continue;
      TheMatch->currentBase = b;
      if (r.procedure == zorbase::kNoProcedure) {
        int answer = CallBaseProc(KernelSite("_DoStdJump"), e.procs.DoStdJump, 0, code, r.method, r.params[0],
                                  r.params[1], r.params[2]);
        if (answer) return answer;
        continue;
      }
      int answer = CallRecordProcedure(*b, zorbase::kTypeJump, r.procedure, 0);
      // An unlinked module answers -1, which must not pass for a jump that was followed.
      if (answer == PROCEDURE_MISSING || answer == MODULE_NOT_LINKED || answer == 0) continue;
      if (r.method == 0) return answer;
      if (answer == PROC_SECOND_CHECK) {
        int std = CallBaseProc(KernelSite("_DoStdJump"), e.procs.DoStdJump, 0, code, r.method, r.params[0],
                               r.params[1], r.params[2]);
        if (std) return std;
      }
    }
  }
  return 0;
}
