// The record matching rules: checks, file and sector records with procedures and warnings, known-good and
// code-analyser records, packer and archive gating, jump records. Records are built in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_services.h"
#include "engine/match_context.h"
#include "engine/public_symbols.h"
#include "engine/record_search.h"
#include "tests/engine/event_log.h"
#include "tests/engine/test_base.h"

namespace {

// Answers of the test record procedures, set per case.
int procedureAnswer = 0;
int procedureCalls = 0;
int AnswerProcedure() {
  ++procedureCalls;
  return procedureAnswer;
}

class RecordSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(EngineCreate(), 1);
    base = std::make_unique<TestBase>();
    wa = TheWorkArea;
    object.Object_Type = OBJECT_FILE;
    wa->Current_Object = &object;
    wa->Sub_Type = 1;
    procedureAnswer = 0;
    procedureCalls = 0;
  }
  void TearDown() override {
    EngineRelease();
    base.reset();
  }
  // Puts bytes into the work area at offset and rebuilds the prefix tables, as an entry does.
  void Put(uint32_t offset, const std::string& bytes) {
    std::memcpy(reinterpret_cast<uint8_t*>(wa) + offset, bytes.data(), bytes.size());
    BuildPrefixTables(PREFIX_ALL);
    TheMatch->bestWarningWeight = 0;
  }
  std::string Name(const char* entry) { return entry ? entry : "(none)"; }

  EventLog log;
  std::unique_ptr<TestBase> base;
  WorkArea* wa = nullptr;
  ScanObject object{};
};

TEST_F(RecordSearchTest, CheckSumOfAbcThroughTheExport) {
  auto sum = reinterpret_cast<uint32_t (*)(const void*, uint32_t)>(
      static_cast<uintptr_t>(FindPublic(*TheEngine, "_Check_Sum")->value));
  EXPECT_EQ(sum("abc", 3), 0x616260u);
  EXPECT_EQ(sum("", 0), 0u);
}

// The first check by length, at the page starts (prefix tables) and elsewhere; a check reaching past the
// work area fails instead of reading beyond it.
TEST_F(RecordSearchTest, FirstCheckRules) {
  std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  Put(0x400, text);
  Put(0x1500, text);
  struct Case {
    uint8_t length;
    uint32_t offset;
    uint16_t quick;
    uint32_t sum;
    bool passes;
  } cases[] = {
      {0, 0x400, Quick("AB"), 0, false},
      {1, 0x400, 'A', 0, true},
      {1, 0x400, 0x1241, 0, true},  // only the low byte counts
      {1, 0x400, 'B', 0, false},
      {2, 0x400, Quick("AB"), 0, true},
      {2, 0x400, Quick("BA"), 0, false},
      {10, 0x400, Quick("AB"), Sum(text.substr(0, 10)), true},
      {10, 0x400, Quick("AB"), Sum(text.substr(0, 9)), false},
      {10, 0x1500, Quick("AB"), Sum(text.substr(0, 10)), true},  // summed on the spot
      {25, 0x401, Quick("BC"), Sum(text.substr(1)), true},
      {200, sizeof(WorkArea) - 100, 0, 0, false},
      {2, sizeof(WorkArea) - 1, 0, 0, false},
  };
  for (const Case& c : cases) {
    // Offsets are 16-bit in records; the last cases lie in the work area's last bytes.
    EXPECT_EQ(FirstCheckPasses(c.length, static_cast<uint16_t>(c.offset), c.quick, c.sum), c.passes)
        << int(c.length) << " at " << std::hex << c.offset;
  }
  uint32_t sum = 0;
  EXPECT_FALSE(AreaCheckSum(sizeof(WorkArea) - 4, 5, &sum));
  EXPECT_TRUE(AreaCheckSum(sizeof(WorkArea) - 4, 4, &sum));
}

