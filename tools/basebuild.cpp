// basebuild: turns a base definition and its compiled modules into an unsigned .qbc.
//   basebuild DEFINITION -o OUTPUT [-I DIR]...
// Module object paths are tried relative to the definition's folder, then to each -I folder.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/base_definition.h"
#include "tools/base_writer.h"
#include "tools/host_files.h"

using namespace zorbase;

namespace {

// Runs the build as a chain: read the definition, parse it, load the module objects, build the
// base in memory, save it. Each step fills what the next one needs, and the first failure sets the
// shared error text and ends the chain. FolderOf gives the part before the last slash, so
// "defs/demo.def" yields "defs" and a bare name yields ".".
std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool LoadModules(BaseDefinition& def, const std::string& defPath, const std::vector<std::string>& dirs,
                 std::string& error) {
  for (ModuleDef& m : def.modules) {
    // Such a module keeps the inline bytes it got from the definition.
    if (m.objectPath.empty()) continue;
    std::vector<std::string> tries;
    if (!m.objectPath.empty() && m.objectPath[0] == '/') tries.push_back(m.objectPath);
    else {
      tries.push_back(FolderOf(defPath) + "/" + m.objectPath);
      for (const std::string& d : dirs) tries.push_back(d + "/" + m.objectPath);
    }
    bool found = false;
    // The first readable candidate wins, so the definition's folder goes before the -I folders,
    // and those keep their command-line order.
    for (const std::string& t : tries) {
      std::string ignored;
      if (ReadHostFile(t, m.bytes, ignored)) {
        found = true;
        break;
      }
    }
    if (!found) {
      error = defPath + ":" + std::to_string(m.line) + ": module object \"" + m.objectPath + "\" not found";
      return false;
    }
  }
  return true;
}

int Usage() {
  std::fprintf(stderr, "usage: basebuild DEFINITION -o OUTPUT [-I DIR]...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string defPath, outPath;
  std::vector<std::string> dirs;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An -o without a value falls through to the usage error, and a repeated -o replaces the
    // earlier path.
    if (a == "-o" && i + 1 < argc) outPath = argv[++i];
    else if (a == "-I" && i + 1 < argc) dirs.push_back(argv[++i]);
    else if (defPath.empty() && a[0] != '-') defPath = a;
    else return Usage();
  }
  if (defPath.empty() || outPath.empty()) return Usage();

  std::vector<uint8_t> text, base;
  std::string error;
  BaseDefinition def;
  // The output is touched only by the last step, so an earlier failure leaves an existing file as
  // it was.
  bool ok = ReadHostFile(defPath, text, error) &&
            ParseBaseDefinition(std::string(text.begin(), text.end()), defPath, def, error) &&
            LoadModules(def, defPath, dirs, error) && WriteBase(def, defPath, base, error) &&
            WriteHostFile(outPath, base, error);
  if (!ok) {
    std::fprintf(stderr, "basebuild: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
