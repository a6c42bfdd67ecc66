// zorloc: the localisation tool of the package.
//   zorloc export FILE            writes the programs' English catalogue
//   zorloc dlk CATALOGUE FILE     writes a ".dlk" message file (texts in code page 850)
//   zorloc rc CATALOGUE FILE      writes the resource script of a resource-only library
// Exit status 0, or 1 with a message on standard error.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "settings/message_file.h"
#include "tools/localisation/catalogue_file.h"

namespace {

bool ReadFile(const std::string& path, std::string* content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  *content = all.str();
  return true;
}

bool WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  return static_cast<bool>(out.flush());
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "zorloc: %s\n", what.c_str());
  return 1;
}

int Usage() {
  std::fprintf(stderr, "usage: zorloc export FILE | zorloc dlk CATALOGUE FILE | zorloc rc CATALOGUE FILE\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  if (command == "export") {
    if (argc != 3) return Usage();
    return WriteFile(argv[2], ExportEnglishCatalogue()) ? 0 : Fail(std::string("cannot write ") + argv[2]);
  }
  if (argc != 4 || (command != "dlk" && command != "rc")) return Usage();
  std::string content;
  if (!ReadFile(argv[2], &content)) return Fail(std::string("cannot read ") + argv[2]);
  std::vector<CatalogueLine> lines;
  std::string error = ReadCatalogue(content, &lines);
  if (!error.empty()) return Fail(std::string(argv[2]) + ", " + error);
  std::string output;
  if (command == "dlk") {
    std::vector<MessageRecord> records;
    for (const CatalogueLine& line : lines) {
      MessageRecord record{line.number, std::string()};
      error = MessageFileText(line.text, &record.text);
      if (!error.empty()) return Fail(std::string(argv[2]) + ", line " + std::to_string(line.line) + ": " + error);
      records.push_back(record);
    }
    output = WriteMessageFile(records);
  } else {
    error = ResourceScript(lines, &output);
    if (!error.empty()) return Fail(std::string(argv[2]) + ", " + error);
  }
  return WriteFile(argv[3], output) ? 0 : Fail(std::string("cannot write ") + argv[3]);
}
