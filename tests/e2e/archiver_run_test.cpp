// End-to-end scans of archives that the real tools write at test time. ARC (Debian's arc): a file of each
// method arc chooses (stored, packed, squeezed, crunched, squashed; the listing proves which one it
// took), nesting with ZIP both ways, the demo families, and damaged archives (cut, flipped data and
// headers, a method this base does not decode, garbled files) that end with their lines and never hang.
// ARJ: self-extractors (arj -je, and an archive behind a DOS program) and volume sets (arj -v), whole,
// with a volume missing, and inside a ZIP. LHA: the CRC of level 1 and 2 headers, other methods, and
// -lh1- written by Debian's jLHA library.
#include "tests/e2e/container_run_fixture.h"

namespace {

class ArcRun : public ContainerRun {
 protected:
  std::vector<std::string> Tools() const override { return {"arc", "zip"}; }

  // Bytes that look random and repeat nothing (a fixed generator, so every run sees the same files).
  static std::string Noise(size_t n, uint32_t seed) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
      seed = seed * 1103515245u + 12345u;
      out += static_cast<char>(seed >> 23);
    }
    return out;
  }
  // Noise broken by long runs of a byte: only the run coding pays ("Packed"); 0x90 is the run mark itself.
  static std::string Runs() {
    std::string out;
    const std::string noise = Noise(4000, 7);
    for (size_t i = 0; i < noise.size(); i += 40)
      out += noise.substr(i, 40) + std::string(60, i % 400 == 0 ? '\x90' : noise[i]);
    return out;
  }
  // Text of a small vocabulary: strings repeat, so LZW beats Huffman ("Crunched", "Squashed" with q).
  static std::string Words(size_t count) {
    std::vector<std::string> words;
    const std::string letters = Noise(2000, 11);
    for (size_t i = 0; words.size() < 150; i += 9) {
      std::string w;
      for (size_t k = 0; k < 3 + i % 9; ++k) w += static_cast<char>('a' + static_cast<unsigned char>(letters[(i + k) % letters.size()]) % 26);
      words.push_back(w);
    }
    std::string out;
    uint32_t seed = 3;
    for (size_t i = 0; i < count; ++i) {
      seed = seed * 1103515245u + 12345u;
      out += words[(seed >> 16) % words.size()] + " ";
    }
    return out;
  }
  // Numbers as text: few symbols, no long repeats ("Squeezed").
  static std::string Numbers() {
    std::string out;
    for (int i = 0; i < 3000; ++i) out += std::to_string(i * 7919 % 10007) + (i % 13 ? " " : "\n");
    return out;
  }
};

// The test file is found whichever method arc chose, behind other entries, and nested with ZIP both
// ways; clean archives give no line beyond their "archive:" line.
TEST_F(ArcRun, TheTestFileIsFoundInEveryMethod) {
  Write("t/s/eicar.com", kEicar + Noise(3000, 1));
  Write("t/p/eicar.com", kEicar + Runs());
  Write("t/q/eicar.com", kEicar + Numbers());
  Write("t/c/eicar.com", kEicar + Words(60000));  // big enough for the LZW table to fill and start anew
  Write("t/h/eicar.com", kEicar + Words(8000));
  Write("t/noise.bin", Noise(5000, 2));
  Write("t/clean.txt", Numbers());
  // Each listing must show the method the archive is meant to hold.
  ASSERT_EQ(Sh("arc as stored.arc noise.bin s/eicar.com && arc v stored.arc | grep -q -- '--' &&"
               "arc a packed.arc noise.bin p/eicar.com && arc v packed.arc | grep -q Packed &&"
               "arc a squeezed.arc q/eicar.com && arc v squeezed.arc | grep -q Squeezed &&"
               "arc a crunched.arc c/eicar.com && arc v crunched.arc | grep -q Crunched &&"
               "arc aq squashed.arc h/eicar.com && arc v squashed.arc | grep -q Squashed &&"
               "arc a clean.arc clean.txt noise.bin && zip -q in.zip s/eicar.com && arc a zipin.arc in.zip &&"
               "arc a in.arc q/eicar.com && zip -q arcin.zip in.arc && rm -r s p q c h in.zip in.arc clean.txt noise.bin"),
            0);
  EXPECT_EQ(Scan({"/Y"}), 4) << Report();
  for (const char* archive : {"stored", "packed", "squeezed", "crunched", "squashed"}) {
    EXPECT_TRUE(HasLine(std::string(archive) + ".arc\tarchive: ARC")) << archive << "\n" << Report();
    EXPECT_TRUE(HasLine(std::string(archive) + ".arc/eicar.com\tinfected: EICAR-Test-File")) << archive << "\n" << Report();
  }
  EXPECT_TRUE(HasLine("zipin.arc/in.zip/s/eicar.com\tinfected: EICAR-Test-File")) << Report();
  EXPECT_TRUE(HasLine("arcin.zip/in.arc\tarchive: ARC")) << Report();
  EXPECT_TRUE(HasLine("arcin.zip/in.arc/eicar.com\tinfected: EICAR-Test-File")) << Report();
  for (const std::string& line : Lines()) {
    if (line.rfind("clean.arc", 0) == 0) {
      EXPECT_EQ(line, "clean.arc\tarchive: ARC");
    }
  }
}

