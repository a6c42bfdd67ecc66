// The catalogue and its tool: the English export reads back to the built-in texts, every call site
// passes the catalogue's text with its name, the shipped German translation is complete and keeps
// every conversion, and zorloc refuses what a message file or a library cannot hold.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "settings/localised_text.h"
#include "settings/message_catalogue.h"
#include "tools/localisation/catalogue_file.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

std::map<std::string, const CatalogueEntry*> ByName() {
  size_t count = 0;
  const CatalogueEntry* entries = MessageCatalogue(&count);
  std::map<std::string, const CatalogueEntry*> names;
  for (size_t i = 0; i < count; ++i) names[entries[i].name] = &entries[i];
  return names;
}

// The character a C escape letter stands for (the ones the sources use).
char Unescaped(char letter) {
  switch (letter) {
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return letter;
  }
}

TEST(MessageCatalogue, NamesAndNumbersAreUnique) {
  size_t count = 0;
  const CatalogueEntry* entries = MessageCatalogue(&count);
  ASSERT_GT(count, 100u);
  std::set<std::string> names;
  std::set<std::pair<int, unsigned>> numbers;  // one number a program
  for (size_t i = 0; i < count; ++i) {
    EXPECT_TRUE(names.insert(entries[i].name).second) << entries[i].name;
    const int program = entries[i].kind == MESSAGE_SCANNER ? 0 : 1;
    EXPECT_TRUE(numbers.insert({program, entries[i].number}).second) << entries[i].name;
  }
}

TEST(MessageCatalogue, EnglishExportReadsBackToTheBuiltInTexts) {
  std::vector<CatalogueLine> lines;
  ASSERT_EQ(ReadCatalogue(ExportEnglishCatalogue(), &lines), "");
  size_t count = 0;
  const CatalogueEntry* entries = MessageCatalogue(&count);
  ASSERT_EQ(lines.size(), count);
  for (size_t i = 0; i < count; ++i) {
    EXPECT_EQ(lines[i].number, entries[i].number);
    std::vector<uint32_t> characters;
    ASSERT_EQ(DecodeText(lines[i].text, &characters), "") << entries[i].name;
    EXPECT_EQ(std::string(characters.begin(), characters.end()), entries[i].text) << entries[i].name;
  }
}