// Checks at a page start read the prefix table, whose sums are taken only when a check asks. Whatever
// lengths are asked and in whatever order, they are the sums of the page as it was when the tables were
// set up (base code may change it in between), and a page whose table is not set up is summed as it is now.
TEST_F(RecordSearchTest, PrefixTablesGiveTheSumsOfThePagesAsSetUp) {
  uint8_t* area = reinterpret_cast<uint8_t*>(wa);
  const uint32_t starts[] = {0x000, 0x400, 0x800};
  auto fill = [&](uint8_t seed) {
    for (uint32_t start : starts)
      for (uint32_t i = 0; i < 300; ++i) area[start + i] = static_cast<uint8_t>(seed + i * 37 + start / 0x400);
  };
  auto sumOf = [](const uint8_t* p, uint32_t n) { return zorbase::CheckSum(p, n); };
  struct Case {
    const char* what;
    unsigned tables;
    std::vector<uint32_t> lengths;  // asked one after the other at every page start
    bool changeAfterSetUp;          // the pages change between set-up and the checks
  } cases[] = {
      {"growing lengths", PREFIX_ALL, {0, 1, 2, 3, 4, 5, 8, 100, 255, 256}, false},
      {"longest first", PREFIX_ALL, {256, 3, 0, 4, 200, 5}, false},
      {"same length twice", PREFIX_ALL, {7, 7, 6, 8}, false},
      {"the first four bytes mix apart", PREFIX_ALL, {4, 1, 3, 5, 2}, false},
      {"changed after set-up", PREFIX_ALL, {10, 256, 1, 40}, true},
      {"page A only, changed after set-up", PREFIX_PAGE_A, {4, 256, 9}, true},
      {"past the table: summed on the spot", PREFIX_ALL, {257, 300}, true},
  };
  for (const Case& c : cases) {
    fill(1);
    uint8_t asSetUp[3][300];
    for (int t = 0; t < 3; ++t) std::memcpy(asSetUp[t], area + starts[t], sizeof asSetUp[t]);
    BuildPrefixTables(c.tables);
    if (c.changeAfterSetUp) fill(99);
    const unsigned bits[3] = {PREFIX_HEADER, PREFIX_PAGE_A, PREFIX_PAGE_B};
    for (uint32_t n : c.lengths) {
      for (int t = 0; t < 3; ++t) {
        bool fromTable = (c.tables & bits[t]) && n <= 256;
        uint32_t want = fromTable ? sumOf(asSetUp[t], n) : sumOf(area + starts[t], n);
        uint32_t got = 0;
        ASSERT_TRUE(AreaCheckSum(starts[t], n, &got));
        EXPECT_EQ(got, want) << c.what << ": page " << t << ", " << n << " bytes";
        if (fromTable) {
          EXPECT_EQ(PrefixSum(t, n), want) << c.what << ": page " << t << ", " << n << " bytes";
        }
      }
    }
    // A new set-up takes the pages as they are now.
    BuildPrefixTables(c.tables);
    for (int t = 0; t < 3; ++t) {
      uint32_t got = 0;
      ASSERT_TRUE(AreaCheckSum(starts[t], 50, &got));
      EXPECT_EQ(got, sumOf(area + starts[t], 50)) << c.what << ": page " << t << " after a new set-up";
    }
  }
}