// The demo families are found inside ARC archives as outside them.
TEST_F(ArcRun, DemoFamiliesInside) {
  const std::string tool = (fs::path(ZOR_HOST_TOOLS_DIR) / "zorspecimens").string();
  if (!fs::exists(tool)) GTEST_SKIP() << "no specimen tool at " << tool;
  ASSERT_EQ(std::system((tool + " " + (folder_ / "spec").string() + " >/dev/null").c_str()), 0);
  // arc keeps DOS names (and asks, without end, whether to cut a longer one).
  ASSERT_EQ(Sh("cd ../spec && cp prep_long.com preplong.com && arc a ../t/demo.arc app_com.com app_exe.exe preplong.com"), 0);
  EXPECT_EQ(Scan({"/Y"}), 4) << Report();
  EXPECT_TRUE(HasLine("demo.arc/app_com.com\tinfected: Demo.Appender.COM")) << Report();
  EXPECT_TRUE(HasLine("demo.arc/app_exe.exe\tinfected: Demo.Appender.EXE")) << Report();
  EXPECT_TRUE(HasLine("demo.arc/preplong.com\tinfected: Demo.Prepender.Long")) << Report();
}

// Damage of every kind ends with a line: a cut archive and flipped packed bytes are corrupted (the
// entries before the damage still found), a method this base does not decode is an unknown format
// once the other entries are out, and garbled files, which ARC does not mark, show as damaged data.
TEST_F(ArcRun, DamagedArchives) {
  Write("t/eicar.com", kEicar);
  Write("t/words.txt", Words(20000));
  Write("t/numbers.txt", Numbers());
  ASSERT_EQ(Sh("arc a base.arc eicar.com numbers.txt words.txt && arc agsecret garbled.arc numbers.txt words.txt &&"
               "rm eicar.com numbers.txt words.txt"),
            0);
  const std::string base = Read("t/base.arc");
  const size_t second = base.find("numbers.txt") - 2, third = base.find("words.txt") - 2;
  ASSERT_LT(second, third);
  std::string flipped = base, header = base, unknown = base;
  for (size_t i = second + 40; i < third; i += 61) flipped[i] ^= 0x5A;
  for (size_t i = third + 40; i + 10 < base.size(); i += 61) flipped[i] ^= 0x5A;
  header[third + 16] ^= 0x7F;  // the size of the last file: its data run past the end
  unknown[second + 1] = 5;     // the old crunch, which arc 5 no longer writes
  Write("t/flipped.arc", flipped);
  Write("t/header.arc", header);
  Write("t/unknown.arc", unknown);
  Write("t/cut.arc", base.substr(0, (second + third) / 2));
  fs::remove(folder_ / "t/base.arc");
  const int code = Scan({"/Y"});
  EXPECT_TRUE(code == 4 || code == 8) << code << "\n" << Report();
  EXPECT_NE(Report().find("Scan process completed."), std::string::npos) << Report();
  for (const char* archive : {"flipped.arc", "header.arc", "cut.arc"}) {
    EXPECT_TRUE(HasLine(std::string(archive) + "\tarchive: ARC")) << archive << "\n" << Report();
    EXPECT_TRUE(HasLine(std::string(archive) + "/eicar.com\tinfected: EICAR-Test-File")) << archive << "\n" << Report();
    EXPECT_TRUE(HasLine(std::string(archive) + "\tcorrupted.")) << archive << "\n" << Report();
  }
  EXPECT_TRUE(HasLine("unknown.arc/eicar.com\tinfected: EICAR-Test-File")) << Report();
  EXPECT_TRUE(HasLine("unknown.arc\tARC: unknown format.")) << Report();
  EXPECT_TRUE(HasLine("garbled.arc\tcorrupted.")) << Report();
}

