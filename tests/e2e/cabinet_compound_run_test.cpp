// End-to-end scans of cabinets (gcab) and OLE2 compound files (gsf createole, msibuild) that the real tools
// write at test time: many files in one folder, file records in another order than their data, files
// continued into or from another cabinet of a set, streams named by their storages' path, the demo
// families inside, and compound files damaged in their directory tree, their FAT chains and their header,
// each with its "corrupted." line after what came before the damage was scanned.
#include <cstdint>
#include <functional>
#include <sstream>

#include "tests/e2e/container_run_fixture.h"

namespace {

uint32_t GetDword(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}

void PutDword(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

// A name as a compound file's directory stores it (UTF-16LE).
std::string Utf16(const std::string& name) {
  std::string out;
  for (char c : name) out += std::string(1, c) + '\0';
  return out;
}

// Where the parts of a compound file with 512-byte sectors lie (its FAT listed in the header): sectors,
// FAT entries, and the mini sectors inside the root's mini stream with their mini FAT entries.
struct CompoundLayout {
  const std::string& b;
  size_t Sector(uint32_t s) const { return 512 + static_cast<size_t>(s) * 512; }
  size_t FatEntry(uint32_t s) const { return Sector(GetDword(b, 0x4C + 4 * (s / 128))) + (s % 128) * 4; }
  std::vector<uint32_t> Chain(uint32_t first) const {
    std::vector<uint32_t> chain;
    for (uint32_t s = first; s < 0xFFFFFFFAu && chain.size() < 100000; s = GetDword(b, FatEntry(s))) chain.push_back(s);
    return chain;
  }
  size_t RootStart() const { return Sector(GetDword(b, 0x30)) + 116; }
  size_t MiniSector(uint32_t m) const { return Sector(Chain(GetDword(b, RootStart()))[m / 8]) + (m % 8) * 64; }
  size_t MiniFatEntry(uint32_t m) const { return Sector(Chain(GetDword(b, 0x3C))[m / 128]) + (m % 128) * 4; }
  std::vector<uint32_t> MiniChain(uint32_t first) const {
    std::vector<uint32_t> chain;
    for (uint32_t m = first; m < 0xFFFFFFFAu && chain.size() < 100000; m = GetDword(b, MiniFatEntry(m))) chain.push_back(m);
    return chain;
  }
};

// Stores a chain's units turned by `turn` within the places it had: unit i moves to where unit i + turn
// was, and the links follow, so the chain leaves its order in the file once, in its middle. at gives a
// unit's bytes, link its entry in the FAT or the mini FAT, both as the file was before. Returns: the new
// first unit.
uint32_t TurnChain(std::string& b, const std::vector<uint32_t>& units, size_t size, uint32_t turn,
                   const std::function<size_t(uint32_t)>& at, const std::function<size_t(uint32_t)>& link) {
  const size_t n = units.size();
  std::vector<size_t> data(n), links(n);
  for (size_t i = 0; i < n; ++i) data[i] = at(units[i]), links[i] = link(units[i]);
  const std::string before = b;
  for (size_t i = 0; i < n; ++i) {
    const size_t to = (i + turn) % n;
    b.replace(data[to], size, before, data[i], size);
    PutDword(b, links[to], i + 1 < n ? units[(i + 1 + turn) % n] : 0xFFFFFFFEu);
  }
  return units[turn % n];
}

// The demo appender with its body `at` bytes into a stream of `size` bytes: the jump at its start leads there.
std::string FarAppender(const std::string& app, size_t at, size_t size) {
  const size_t body = 3 + (static_cast<uint8_t>(app[1]) | static_cast<uint8_t>(app[2]) << 8);
  std::string out = app.substr(0, body);
  out[1] = static_cast<char>((at - 3) & 0xFF);
  out[2] = static_cast<char>((at - 3) >> 8);
  out.resize(at, '.');
  out += app.substr(body);
  out.resize(size, '.');
  return out;
}

class CabinetCompoundRun : public ContainerRun {
 protected:
  std::vector<std::string> Tools() const override { return {"gcab", "cabextract", "gsf", "msibuild"}; }
  std::vector<std::string> ScanOptions() const override { return {"/*"}; }
  std::string Specimens() const {
    const std::string tool = (fs::path(ZOR_HOST_TOOLS_DIR) / "zorspecimens").string();
    if (!fs::exists(tool)) return "";
    return std::system((tool + " " + (folder_ / "spec").string() + " >/dev/null").c_str()) == 0 ? tool : "";
  }
};

// Hundreds of small files in one MSZIP folder and in a stored one, the test file among them in the middle
// and at the end; every file is handed out, and the clean ones give no alarm.
TEST_F(CabinetCompoundRun, ManyFilesInOneFolder) {
  std::string all;
  for (int i = 0; i < 600; ++i) {
    std::string text;
    for (int k = 0; k < 40; ++k) text += std::to_string(i * 31 + k * 7) + (k % 9 ? " " : "\n");
    Write("t/f/n" + std::to_string(1000 + i) + ".txt", text);
  }
  Write("t/f/n1300.com", kEicar);
  Write("t/f/z.com", kEicar);
  ASSERT_EQ(Sh("gcab -c -z many.cab f/* && gcab -c stored.cab f/* && rm -r f"), 0);
  EXPECT_EQ(Scan({"/Y", "/O"}), 4) << Report();
  for (const char* cab : {"many.cab", "stored.cab"}) {
    const std::string c = cab;
    EXPECT_TRUE(HasLine(c + "/f/n1300.com\tinfected: EICAR-Test-File")) << c << "\n" << Report();
    EXPECT_TRUE(HasLine(c + "/f/z.com\tinfected: EICAR-Test-File")) << c << "\n" << Report();
    EXPECT_TRUE(HasLine(c + "/f/n1000.txt\tok.")) << c << "\n" << Report();
    EXPECT_TRUE(HasLine(c + "/f/n1599.txt\tok.")) << c << "\n" << Report();
    EXPECT_FALSE(HasLine(c + "\tcorrupted.")) << c << "\n" << Report();
  }
  size_t entries = 0;
  for (const std::string& line : Lines()) entries += line.find(".cab/f/") != std::string::npos;
  EXPECT_EQ(entries, 2u * 602u) << Report();
}

// gcab's cabinets, MSZIP and stored, with their file records put in another order than their data
// (reversed, shuffled): every file is handed out in the order of its record, whole, as from the cabinet
// as gcab wrote it. gcab deflates each block on its own; the third kind is gcab's stored data cut into
// blocks of several sizes, each deflated against the 32 KB before it, as MSZIP allows (cabextract tests
// it): more blocks than the cursor keeps checkpoints for, so that it keeps one before every other block.
// Every file starts with the test file, so its start is checked wherever it lies in its block, and most
// copies are deflated as references back into the blocks before.
TEST_F(CabinetCompoundRun, RecordsInAnotherOrderThanTheirData) {
  uint32_t seed = 7;
  std::vector<std::string> names;
  for (int i = 0; i < 150; ++i) {
    std::string text = kEicar;
    while (text.size() < static_cast<size_t>(100 + (i * 7919) % (i % 10 ? 20000 : 90000))) {
      seed = seed * 1103515245u + 12345u;
      text += std::to_string(seed >> 22) + ((seed >> 8) % 11 ? " " : "\n");
    }
    names.push_back("d/f" + std::to_string(100 + i) + ".txt");
    Write("t/" + names.back(), text);
  }
  std::string list;
  for (const std::string& name : names) list += name + "\n";
  Write("t/list", list);
  Write("dictionary.py",
        "import struct, sys, zlib\n"
        "b = open(sys.argv[1], 'rb').read()\n"
        "assert b[30:32] == b'\\0\\0'\n"
        "start, count, kind = struct.unpack_from('<IHH', b, 36)\n"
        "data, at = b'', start\n"
        "for _ in range(count):\n"
        "    packed = struct.unpack_from('<H', b, at + 4)[0]\n"
        "    data += b[at + 8:at + 8 + packed]\n"
        "    at += 8 + packed\n"
        "blocks, done, sizes = [], 0, [32768, 700, 3000, 300, 1200, 4000]\n"
        "while done < len(data):\n"
        "    plain = data[done:done + sizes[len(blocks) % len(sizes)]]\n"
        "    history = data[max(0, done - 32768):done]\n"
        "    c = zlib.compressobj(9, zlib.DEFLATED, -15, zdict=history) if history else zlib.compressobj(9, zlib.DEFLATED, -15)\n"
        "    p = b'CK' + c.compress(plain) + c.flush()\n"
        "    blocks.append(struct.pack('<IHH', 0, len(p), len(plain)) + p)\n"
        "    done += len(plain)\n"
        "body = b''.join(blocks)\n"
        "head = bytearray(b[:start])\n"
        "struct.pack_into('<I', head, 8, start + len(body))\n"
        "struct.pack_into('<HH', head, 40, len(blocks), 1)\n"
        "open(sys.argv[2], 'wb').write(head + body)\n");
  Write("order.py",
        "import random, struct, sys\n"
        "src, how, dst = sys.argv[1:4]\n"
        "b = bytearray(open(src, 'rb').read())\n"
        "at = first = struct.unpack_from('<I', b, 16)[0]\n"
        "records = []\n"
        "for _ in range(struct.unpack_from('<H', b, 28)[0]):\n"
        "    end = b.index(0, at + 16) + 1\n"
        "    records.append(bytes(b[at:end]))\n"
        "    at = end\n"
        "if how == 'reversed':\n"
        "    records.reverse()\n"
        "else:\n"
        "    random.Random(3).shuffle(records)\n"
        "b[first:at] = b''.join(records)\n"
        "open(dst, 'wb').write(b)\n"
        "open('../' + dst + '.order', 'w').write(''.join(r[16:-1].decode().replace('\\\\', '/') + '\\n' for r in records))\n");
  ASSERT_EQ(Sh("gcab -c -z mszip.cab $(cat list) && gcab -c stored.cab $(cat list) && rm -r d list &&"
               "python3 ../dictionary.py stored.cab dictionary.cab && cabextract -q -t dictionary.cab &&"
               "for k in mszip stored dictionary; do for how in reversed shuffled; do "
               "python3 ../order.py $k.cab $how $k-$how.cab; done; done"),
            0);
  EXPECT_EQ(Scan({"/Y", "/O"}), 4) << Report();
  for (const char* kind : {"mszip", "stored", "dictionary"}) {
    for (const char* how : {"", "-reversed", "-shuffled"}) {
      const std::string cab = std::string(kind) + how + ".cab";
      std::vector<std::string> expected = names, handed;
      if (*how) {
        std::istringstream order(Read(cab + ".order"));
        expected.clear();
        for (std::string name; std::getline(order, name);) expected.push_back(name);
      }
      for (const std::string& line : Lines())
        if (line.rfind(cab + "/", 0) == 0) handed.push_back(line.substr(cab.size() + 1, line.find('\t') - cab.size() - 1));
      EXPECT_EQ(handed, expected) << cab << "\n" << Report();
      for (const std::string& name : names)
        EXPECT_TRUE(HasLine(cab + "/" + name + "\tinfected: EICAR-Test-File")) << cab << " " << name << "\n" << Report();
      EXPECT_FALSE(HasLine(cab + "\tcorrupted.")) << cab << "\n" << Report();
    }
  }
}

// What a cabinet's MSZIP folder inflates to counts against the budget of its file: 40 MB of zeros in a
// cabinet of some 70 KB is a mail bomb, and the scan of it stops at the budget.
TEST_F(CabinetCompoundRun, InflatingPastTheBudgetIsAMailBomb) {
  ASSERT_EQ(Sh("head -c 40000000 /dev/zero > zeros.dat && gcab -c -z bomb.cab zeros.dat && rm zeros.dat"), 0);
  EXPECT_EQ(Scan({"/Y"}), 3) << Report();
  EXPECT_TRUE(HasLine("bomb.cab\tsuspicion: Mail Bomb")) << Report();
}

// Cabinets made by hand whose file records send the cursor back and forth, thousands of times: between
// the start and the end of a folder of 32 MB of zeros, and between the ends of two folders. Each file is
// reached from the cursor's last checkpoint before it, so both cabinets are sound and every file is
// handed out. A folder of 8,192 small blocks, many more than the cursor keeps checkpoints for, makes each
// file at its end cost a stretch of blocks again: after a few passes over what the file can hold, that
// scan ends with "corrupted.".
TEST_F(CabinetCompoundRun, FilesThatSendTheCursorBackAndForth) {
  struct Case {
    const char* name;
    int folders, blocks, plain, records;
    bool stopped;
  };
  const Case cases[] = {{"back.cab", 1, 1000, 32768, 3000, false},
                        {"folders.cab", 2, 200, 32768, 3000, false},
                        {"hostile.cab", 1, 8192, 1024, 6000, true}};
  // Records alternate between the start and the end of one folder, or between the ends of two; each
  // takes the last 10 bytes of its folder, or its first 10.
  Write("make.py",
        "import struct, sys, zlib\n"
        "name, folders, blocks, plain, records = sys.argv[1], *map(int, sys.argv[2:])\n"
        "c = zlib.compressobj(9, zlib.DEFLATED, -15)\n"
        "first = b'CK' + c.compress(bytes(plain)) + c.flush()\n"
        "c = zlib.compressobj(9, zlib.DEFLATED, -15, zdict=bytes(min(plain, 32768)))\n"
        "later = b'CK' + c.compress(bytes(plain)) + c.flush()\n"
        "folder = b''.join(struct.pack('<IHH', 0, len(p), plain) + p for p in [first] + [later] * (blocks - 1))\n"
        "end = blocks * plain - 10\n"
        "files = b''.join(struct.pack('<IIHHHH', 10, end if folders == 2 or j % 2 == 0 else 0, j % folders, 0x5A21, 0, 0x20)\n"
        "                 + b'f%d\\0' % j for j in range(records))\n"
        "data = 36 + 8 * folders + len(files)\n"
        "head = b'MSCF' + struct.pack('<IIIII', 0, data + folders * len(folder), 0, data - len(files), 0) + bytes([3, 1])\n"
        "head += struct.pack('<HHHHH', folders, records, 0, 0, 0)\n"
        "table = b''.join(struct.pack('<IHH', data + k * len(folder), blocks, 1) for k in range(folders))\n"
        "open(name, 'wb').write(head + table + files + folder * folders)\n");
  for (const Case& c : cases) {
    const std::string make = "python3 ../make.py " + std::string(c.name) + " " + std::to_string(c.folders) + " " +
                             std::to_string(c.blocks) + " " + std::to_string(c.plain) + " " + std::to_string(c.records);
    ASSERT_EQ(Sh(make), 0) << make;
  }
  EXPECT_EQ(Scan({"/Y", "/O"}), 8) << Report();
  for (const Case& c : cases) {
    const std::string cab = c.name;
    EXPECT_TRUE(HasLine(cab + "\tarchive: CAB")) << cab << "\n" << Report();
    EXPECT_EQ(HasLine(cab + "\tcorrupted."), c.stopped) << cab << "\n" << Report();
    if (c.stopped) continue;
    int entries = 0;
    for (const std::string& line : Lines()) entries += line.rfind(cab + "/f", 0) == 0 && line.find("\tok.") != std::string::npos;
    EXPECT_EQ(entries, c.records) << cab << "\n" << Report();
  }
}

// No Debian tool writes cabinet sets: a file marked as continued (its folder number turned into the marks
// of a set) gives its lines. One continued into the next cabinet is scanned as far as this cabinet holds
// it; one continued from the previous is passed over; either makes the cabinet "corrupted.".
TEST_F(CabinetCompoundRun, FilesContinuedAcrossASet) {
  Write("t/d/a.txt", "first file\n");
  Write("t/d/eicar.com", kEicar);
  ASSERT_EQ(Sh("gcab -c -z set.cab d/a.txt d/eicar.com && rm -r d"), 0);
  const std::string base = Read("t/set.cab");
  const size_t name = base.find("eicar.com");
  ASSERT_NE(name, std::string::npos);
  const size_t folderField = base.rfind('d', name) - 16 + 8;  // the record's folder number
  std::string into = base, from = base;
  into[folderField] = '\xFE', into[folderField + 1] = '\xFF';
  from[folderField] = '\xFD', from[folderField + 1] = '\xFF';
  Write("t/into.cab", into);
  Write("t/from.cab", from);
  fs::remove(folder_ / "t/set.cab");
  EXPECT_EQ(Scan({"/Y"}), 4) << Report();
  EXPECT_TRUE(HasLine("into.cab/d/eicar.com\tinfected: EICAR-Test-File")) << Report();
  EXPECT_TRUE(HasLine("into.cab\tcorrupted.")) << Report();
  EXPECT_TRUE(HasLine("from.cab\tarchive: CAB")) << Report();
  EXPECT_TRUE(HasLine("from.cab\tcorrupted.")) << Report();
  EXPECT_NE(Report().find("Corrupted :      2"), std::string::npos) << Report();
}

// A document's storages from a folder tree (gsf createole): every stream named by its path, the demo
// families inside cabinets and compound files, an installer database's streams beside it.
TEST_F(CabinetCompoundRun, StreamsNamedByTheirStoragePath) {
  Write("t/doc/WordDocument", "plain text of a document\n");
  Write("t/doc/ObjectPool/_1/Ole10Native", kEicar);
  Write("t/doc/Data/big", kEicar + std::string(9000, 'x'));
  Write("t/clean/WordDocument", "nothing to see\n");
  Write("t/clean/Data/table", std::string(5000, 'y'));
  ASSERT_EQ(Sh("gsf createole doc.doc doc && gsf createole clean.doc clean && rm -r doc clean"), 0);
  if (!Specimens().empty()) {
    ASSERT_EQ(Sh("cd ../spec && mkdir -p obj/Pool && cp app_com.com obj/Pool/native && gsf createole ../t/demo.doc obj &&"
                 "gcab -c -z ../t/demo.cab app_exe.exe prep_long.com"),
              0);
  }
  EXPECT_EQ(Scan({"/Y", "/O"}), 4) << Report();
  EXPECT_TRUE(HasLine("doc.doc\tarchive: Embedded OLE2")) << Report();
  EXPECT_TRUE(HasLine("doc.doc/doc/ObjectPool/_1/Ole10Native\tinfected: EICAR-Test-File")) << Report();
  EXPECT_TRUE(HasLine("doc.doc/doc/Data/big\tinfected: EICAR-Test-File")) << Report();
  EXPECT_TRUE(HasLine("doc.doc/doc/WordDocument\tok.")) << Report();
  EXPECT_TRUE(HasLine("clean.doc/clean/Data/table\tok.")) << Report();
  for (const std::string& line : Lines()) {
    if (line.rfind("clean.doc", 0) == 0) {
      EXPECT_EQ(line.find("infected"), std::string::npos) << line;
    }
  }
  if (!Specimens().empty()) {
    EXPECT_TRUE(HasLine("demo.doc/obj/Pool/native\tinfected: Demo.Appender.COM")) << Report();
    EXPECT_TRUE(HasLine("demo.cab/app_exe.exe\tinfected: Demo.Appender.EXE")) << Report();
    EXPECT_TRUE(HasLine("demo.cab/prep_long.com\tinfected: Demo.Prepender.Long")) << Report();
  }
}

// Damage in each part of a compound file: a loop in the directory tree, a FAT chain that runs into itself,
// a mini stream chain into nowhere, a directory outside the file, a cut file. Each is an OLE2 file with
// its "corrupted." line and is counted; the streams before the damage are still scanned; nothing hangs.
TEST_F(CabinetCompoundRun, DamagedCompoundFiles) {
  Write("t/doc/Native", kEicar);
  Write("t/doc/Sub/Big", kEicar + std::string(9000, 'x'));
  Write("t/doc/Sub/Small", "a small stream in the mini stream\n");
  ASSERT_EQ(Sh("gsf createole base.doc doc && rm -r doc"), 0);
  const std::string base = Read("t/base.doc");
  ASSERT_EQ(GetDword(base, 0x1E) & 0xFFFF, 9u);  // 512-byte sectors
  const size_t native = base.find(Utf16("Native")), big = base.find(Utf16("Big")), small = base.find(Utf16("Small"));
  ASSERT_TRUE(native != std::string::npos && big != std::string::npos && small != std::string::npos);
  std::string tree = base, fat = base, mini = base, directory = base;
  PutDword(tree, big + 68, 0);  // a sibling that leads back to the root
  const uint32_t first = GetDword(base, big + 116), fatSector = GetDword(base, 0x4C);
  PutDword(fat, 512 + fatSector * 512 + first * 4, first);  // the stream's first sector follows itself
  PutDword(mini, small + 116, 0x00FFFFFF);                   // a mini sector far outside the mini stream
  PutDword(directory, 0x30, 0x00FFFFFF);                     // the directory's first sector
  Write("t/tree.doc", tree);
  Write("t/fat.doc", fat);
  Write("t/mini.doc", mini);
  Write("t/directory.doc", directory);
  Write("t/cut.doc", base.substr(0, base.size() - 1024));
  fs::remove(folder_ / "t/base.doc");
  const int code = Scan({"/Y"});
  EXPECT_TRUE(code == 4 || code == 8) << code << "\n" << Report();
  EXPECT_NE(Report().find("Scan process completed."), std::string::npos) << Report();
  for (const char* doc : {"tree.doc", "fat.doc", "mini.doc", "directory.doc", "cut.doc"}) {
    EXPECT_TRUE(HasLine(std::string(doc) + "\tarchive: Embedded OLE2")) << doc << "\n" << Report();
    EXPECT_TRUE(HasLine(std::string(doc) + "\tcorrupted.")) << doc << "\n" << Report();
  }
  for (const char* doc : {"tree.doc", "fat.doc", "mini.doc"})
    EXPECT_TRUE(HasLine(std::string(doc) + "/doc/Native\tinfected: EICAR-Test-File")) << doc << "\n" << Report();
  EXPECT_TRUE(HasLine("fat.doc/doc/Sub/Big\tinfected: EICAR-Test-File")) << Report();
  EXPECT_NE(Report().find("Corrupted :      5"), std::string::npos) << Report();
}

// A compound file too large for the header's list of FAT sectors (gsf createole, 512-byte sectors): the
// FAT's later sectors are listed by the DIFAT chain, read once. A stream that runs through all of them
// is found whole; the same file with its DIFAT chain cut after the first DIFAT sector, or running into
// itself, is corrupted, with the stream scanned as far as its chain could be followed.
TEST_F(CabinetCompoundRun, FatListedByTheDifatChain) {
  Write("t/doc/Big", kEicar + std::string(18 << 20, 'x'));
  ASSERT_EQ(Sh("gsf createole whole.doc doc && rm -r doc"), 0);
  const std::string whole = Read("t/whole.doc");
  ASSERT_EQ(GetDword(whole, 0x1E) & 0xFFFF, 9u);  // 512-byte sectors
  ASSERT_GT(GetDword(whole, 0x48), 1u);           // a DIFAT chain of more than one sector
  const size_t difat = 512 + static_cast<size_t>(GetDword(whole, 0x44)) * 512;
  std::string cut = whole, loop = whole;
  PutDword(cut, difat + 508, 0x00FFFFFF);
  PutDword(loop, difat + 508, GetDword(whole, 0x44));
  Write("t/cut.doc", cut);
  Write("t/loop.doc", loop);
  EXPECT_EQ(Scan({"/Y"}), 4) << Report();
  for (const char* doc : {"whole.doc", "cut.doc", "loop.doc"})
    EXPECT_TRUE(HasLine(std::string(doc) + "/doc/Big\tinfected: EICAR-Test-File")) << doc << "\n" << Report();
  EXPECT_FALSE(HasLine("whole.doc\tcorrupted.")) << Report();
  EXPECT_TRUE(HasLine("cut.doc\tcorrupted.")) << Report();
  EXPECT_TRUE(HasLine("loop.doc\tcorrupted.")) << Report();
}

// Streams whose sectors do not follow each other in the file, and chains that break in the middle of
// sectors that do: the demo appender lies far into a stream of the FAT (Big) and one of the mini stream
// (Small), so a byte out of place loses it. Turned chains and a mini stream whose own sectors are turned
// are whole; a chain that runs past the file's end, back into itself or out of the mini stream after the
// appender's body still gives the body, and the file is corrupted.
TEST_F(CabinetCompoundRun, StreamsOutOfOrderAndBrokenChains) {
  if (Specimens().empty()) GTEST_SKIP() << "zorspecimens was not built";
  const std::string app = Read("spec/app_com.com");
  ASSERT_EQ(static_cast<uint8_t>(app[0]), 0xE9);
  Write("t/doc/Big", FarAppender(app, 40000, 50000));
  Write("t/doc/Small", FarAppender(app, 2500, 3000));
  ASSERT_EQ(Sh("gsf createole base.doc doc && rm -r doc"), 0);
  const std::string base = Read("t/base.doc");
  ASSERT_EQ(GetDword(base, 0x1E) & 0xFFFF, 9u);  // 512-byte sectors
  const CompoundLayout layout{base};
  const size_t big = base.find(Utf16("Big")), small = base.find(Utf16("Small"));
  ASSERT_TRUE(big != std::string::npos && small != std::string::npos);
  const std::vector<uint32_t> bigChain = layout.Chain(GetDword(base, big + 116));
  const std::vector<uint32_t> smallChain = layout.MiniChain(GetDword(base, small + 116));
  const std::vector<uint32_t> rootChain = layout.Chain(GetDword(base, layout.RootStart()));
  ASSERT_EQ(bigChain.size(), 98u);
  ASSERT_EQ(smallChain.size(), 47u);
  ASSERT_GE(rootChain.size(), 3u);
  const auto sector = [&](uint32_t s) { return layout.Sector(s); };
  const auto fatEntry = [&](uint32_t s) { return layout.FatEntry(s); };
  const auto miniSector = [&](uint32_t m) { return layout.MiniSector(m); };
  const auto miniFatEntry = [&](uint32_t m) { return layout.MiniFatEntry(m); };
  const uint32_t pastTheEnd = static_cast<uint32_t>(base.size() / 512 - 1);
  struct Case {
    const char* name;
    std::function<void(std::string&)> change;
    bool corrupted;
  };
  const Case cases[] = {
      {"turned.doc", [&](std::string& b) { PutDword(b, big + 116, TurnChain(b, bigChain, 512, 20, sector, fatEntry)); }, false},
      {"miniturned.doc",
       [&](std::string& b) { PutDword(b, small + 116, TurnChain(b, smallChain, 64, 10, miniSector, miniFatEntry)); }, false},
      {"ministream.doc",  // mini sectors in order, the sectors that hold them not
       [&](std::string& b) {
         const uint32_t turn = static_cast<uint32_t>(rootChain.size() - 2);
         PutDword(b, layout.RootStart(), TurnChain(b, rootChain, 512, turn, sector, fatEntry));
       },
       false},
      {"pastend.doc", [&](std::string& b) { PutDword(b, fatEntry(bigChain[80]), pastTheEnd); }, true},
      {"loop.doc", [&](std::string& b) { PutDword(b, fatEntry(bigChain[80]), bigChain[0]); }, true},
      {"miniout.doc", [&](std::string& b) { PutDword(b, miniFatEntry(smallChain[42]), 0x00FFFFFF); }, true},
  };
  for (const Case& c : cases) {
    std::string b = base;
    c.change(b);
    Write(std::string("t/") + c.name, b);
  }
  fs::remove(folder_ / "t/base.doc");
  const int code = Scan({"/Y"});
  EXPECT_TRUE(code == 4 || code == 8) << code << "\n" << Report();
  for (const Case& c : cases) {
    const std::string doc = c.name;
    EXPECT_TRUE(HasLine(doc + "/doc/Big\tinfected: Demo.Appender.COM")) << doc << "\n" << Report();
    EXPECT_TRUE(HasLine(doc + "/doc/Small\tinfected: Demo.Appender.COM")) << doc << "\n" << Report();
    EXPECT_EQ(HasLine(doc + "\tcorrupted."), c.corrupted) << doc << "\n" << Report();
  }
}

// An installer database of msibuild cut in half still has its header: it is a corrupted compound file, not
// a file that goes unnamed.
TEST_F(CabinetCompoundRun, CutInstallerDatabase) {
  Write("t/big.com", kEicar + std::string(20000, 'z'));
  ASSERT_EQ(Sh("msibuild whole.msi -a big big.com && rm big.com"), 0);
  const std::string whole = Read("t/whole.msi");
  Write("t/cut.msi", whole.substr(0, whole.size() / 2));
  EXPECT_EQ(Scan({"/Y"}), 4) << Report();
  EXPECT_TRUE(HasLine("whole.msi/big\tinfected: EICAR-Test-File")) << Report();
  EXPECT_TRUE(HasLine("cut.msi\tarchive: Embedded OLE2")) << Report();
  EXPECT_TRUE(HasLine("cut.msi\tcorrupted.")) << Report();
}

}  // namespace

namespace {

class CleanCorpusRun : public ContainerRun {
 protected:
  std::vector<std::string> Tools() const override { return {"gcab", "gsf", "msibuild", "mpack", "uuencode", "zip", "python3"}; }
  std::vector<std::string> ScanOptions() const override { return {"/*"}; }
};

// Clean files of every format here, written by the real tools, and text that only resembles them (mail
// headers of other kinds, a patch, a text beginning with a cabinet's magic): no alarm, no damage, and no
// "unknown format." for a file that is not in fact that archive.
TEST_F(CleanCorpusRun, NoAlarmAndNoUnknownFormat) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += std::to_string(i * 7919 % 10007) + (i % 11 ? " " : "\n");
  Write("t/d/notes.txt", text);
  Write("t/d/readme.txt", "Nothing here but words.\n");
  Write("t/doc/WordDocument", text);
  Write("t/doc/ObjectPool/_1/Ole10Native", "an embedded object that is only text\n");
  Write("t/py.py",
        "from email.message import EmailMessage\n"
        "m = EmailMessage()\n"
        "m['From'] = 'a@example.com'; m['To'] = 'b@example.com'; m['Subject'] = 'clean'\n"
        "m.set_content('only words')\n"
        "m.add_attachment(open('d/notes.txt', 'rb').read(), maintype='text', subtype='plain', filename='n\\u00f6tes.txt')\n"
        "open('clean.eml', 'w').write(m.as_string())\n");
  ASSERT_EQ(Sh("gcab -c stored.cab d/notes.txt d/readme.txt && gcab -c -z mszip.cab d/* && zip -q z.zip d/readme.txt &&"
               "gcab -c -z zipin.cab z.zip && gsf createole clean.doc doc && msibuild clean.msi -a notes d/notes.txt &&"
               "python3 py.py && mpack -s clean -o mpack.eml d/notes.txt && uuencode d/readme.txt readme.txt > clean.uue &&"
               "{ echo 'From a@example.com Thu Dec 24 07:00:00 2026'; cat clean.eml; echo;"
               "  echo 'From a@example.com Thu Dec 24 07:00:01 2026'; cat mpack.eml; } > clean.mbox &&"
               "rm -r d doc z.zip py.py"),
            0);
  // Look-alikes: header fields that are not mail, a patch by mail (an mbox in fact), cabinet and OLE2
  // magic in front of text.
  Write("t/http.txt", "HTTP/1.1 200 OK\nDate: Thu, 24 Dec 2026 07:00:00 GMT\nContent-Type: text/html\n\n<html></html>\n");
  Write("t/control", "Package: zor\nVersion: 1.0\nDescription: a scanner\n From: nobody\n");
  Write("t/news.txt", "Date: today\nFrom: the editor\n\nFrom the editor's desk: nothing new.\n");
  Write("t/fix.patch", "From 0123456789abcdef0123456789abcdef01234567 Mon Sep 17 00:00:00 2001\nFrom: A <a@example.com>\n"
                       "Date: Thu, 24 Dec 2026 07:00:00 +0000\nSubject: [PATCH] fix\n\n---\n a.c | 1 +\n");
  Write("t/mscf.txt", "MSCF is the magic of a cabinet file, and this text only talks about it.\n");
  Write("t/ole.bin", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + " not a compound file at all\n");
  const int code = Scan({"/O"});
  EXPECT_EQ(code, 0) << Report();
  const std::string report = Report();
  for (const std::string& line : Lines())
    for (const char* bad : {"infected", "suspicion", "warning", "corrupted", "unknown format"})
      EXPECT_EQ(line.find(bad), std::string::npos) << line;
  for (const char* archive : {"stored.cab\tarchive: CAB", "zipin.cab/z.zip\tarchive: ZIP", "clean.doc\tarchive: Embedded OLE2",
                              "clean.msi\tarchive: Embedded OLE2", "clean.eml\tarchive: Mail", "clean.mbox\tarchive: Mailbox",
                              "clean.uue\tarchive: Mail", "fix.patch\tarchive: Mailbox"})
    EXPECT_TRUE(HasLine(archive)) << archive << "\n" << report;
  EXPECT_TRUE(HasLine("clean.eml/n\xC3\xB6tes.txt\tok.")) << report;
  for (const char* plain : {"http.txt", "control", "mscf.txt", "ole.bin"})
    EXPECT_TRUE(HasLine(std::string(plain) + "\tok.")) << plain << "\n" << report;
}

}  // namespace
