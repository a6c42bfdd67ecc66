// Decisions about detected objects. Every decision is "report only" for now: the infection sound,
// the virus counted, no prompt, cure, deletion, copy or diskette.
#include "scanner/actions.h"

#include "engine/scan_object.h"
#include "scanner/engine_event.h"
#include "scanner/statistics.h"

int OnAskAction(ScanObject* object) {
  if (object == nullptr) return 0;
  PlaySound(SOUND_INFECTION);
  // Counted whatever the action: the exit code tells "found and left" from "found and cured" by
  // comparing "Virus bodies" with "Disinfected" and "Deleted".
  CountKnownVirus(object->Virus_Name);
  CountStatistic(STAT_VIRUS_BODIES);
  return 0;
}

int OnCureImpossible(ScanObject*) { return 1; }

int CopyObject(const char*, const std::string&, int) { return 1; }

int AskForDisk(const char*) { return 0; }

void ResetActionAnswers() {}