// What ARC, ARJ and LHA extract counts against the mail-bomb budget: 30 MB of zeros in an archive of a
// few kilobytes is a bomb. Files that only start like an ARC header (the mark 0x1A, as text ended by
// ^Z and Matroska video do) are no archive: no line at all.
TEST_F(ArcRun, BombsAndLookAlikes) {
  if (std::system("command -v arj >/dev/null && command -v jlha >/dev/null") != 0) GTEST_SKIP() << "arj and jlha (scripts/bootstrap installs them)";
  Write("t/zeros.bin", std::string(30000000, '\0'));
  ASSERT_EQ(Sh("arc a bomb.arc zeros.bin && arj a -y bomb.arj zeros.bin && jlha a bomb.lzh zeros.bin && rm zeros.bin"), 0);
  Write("t/ctrlz.txt", std::string("\x1A") + "old DOS text ended early\r\n");
  Write("t/video.mkv", std::string("\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01", 9) + Noise(2000, 4));
  Write("t/tail.bin", std::string("\x1A\x02name", 6) + Noise(40, 6));  // a mark and a method, no sound header
  Scan({"/Y"});
  for (const char* archive : {"bomb.arc", "bomb.arj", "bomb.lzh"})
    EXPECT_TRUE(HasLine(std::string(archive) + "\tsuspicion: Mail Bomb")) << archive << "\n" << Report();
  for (const std::string& line : Lines()) {
    if (line.rfind("bomb.", 0) != 0) ADD_FAILURE() << line;
  }
}

// A volume set: the file that goes on across volumes is handed out whole by the volume where it starts
// (a ZIP whose directory and last entry lie in the last volume shows it), the other volumes add nothing;
// with a volume missing, and inside a ZIP where no other file may be opened, the set gives its
// "corrupted." lines instead. Self-extractors of Linux (arj -je) and DOS are found behind their programs.
class ArjSetRun : public ContainerRun {
 protected:
  std::vector<std::string> Tools() const override { return {"arj", "zip"}; }
};

TEST_F(ArjSetRun, VolumeSetsAndSelfExtractors) {
  Write("d/eicar.com", kEicar);
  std::string noise;
  uint32_t seed = 5;
  for (int i = 0; i < 30000; ++i) noise += static_cast<char>((seed = seed * 1103515245u + 12345u) >> 23);
  Write("d/noise.bin", noise);
  // A DOS program of one 512-byte page: its image ends where the archive begins.
  std::string stub(512, '\0');
  stub[0] = 'M', stub[1] = 'Z', stub[4] = 1, stub[8] = 2;
  Write("t/stub.bin", stub);
  ASSERT_EQ(Sh("cd ../d && zip -q -0 ../t/inner.zip noise.bin eicar.com && cd ../t && arj a -v10k -m0 -y vol.arj inner.zip &&"
               "test -f vol.a03 && mkdir gap && cp vol.arj gap/gap.arj && cp vol.a01 gap/gap.a01 && cp vol.a03 gap/gap.a03 &&"
               "zip -q set.zip vol.arj vol.a01 vol.a02 vol.a03 && arj a -je -y sfx.exe ../d/eicar.com &&"
               "arj a -y plain.arj ../d/eicar.com && cat stub.bin plain.arj > dos.exe && rm inner.zip plain.arj stub.bin"),
            0);
  EXPECT_EQ(Scan({"/Y"}), 4) << Report();
  EXPECT_TRUE(HasLine("vol.arj/inner.zip/eicar.com\tinfected: EICAR-Test-File")) << Report();
  for (const char* volume : {"vol.arj", "vol.a01", "vol.a02", "vol.a03"}) {
    EXPECT_TRUE(HasLine(std::string(volume) + "\tarchive: ARJ")) << volume << "\n" << Report();
    EXPECT_FALSE(HasLine(std::string(volume) + "\tcorrupted.")) << volume << "\n" << Report();
  }
  EXPECT_TRUE(HasLine("gap\\gap.arj\tcorrupted.")) << Report();
  EXPECT_TRUE(HasLine("gap\\gap.a03\tcorrupted.")) << Report();
  EXPECT_TRUE(HasLine("set.zip/vol.arj\tcorrupted.")) << Report();
  EXPECT_TRUE(HasLine("sfx.exe\tarchive: ARJ")) << Report();
  EXPECT_TRUE(HasLine("sfx.exe/d/eicar.com\tinfected: EICAR-Test-File")) << Report();
  EXPECT_TRUE(HasLine("dos.exe/d/eicar.com\tinfected: EICAR-Test-File")) << Report();
}

class LhaRun : public ContainerRun {
 protected:
  std::vector<std::string> Tools() const override { return {"jlha", "lhasa", "zip"}; }
};

