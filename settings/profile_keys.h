// The key tables of both profile layouts: section names, keys in reading and writing order, the
// value form of each key and the field it fills. Shared by the profile reader and writer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "settings/settings.h"

enum class KeyForm : uint8_t {
  YesNo,             // flag byte
  FlagBit,           // one bit of a 32-bit mask (ShowMask, MessageMask)
  Digit,             // digit 0-3 into a byte
  ActionDigit,       // digit 0-3 into the low nibble of ActionByte (InfectedAction)
  DisinfImpossible,  // digit 0-3 into IfDisinfImpossible; written from the high nibble of ActionByte
  Number,            // 32-bit number
  String,            // owned string
};

// One key of a section. field returns the address the key fills; copy selects the ActionWith block
// (0 infected, 1 suspicious, 2 corrupted) for the keys that live in one.
struct ProfileKey {
  const char* key;       // as read (key matching ignores case)
  const char* written;   // as written, with "=" (null: read only)
  KeyForm form;
  uint32_t mask;         // FlagBit only
  void* (*field)(Settings& s, ScanLocation& loc, int copy);
  bool allCopies;        // old layout: the value goes to all three ActionWith blocks
  bool locationKey;      // the key belongs to a ScanLocation
};

struct ProfileSection {
  const char* name;      // header name with its closing bracket ("Object]")
  const ProfileKey* keys;
  size_t count;
  int copy;              // ActionWith block of the section, 0 when none
};

// Current layout: [Object] 0, [Options] 1, [Report] 2, [ActionWithInfected] 3,
// [ActionWithSuspicion] 4, [ActionWithCorrupted] 5, [TempFiles] 6, [Customize] 7.
extern const ProfileSection kCurrentLayout[8];
// Old layout: [Location] 0, [Objects] 1, [Actions] 2, [Options] 3, [Customize] 4, [Monitor] 5.
extern const ProfileSection kOldLayout[6];
// Written only: Color under [Monitor].
extern const ProfileKey kMonitorColor;

ActionWith& CopyBlock(Settings& s, int copy);
