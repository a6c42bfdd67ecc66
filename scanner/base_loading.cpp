// The hand-over to the loader of the antiviral bases.
//
// This is where the front end's set-file loader (find QEB.SET under BasePath or the program folder,
// prompt for a missing disk, check the set file's first line and signature, read QEB.VND, call the
// engine's LoadBases, print the outcome and the age warning) is called once it exists. Until then
// no base can be loaded, and the run behaves as it does when the bases are missing: no scan, exit
// code 1.
#include "scanner/base_loading.h"

int LoadBasesForRun(const std::string& basePath, const std::string& setFile) {
  (void)basePath;
  (void)setFile;
  return BASES_NOT_LOADED;
}