// A call that names a message passes the catalogue's built-in text (or one of the variants the
// catalogue lists), so the English catalogue a translator gets is what the programs show. The
// scanner names messages kMsg...; the shell's ShellText (FileMenu, ...) and ShellMenuText (cmLoadProfile,
// ...) are kMsgShellFileMenu and kMsgMenuLoadProfile.
TEST(MessageCatalogue, CallSitesPassTheCatalogueText) {
  const auto names = ByName();
  std::multimap<std::string, std::string> variants;
#define ZOR_VARIANT(name, text) variants.emplace(#name, text);
  ZOR_SHELL_TEXT_VARIANTS(ZOR_VARIANT)
#undef ZOR_VARIANT
  const std::string literals = R"re(\s*((?:"(?:[^"\\]|\\.)*"\s*)+))re";
  const struct {
    std::regex use;
    const char* prefix;  // of the catalogue name, before the name in the call
  } forms[] = {
      {std::regex(R"re((kMsg\w+)\s*,)re" + literals), ""},
      {std::regex(R"re((?:ShellText|addPage)\((?:shellmsg::)?(\w+)\s*,)re" + literals), "kMsgShell"},
      {std::regex(R"re(ShellMenuText\(cm(\w+)\s*,)re" + literals), "kMsgMenu"},
  };
  const std::regex literal(R"re("((?:[^"\\]|\\.)*)")re");
  int checked = 0;
  for (const char* folder : {"scanner", "shell"}) {
    const fs::path dir = fs::path(ZOR_SOURCE_DIR) / folder;
    if (!fs::exists(dir)) continue;
    for (const auto& file : fs::directory_iterator(dir)) {
      const std::string source = ReadAll(file.path());
      for (const auto& form : forms) {
        for (std::sregex_iterator m(source.begin(), source.end(), form.use), end; m != end; ++m) {
          std::string text;
          const std::string pieces = (*m)[2];
          for (std::sregex_iterator l(pieces.begin(), pieces.end(), literal); l != end; ++l) {
            const std::string piece = (*l)[1];
            for (size_t i = 0; i < piece.size(); ++i) text += piece[i] == '\\' ? Unescaped(piece[++i]) : piece[i];
          }
          const std::string name = form.prefix + (*m)[1].str();
          const auto found = names.find(name);
          if (found == names.end()) {
            ADD_FAILURE() << name << " is not in the catalogue (" << file.path() << ")";
            continue;
          }
          bool known = text == found->second->text;
          for (auto v = variants.equal_range(name); v.first != v.second; ++v.first) known = known || text == v.first->second;
          EXPECT_TRUE(known) << name << " in " << file.path() << ": \"" << text << "\" is not \"" << found->second->text << "\"";
          ++checked;
        }
      }
    }
  }
  EXPECT_GT(checked, 100);
}

// Calls name their messages: a message number written as a number in a program's sources is one
// the catalogue (and so every translator) would not see.
TEST(MessageCatalogue, NoCallPassesARawMessageNumber) {
  std::set<unsigned> numbers;
  size_t count = 0;
  const CatalogueEntry* entries = MessageCatalogue(&count);
  for (size_t i = 0; i < count; ++i) numbers.insert(entries[i].number);
  const std::regex raw(R"re((?:LocText|MenuText)\(\s*(?:0x[0-9A-Fa-f]+|[0-9]+)\s*,|\b0x(9[0-4][0-9A-Fa-f]{2})\b)re");
  for (const char* folder : {"scanner", "shell"}) {
    const fs::path dir = fs::path(ZOR_SOURCE_DIR) / folder;
    if (!fs::exists(dir)) continue;
    for (const auto& file : fs::directory_iterator(dir)) {
      const std::string source = ReadAll(file.path());
      for (std::sregex_iterator m(source.begin(), source.end(), raw), end; m != end; ++m) {
        if ((*m)[1].matched && !numbers.count(std::stoul((*m)[1].str(), nullptr, 16))) continue;
        ADD_FAILURE() << file.path() << ": " << m->str();
      }
    }
  }
}

// Every message has its German text, and each keeps the built-in text's conversions: a text that
// did not would never be shown.
TEST(GermanTranslation, IsCompleteAndKeepsEveryConversion) {
  std::vector<CatalogueLine> lines;
  ASSERT_EQ(ReadCatalogue(ReadAll(fs::path(ZOR_SOURCE_DIR) / "translations" / "german.txt"), &lines), "");
  std::map<uint32_t, std::string> german;
  for (const CatalogueLine& line : lines) german[line.number] = line.text;
  size_t count = 0;
  const CatalogueEntry* entries = MessageCatalogue(&count);
  for (size_t i = 0; i < count; ++i) {
    const auto found = german.find(entries[i].number);
    if (found == german.end()) {
      ADD_FAILURE() << entries[i].name << " has no German text";
      continue;
    }
    std::vector<uint32_t> characters;
    ASSERT_EQ(DecodeText(found->second, &characters), "");
    EXPECT_TRUE(SameConversions(found->second.c_str(), entries[i].text)) << entries[i].name << ": " << found->second;
    std::string codePage;
    EXPECT_EQ(MessageFileText(found->second, &codePage), "") << entries[i].name;
  }
  EXPECT_EQ(german.size(), count) << "texts without a message of the catalogue";
}

TEST(Zorloc, RefusesWhatTheFormatsCannotHold) {
  const fs::path dir = fs::temp_directory_path() / ("zorloc_test_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const struct {
    const char* catalogue;
    const char* command;
    bool ok;
  } cases[] = {
      {"1\tPr\xC3\xBC" "fung\n", "dlk", true},
      {"1\tPr\xC3\xBC" "fung\n", "rc", true},
      {"1\t\xE2\x82\xAC 5\n", "dlk", false},        // the euro sign is not in code page 850
      {"1\t\xE2\x95\x90\n", "rc", false},           // a box line is, but not in a library's 0..255
      {"1\tSave & quit\n", "rc", false},            // "&" marks a hot letter in a library
      {"1\ta\\qb\n", "dlk", false},                 // an unknown escape
      {"1\tone\n1\tagain\n", "dlk", false},         // a number given twice
      {"70000\ttoo large\n", "dlk", false},
      {"1\t\xC3\n", "dlk", false},                  // not UTF-8
  };
  int n = 0;
  for (const auto& c : cases) {
    const fs::path in = dir / ("c" + std::to_string(n) + ".txt"), out = dir / ("c" + std::to_string(n++) + ".out");
    std::ofstream(in, std::ios::binary) << c.catalogue;
    const std::string command = std::string(ZORLOC_PATH) + " " + c.command + " " + in.string() + " " + out.string() +
                                " 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()) == 0, c.ok) << c.catalogue << " " << c.command;
  }
  fs::remove_all(dir);
}

}  // namespace