// File records: sub-type masks, procedures with their answers, and the second check.
TEST_F(RecordSearchTest, FileRecordRules) {
  std::string sig1 = "VIRUSHEAD", sig2 = "VIRUSTAIL";
  Put(0x400, sig1);
  Put(0x800, sig2);
  uint16_t withModule = base->Module(zorbase::kTypeFile, AnswerProcedure);
  uint16_t gap = base->NoModule(zorbase::kTypeFile);
  struct Case {
    const char* what;
    uint8_t mask;
    bool firstCheck;   // the record's first check is the one in the pages (else L = 0)
    bool secondCheck;  // the second check matches (else it checks other bytes; "" gives L2 = 0)
    bool noSecond;
    int procedure;     // -1 none, -2 index without module, -3 beyond the list, else the module
    int answer;
    bool found;
  } cases[] = {
      {"both checks", 0xFF, true, true, false, -1, 0, true},
      {"sub-type mask apart", 0xFE, true, true, false, -1, 0, false},
      {"second check differs", 0xFF, true, false, false, -1, 0, false},
      {"no second check, no procedure", 0xFF, true, true, true, -1, 0, false},
      {"no first check, no procedure", 0xFF, false, true, false, -1, 0, false},
      {"procedure finds", 0xFF, true, false, false, withModule, 1, true},
      {"procedure finds without checks", 0xFF, false, false, true, withModule, 1, true},
      {"procedure asks for the second check", 0xFF, true, true, false, withModule, 2, true},
      {"procedure asks, second check differs", 0xFF, true, false, false, withModule, 2, false},
      {"procedure skips", 0xFF, true, true, false, withModule, 0, false},
      {"procedure answers -1", 0xFF, true, true, false, withModule, -1, false},
      {"module missing: second check", 0xFF, true, true, false, gap, 0, true},
      {"list too short: second check", 0xFF, true, true, false, 77, 0, true},
  };
  for (const Case& c : cases) {
    TestBase::DropAll();
    base = std::make_unique<TestBase>();
    uint16_t m1 = base->Module(zorbase::kTypeFile, AnswerProcedure);
    base->NoModule(zorbase::kTypeFile);
    ASSERT_EQ(m1, withModule);
    FileRecord& r = base->File("Demo.File", 0x400, c.firstCheck ? sig1 : "", 0x800,
                               c.noSecond ? "" : c.secondCheck ? sig2 : "OTHERTAIL", c.mask);
    if (c.procedure >= 0) r.procedure = static_cast<uint16_t>(c.procedure);
    base->Commit();
    procedureAnswer = c.answer;
    object = ScanObject{};
    wa->RFlags = 0;
    RecordHit hit = SearchFileRecords(*TheEngine, &object);
    EXPECT_EQ(static_cast<bool>(hit), c.found) << c.what;
    EXPECT_EQ(Name(object.Virus_Name), c.found ? "Demo.File" : "(none)") << c.what;
    if (c.found) {
      EXPECT_EQ(TheMatch->currentBase, base->base()) << c.what;
    }
  }
}

// Warnings: a failed second check of a record whose first check is at least 8 bytes long.
TEST_F(RecordSearchTest, WarningWeightAndName) {
  std::string page(64, 'w');
  Put(0x400, page);
  struct Record {
    const char* name;
    size_t length;
  };
  struct Case {
    const char* what;
    std::vector<Record> records;
    uint8_t subType;
    uint32_t mode;
    const char* warningName;  // null: no warning
    int atOnce;               // EV_WARNING events during the search
  } cases[] = {
      {"length 7 is too weak", {{"Seven", 7}}, 1, 0, nullptr, 0},
      {"length 8 warns", {{"Eight", 8}}, 1, 0, "Eight", 0},
      {"heaviest wins, an equal one later does not replace it",
       {{"Nine", 9}, {"Twelve", 12}, {"Twelve.Later", 12}, {"Ten", 10}}, 1, 0, "Twelve", 0},
      {"not a program entry", {{"Eight", 8}}, 0x10, 0, nullptr, 0},
      {"at once: one event per record", {{"Nine", 9}, {"Twelve", 12}}, 1, MODE_WARN_AT_ONCE, "Twelve", 2},
  };
  for (const Case& c : cases) {
    TestBase::DropAll();
    base = std::make_unique<TestBase>();
    for (const Record& r : c.records) base->File(r.name, 0x400, page.substr(0, r.length), 0x800, "NOT THERE");
    base->Commit();
    object = ScanObject{};
    object.Mode = c.mode;
    wa->Sub_Type = c.subType;
    wa->RFlags = 0;
    TheMatch->bestWarningWeight = 0;
    log.Clear();
    EXPECT_FALSE(SearchFileRecords(*TheEngine, &object)) << c.what;
    EXPECT_EQ((wa->RFlags & RF_WARNING) != 0, c.warningName != nullptr) << c.what;
    EXPECT_EQ(Name(object.Warning_Name), c.warningName ? c.warningName : "(none)") << c.what;
    EXPECT_EQ(log.Count(EV_WARNING), c.atOnce) << c.what;
  }
}

// A second check at 0x5400 over a near call does not warn when the content is no program.
TEST_F(RecordSearchTest, NearCallWarningNeedsAProgram) {
  std::string page(16, 'k');
  Put(0x400, page);
  Put(0x5400, std::string("\xE8\x00", 2));
  base->File("Call.Variant", 0x400, page, 0x5400, "SOMETHING ELSE");
  base->Commit();
  for (int program : {0, 1}) {
    static int answer;
    answer = program;
    TheEngine->procs.IsProgram = [](WorkArea*, const char*) { return answer; };
    wa->RFlags = 0;
    object = ScanObject{};
    TheMatch->bestWarningWeight = 0;
    SearchFileRecords(*TheEngine, &object);
    EXPECT_EQ((wa->RFlags & RF_WARNING) != 0, program == 1) << program;
  }
}

