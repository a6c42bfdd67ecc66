// The hand-over from the start-up to the loader of the localised messages.
#pragma once

// Loads path as the message file, or else as a resource library. Returns 1 when one of the two
// loaded, 0 when neither could (the built-in texts stay in force).
int LoadLocalisationFile(const char* path);
// Frees the loaded messages; LocText answers with the built-in texts afterwards.
void FreeLocalisation();
