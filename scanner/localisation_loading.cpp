// The hand-over to the loader of the localised messages: the scanner loads as the scanner (a
// library's "&" is dropped, its menus are not needed).
#include "scanner/localisation_loading.h"

#include "settings/localised_text.h"

int LoadLocalisationFile(const char* path) { return LoadMessages(path, ProgramKind::Scanner); }

void FreeLocalisation() { FreeMessages(); }