// Sector records: no sub-type test; a missing module skips the record (unlike file records).
TEST_F(RecordSearchTest, SectorRecordRules) {
  std::string boot = "BOOTVIRUS!", tail = "SECTORTAIL";
  Put(0x400, boot);
  Put(0x500, tail);
  uint16_t module = base->Module(zorbase::kTypeSector, AnswerProcedure);
  uint16_t gap = base->NoModule(zorbase::kTypeSector);
  SectorRecord& missing = base->Sector("Boot.Missing", 0x400, boot, 0x500, tail);
  missing.procedure = gap;
  SectorRecord& asks = base->Sector("Boot.Asks", 0x400, boot, 0x500, tail);
  asks.procedure = module;
  base->Commit();
  wa->Sub_Type = 0;
  procedureAnswer = 2;
  RecordHit hit = SearchSectorRecords(*TheEngine, &object);
  ASSERT_TRUE(hit);
  EXPECT_STREQ(object.Virus_Name, "Boot.Asks");
  EXPECT_EQ(procedureCalls, 1);
  procedureAnswer = 7;
  object = ScanObject{};
  EXPECT_FALSE(SearchSectorRecords(*TheEngine, &object));
}

// Known-good records clear warning and suspicion; code-analyser records apply by their sub-type mask, or
// only with mask 1 when bit 4 of _Disk is set.
TEST_F(RecordSearchTest, KnownGoodAndAnalyserRecords) {
  std::string code = "CLEANPROGRAM", more = "REALLYCLEAN";
  Put(0x400, code);
  Put(0x800, more);
  ShortRecord& good = base->Short(zorbase::kTypeAnalyser, "Good", 0x400, code, 0x800, more, 0x02);
  (void)good;
  ShortRecord& analyser = base->Short(zorbase::kTypeAnalyser, "Heur.Code", 0x400, code, 0, "", 0x04);
  analyser.quickValue = 0;  // checksum only
  ShortRecord& anyKind = base->Short(zorbase::kTypeAnalyser, "Heur.Any", 0x400, code.substr(0, 4), 0, "", 0x01);
  (void)anyKind;
  base->Commit();
  struct Case {
    uint8_t subType;
    uint8_t disk;
    bool knownGood;
    const char* analyserHit;
  } cases[] = {
      {0x02, 0, true, nullptr},
      {0x04, 0, false, "Heur.Code"},
      {0x05, 0, false, "Heur.Code"},
      {0x01, 0, false, "Heur.Any"},
      {0x04, 0x10, false, "Heur.Any"},  // only mask 1 applies
      {0x08, 0, false, nullptr},
  };
  for (const Case& c : cases) {
    wa->Sub_Type = c.subType;
    wa->Disk = c.disk;
    wa->RFlags = RF_WARNING | RF_SUSPICION | RF_CORRUPTED;
    EXPECT_EQ(KnownGoodCheck(*TheEngine), c.knownGood ? 1 : 0) << int(c.subType);
    EXPECT_EQ(+wa->RFlags, c.knownGood ? RF_CORRUPTED : RF_WARNING | RF_SUSPICION | RF_CORRUPTED);
    RecordHit hit = SearchAnalyserRecords(*TheEngine);
    EXPECT_EQ(Name(hit.name), c.analyserHit ? c.analyserHit : "(none)") << int(c.subType) << " " << int(c.disk);
  }
}

