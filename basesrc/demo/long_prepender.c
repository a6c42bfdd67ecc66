/* Cure procedure of Demo.Prepender.Long: the body keeps its own length at +40. The procedure checks
   that the length is the one the record's parameters remove and then hands the cure to the kernel's
   standard method (answer 4); a body that says otherwise is a variant the record does not know, and
   removing the wrong number of bytes would damage the program, so the cure fails. */
#include "../kernel/base_api.h"
#include "../kernel/entry_model.h"

#define LONG_BODY 256u
#define LENGTH_AT 40u

int cure(void) {
  if (File_Length <= LONG_BODY || ZorWord(Header + LENGTH_AT) != LONG_BODY) return ZOR_CURE_FAILED;
  return ZOR_CURE_USE_STANDARD;
}
