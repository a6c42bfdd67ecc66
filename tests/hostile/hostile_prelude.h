/* What the hostile test modules use beyond the shipped base API. */
#ifndef ZOR_HOSTILE_PRELUDE_H
#define ZOR_HOSTILE_PRELUDE_H
#include "../../basesrc/kernel/base_api.h"

int _NextVolume(void* engine);
int decode(void);

#endif