// Archive records apply by the first letters of their name; the procedure decides with _P_N 0 and the
// stream as its P file, and an answer of 0 claims the format.
TEST_F(RecordSearchTest, ArchiveRecordGating) {
  static CachedFile* seenP;
  static uint32_t seenPN;
  uint16_t claims = base->Module(zorbase::kTypeArchive, [] {
    seenP = TheWorkArea->P_File;
    seenPN = TheWorkArea->P_N;
    return 0;
  });
  for (const char* name : {"Embedded", "MailBox", "Mail", "Zip"}) base->Short(zorbase::kTypeArchive, name, 0, "", 0, "").procedure = claims;
  base->Commit();
  struct Case {
    uint32_t mode;
    uint8_t subType;
    const char* found;
  } cases[] = {
      {0, 1, "Embedded"},
      {MODE_NO_EMBEDDED, 1, nullptr},
      {MODE_NO_EMBEDDED | MODE_MAIL_BASES, 1, "MailBox"},
      {MODE_NO_EMBEDDED | MODE_MAIL_PLAIN, 1, "Mail"},
      {MODE_NO_EMBEDDED | MODE_ARCHIVES, 1, "Zip"},
      {MODE_NO_EMBEDDED | MODE_SFX, 1, "Zip"},
      {MODE_NO_EMBEDDED | MODE_SFX, SUB_TYPE_UNSET, nullptr},
  };
  CachedFile* stream = reinterpret_cast<CachedFile*>(0x1234);
  for (const Case& c : cases) {
    object.Mode = c.mode;
    wa->Sub_Type = c.subType;
    wa->Current_File = stream;
    wa->P_File = nullptr;
    wa->P_N = 1;
    wa->RFlags = RF_ENCRYPTED;
    seenP = nullptr;
    RecordHit hit = SearchContainerRecords(*TheEngine, &object, zorbase::kTypeArchive);
    EXPECT_EQ(Name(hit.name), c.found ? c.found : "(none)") << std::hex << c.mode;
    if (!c.found) continue;
    EXPECT_EQ(seenP, stream);
    EXPECT_EQ(seenPN, 0u);
    EXPECT_EQ(+wa->P_File, nullptr);  // put back after the question
    EXPECT_EQ(wa->RFlags & RF_ENCRYPTED, 0u);
  }
  wa->Current_File = nullptr;
}

TEST_F(RecordSearchTest, UnsearchableTypesAreAProcedureError) {
  for (int type : {0, 1, 2, 8, -1}) {
    wa->RFlags = 0;
    EXPECT_FALSE(SearchRecords(*TheEngine, &object, type)) << type;
    EXPECT_EQ(+wa->RFlags, RF_PROC_ERROR) << type;
  }
}

// Jump records: masked bytes, the quick value, the standard jump or the record's procedure.
TEST_F(RecordSearchTest, JumpRecords) {
  static int stdCalls;
  static uint8_t stdMethod;
  static uint16_t stdParam;
  stdCalls = 0;
  TheEngine->procs.DoStdJump = [](const uint8_t*, uint8_t method, uint16_t p1, uint16_t, uint16_t) {
    ++stdCalls;
    stdMethod = method;
    stdParam = p1;
    return 5;
  };
  std::string code = "\xE9\x34\x12\x90";
  // Bytes 1 and 2 (the jump distance) do not count.
  base->Jump(code, 0x9, 0, 3);
  base->Commit();
  auto doJump = reinterpret_cast<int (*)(Engine*, const uint8_t*)>(
      static_cast<uintptr_t>(FindPublic(*TheEngine, "__DoJump")->value));
  std::string other = "\xE9\x99\x77\x90";
  EXPECT_EQ(doJump(TheEngine, reinterpret_cast<const uint8_t*>(other.data())), 5);
  EXPECT_EQ(stdMethod, 3);
  EXPECT_EQ(stdParam, 11);
  std::string different = "\xEB\x34\x12\x90";
  EXPECT_EQ(doJump(TheEngine, reinterpret_cast<const uint8_t*>(different.data())), 0);
  EXPECT_EQ(doJump(reinterpret_cast<Engine*>(0x40), reinterpret_cast<const uint8_t*>(other.data())), 0);

  // With a procedure: method 0 returns its nonzero answer; another method runs the standard jump on 2.
  struct Case {
    uint8_t method;
    int answer;
    bool linked;
    int result;
    int stdCalls;
  } cases[] = {
      {0, 9, true, 9, 0}, {0, 0, true, 0, 0}, {4, 2, true, 5, 1}, {4, 9, true, 0, 0}, {0, 9, false, 0, 0},
  };
  for (const Case& c : cases) {
    TestBase::DropAll();
    base = std::make_unique<TestBase>();
    uint16_t m = base->Module(zorbase::kTypeJump, AnswerProcedure, nullptr, c.linked);
    base->Jump(code, 0xF, Quick(code), c.method).procedure = m;
    base->Commit();
    procedureAnswer = c.answer;
    stdCalls = 0;
    EXPECT_EQ(DoJump(*TheEngine, reinterpret_cast<const uint8_t*>(code.data())), c.result) << int(c.method);
    EXPECT_EQ(stdCalls, c.stdCalls) << int(c.method);
  }
}

