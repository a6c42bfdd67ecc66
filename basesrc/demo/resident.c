/* Cure procedure of Demo.Resident (a memory record located by this procedure): puts back the interrupt
   vectors the resident program took over, from the copies it keeps in its body, and, when it lowered the
   memory size in the BIOS data area to hide at the top of memory, the size it found there. The program's
   hooks and its switch are made harmless by the family's other memory records.

   Body layout (docs/entry_model.md): the marker at +0, the saved INT 13h and INT 21h vectors at +20h and
   +24h, the memory size it found (in KB; 0 when it did not lower it) at +28h, its INT 21h hook at +40h
   and its INT 13h hook at +60h. Answers 1 when anything was put back, else 0. */
#include "../kernel/base_api.h"

#define SAVED_13 0x20u
#define SAVED_21 0x24u
#define SAVED_SIZE 0x28u
#define HOOK_21 0x40u
#define HOOK_13 0x60u
#define VECTOR_13 (0x13u * 4)
#define VECTOR_21 (0x21u * 4)
#define BDA_SEGMENT 0x40u
#define BDA_MEMORY_SIZE 0x13u

/* The first 16 bytes of the marker, "ZORDEMO RESIDENT", as four little-endian words. */
static const u32 zor_resident_marker[4] = {0x44524F5Au, 0x204F4D45u, 0x49534552u, 0x544E4544u};

static int zor_resident_body_at(u16 segment) {
  unsigned i;
  for (i = 0; i < 4; ++i)
    if (Peek(segment, (u16)(i * 4)) != zor_resident_marker[i]) return 0;
  return 1;
}

/* Puts one vector back when it leads to the body's hook. Returns: the body's segment, or 0. */
static u16 zor_resident_restore(u16 vector, u16 hook, u16 saved) {
  u32 now = Peek(0, vector);
  u16 segment = (u16)(now >> 16);
  u32 original;
  if ((u16)now != hook || !zor_resident_body_at(segment)) return 0;
  original = Peek(segment, saved);
  if (original == 0) return 0;
  Poke(0, vector, original, 4);
  return segment;
}

int cure(void) {
  u16 body21 = zor_resident_restore(VECTOR_21, HOOK_21, SAVED_21);
  u16 body13 = zor_resident_restore(VECTOR_13, HOOK_13, SAVED_13);
  u16 body = body21 ? body21 : body13;
  u16 size;
  if (!body) return 0;
  size = (u16)Peek(body, SAVED_SIZE);
  if (size != 0 && (u16)Peek(BDA_SEGMENT, BDA_MEMORY_SIZE) < size) Poke(BDA_SEGMENT, BDA_MEMORY_SIZE, size, 2);
  return 1;
}
