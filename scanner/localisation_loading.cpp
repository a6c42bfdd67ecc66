// The hand-over to the loader of the localised messages.
//
// This is where the message-file reader (a ".dlk" file) and the resource-library reader are called
// once they exist: the message file first, then the library. Until then nothing can be loaded and
// the caller reports the file as unusable and goes on with the built-in texts.
#include "scanner/localisation_loading.h"

int LoadLocalisationFile(const char* path) {
  (void)path;
  return 0;
}

void FreeLocalisation() {}