// Records are tried in stored order whatever their first check looks at: the first find and the heaviest
// warning name are those of the earliest records, and new records are seen after the base changed.
TEST_F(RecordSearchTest, StoredOrderAcrossCheckOffsets) {
  std::string a = "HEADER-MARK-1234", b = "PAGE-A-MARK-5678", c = "PAGE-B-MARK-9ABC";
  Put(0x000, a);
  Put(0x400, b);
  Put(0x800, c);
  base->File("Warn.PageB", 0x800, c, 0x400, "NOPE-NOPE-NOPE!!");
  base->File("Warn.Header", 0x000, a, 0x400, "NOPE-NOPE-NOPE!!");
  base->File("Find.PageA", 0x400, b, 0x800, c);
  base->File("Find.Header", 0x000, a, 0x400, b);
  base->File("Find.Byte", 0x401, b.substr(1, 1), 0x800, c);
  base->Commit();
  EXPECT_TRUE(SearchFileRecords(*TheEngine, &object));
  EXPECT_STREQ(object.Virus_Name, "Find.PageA");
  EXPECT_STREQ(object.Warning_Name, "Warn.PageB");  // equal weights: the earlier record keeps the name

  // The same base with its records replaced: the search sees the new ones.
  TestBase::DropAll();
  base = std::make_unique<TestBase>();
  base->File("Find.Byte", 0x401, b.substr(1, 1), 0x800, c);
  base->Commit();
  object = ScanObject{};
  EXPECT_TRUE(SearchFileRecords(*TheEngine, &object));
  EXPECT_STREQ(object.Virus_Name, "Find.Byte");
}

// A procedure that writes into the work area changes what later records see: the indexed search must find
// what the walk over every record in stored order finds (a mark the procedure wrote, not one it erased).
TEST_F(RecordSearchTest, LaterRecordsSeeWhatAnEarlierProcedureWrote) {
  Put(0x400, "OLD-PAGE-A-MARK!");
  Put(0x800, "OLD-PAGE-B-MARK!");
  uint16_t rewrite = base->Module(zorbase::kTypeFile, [] {
    std::memcpy(TheWorkArea->Page_A, "NEW-PAGE-A-MARK!", 16);
    std::memcpy(TheWorkArea->Page_B, "ERASED----------", 16);
    return 0;
  });
  FileRecord& first = base->File("Rewrites", 0x400, "OLD-PAGE-A-MARK!", 0, "");
  first.procedure = rewrite;
  base->File("Erased.PageB", 0x800, "OLD-PAGE-B-MARK!", 0x400, "NEW-PAGE-A-MARK!");
  base->File("Erased.PageA", 0x400, "OLD-PAGE-A-MARK!", 0x800, "OLD-PAGE-B-MARK!");
  base->File("Written.PageA", 0x400, "NEW-PAGE-A-MARK!", 0x800, "ERASED----------");
  base->Commit();
  EXPECT_TRUE(SearchFileRecords(*TheEngine, &object));
  EXPECT_STREQ(object.Virus_Name, "Written.PageA");
}

// A base whose record count outruns its buffers is searched only as far as its records go.
TEST_F(RecordSearchTest, DamagedCountsStayInsideTheRecords) {
  std::string sig = "COUNTED!";
  Put(0x400, sig);
  base->File("Only", 0x400, sig, 0x400, sig);
  base->Commit();
  base->base()->recordCounts[zorbase::kTypeFile] = 100000;
  base->base()->recordCounts[zorbase::kTypeAnalyser] = 100000;
  EXPECT_TRUE(SearchFileRecords(*TheEngine, &object));
  EXPECT_FALSE(SearchAnalyserRecords(*TheEngine));
}

}  // namespace
