// Message lookup by number. Until a localisation file is loaded every lookup answers the built-in text.
#include "settings/localised_text.h"

const char* LocText(unsigned number, const char* defaultText) {
  (void)number;  // no message table is loaded yet
  return defaultText;
}