// LHA headers of levels 1 and 2 carry a CRC of their own, which catches a changed name that no sum
// covers; a file of a method this base does not decode makes an unknown format after the other files.
TEST_F(LhaRun, HeaderCrcAndOtherMethods) {
  Write("t/eicar.com", kEicar);
  Write("t/second.txt", "a second file\n");
  ASSERT_EQ(Sh("jlha a1 one.lzh eicar.com second.txt && jlha a2 two.lzh eicar.com second.txt &&"
               "jlha a0 other.lzh second.txt eicar.com && rm eicar.com second.txt"),
            0);
  for (const char* level : {"one", "two"}) {
    std::string archive = Read(std::string("t/") + level + ".lzh");
    const size_t name = archive.find("second.txt");
    ASSERT_NE(name, std::string::npos);
    archive[name] = 'S';
    Write(std::string("t/") + level + ".lzh", archive);
  }
  std::string other = Read("t/other.lzh");
  ASSERT_EQ(other.substr(2, 5), "-lh0-");
  other[5] = '3';  // -lh3-, a method of old LHA versions; the level-0 header's sum made to match
  other[1] = static_cast<char>(other[1] + 3);
  Write("t/other.lzh", other);
  EXPECT_EQ(Scan({"/Y"}), 4) << Report();
  for (const char* archive : {"one.lzh", "two.lzh"}) {
    EXPECT_TRUE(HasLine(std::string(archive) + "/eicar.com\tinfected: EICAR-Test-File")) << archive << "\n" << Report();
    EXPECT_TRUE(HasLine(std::string(archive) + "\tcorrupted.")) << archive << "\n" << Report();
  }
  EXPECT_TRUE(HasLine("other.lzh/eicar.com\tinfected: EICAR-Test-File")) << Report();
  EXPECT_TRUE(HasLine("other.lzh\tLHA: unknown format.")) << Report();
}

// -lh1- (LHarc's adaptive Huffman): jlha does not offer it, but Debian's jLHA library under it writes it;
// a small Java program, run from its source, drives the library. lhasa checks what it wrote.
TEST_F(LhaRun, LhOneWrittenByTheJlhaLibrary) {
  const std::string jar = "/usr/share/java/jlha.jar";
  if (!fs::exists(jar) || std::system("java --list-modules 2>/dev/null | grep -q jdk.compiler") != 0)
    GTEST_SKIP() << "no jLHA library or no Java compiler (scripts/bootstrap installs both)";
  Write("t/LhOne.java",
        "import java.nio.file.*;\n"
        "import jp.gr.java_conf.dangan.util.lha.*;\n"
        "public class LhOne {\n"
        "  public static void main(String[] a) throws Exception {\n"
        "    LhaOutputStream out = new LhaOutputStream(new java.io.FileOutputStream(a[0]));\n"
        "    for (int i = 1; i < a.length; ++i) {\n"
        "      byte[] data = Files.readAllBytes(Paths.get(a[i]));\n"
        "      LhaHeader h = new LhaHeader(a[i]);\n"
        "      h.setCompressMethod(\"-lh1-\");\n"
        "      h.setOriginalSize(data.length);\n"
        "      out.putNextEntry(h);\n"
        "      out.write(data);\n"
        "      out.closeEntry();\n"
        "    }\n"
        "    out.close();\n"
        "  }\n"
        "}\n");
  // Long enough for the counts to be halved and the tree rebuilt many times.
  std::string text;
  for (int i = 0; i < 40000; ++i) text += std::to_string(i * 7919 % 10007) + (i % 13 ? " " : "\n");
  Write("t/eicar.com", kEicar + text);
  Write("t/text.txt", text);
  ASSERT_EQ(Sh("java -cp " + jar + " LhOne.java lh1.lzh text.txt eicar.com && lhasa v lh1.lzh | grep -c -- -lh1- | grep -q 2 &&"
               "lhasa t lh1.lzh && zip -q lh1in.zip lh1.lzh && rm LhOne.java eicar.com text.txt"),
            0);
  const std::string base = Read("t/lh1.lzh");
  std::string flipped = base;
  for (size_t i = base.size() / 2; i + 10 < base.size(); i += 53) flipped[i] ^= 0x5A;
  Write("t/flipped.lzh", flipped);
  Write("t/cut.lzh", base.substr(0, base.size() * 3 / 4));
  const int code = Scan({"/Y"});
  EXPECT_TRUE(code == 4 || code == 8) << code << "\n" << Report();
  EXPECT_TRUE(HasLine("lh1.lzh/eicar.com\tinfected: EICAR-Test-File")) << Report();
  EXPECT_FALSE(HasLine("lh1.lzh\tcorrupted.")) << Report();
  EXPECT_TRUE(HasLine("lh1in.zip/lh1.lzh/eicar.com\tinfected: EICAR-Test-File")) << Report();
  for (const char* archive : {"flipped.lzh", "cut.lzh"}) {
    EXPECT_TRUE(HasLine(std::string(archive) + "\tarchive: LHA")) << archive << "\n" << Report();
    EXPECT_TRUE(HasLine(std::string(archive) + "\tcorrupted.")) << archive << "\n" << Report();
  }
  EXPECT_NE(Report().find("Scan process completed."), std::string::npos) << Report();
}

}  // namespace
