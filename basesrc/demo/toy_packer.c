/* The unpacking procedure of the demo base's toy packer (tools/specimens/toy_packer.h has the layout):
   finds the stub at the start of a COM or at the CS:IP of the packer's MZ header, and writes the
   original program, run-length decoded and unmasked, into the current file. */
#include "../kernel/base_api.h"

#define STUB_SIZE 22u
#define MZ_HEADER 32u
#define MASK 0xA5u
#define KIND_COM 1
#define KIND_MZ 2
#define PIECE 4096u

/* Answers of a packer procedure. */
#define PACK_IMAGE 0
#define PACK_UNSUPPORTED 1
#define PACK_NOT_MINE 2
#define PACK_IO_ERROR 3

static const u8 packStub[13] = {0xB8, 0x00, 0x4C, 0xCD, 0x21, 'Z', 'O', 'R', 'P', 'A', 'C', 'K', '1'};

static int PackFlush(u8* out, u32* used);

static int PackReadAt(u32 offset, u8* buffer, u32 n) {
  if (offset > File_Length || n > File_Length - offset) return 0;
  if (_P_Seek(Area_Owner, (s32)offset, 0) != offset) return 0;
  return _P_Read(Area_Owner, buffer, (u16)n) == n;
}

/* Output bytes gathered into a piece and written when it is full. Returns: 1, or 0 when refused. */
static int PackFlush(u8* out, u32* used) {
  int ok = *used == 0 || _Write(Area_Owner, out, *used) == *used;
  *used = 0;
  return ok;
}

/* The packed bytes, read a piece at a time; tokens may straddle two pieces. */
typedef struct {
  u8 piece[PIECE];
  u32 left;  /* packed bytes not yet read from the file */
  u32 got, pos;
} PackInput;

/* Returns: 1 with the next unmasked byte, 0 when the packed bytes are used up or cannot be read. */
static int PackByte(PackInput* r, u8* b) {
  if (r->pos == r->got) {
    u32 want = r->left < PIECE ? r->left : PIECE;
    if (want == 0 || _P_Read(Area_Owner, r->piece, (u16)want) != want) return 0;
    r->left -= want;
    r->got = want;
    r->pos = 0;
  }
  *b = (u8)(r->piece[r->pos++] ^ MASK);
  return 1;
}

/* Appends one byte to the output piece, writing it when full. Returns: 0 when the engine refused it. */
static int PackPut(u8* out, u32* used, u8 b) {
  out[(*used)++] = b;
  return *used < PIECE || PackFlush(out, used);
}

int decode(void) {
  static PackInput input = {{0}, 0, 0, 0};
  u8 stub[STUB_SIZE], out[PIECE];
  u32 at = 0, i, length, size, made = 0, used = 0;
  u8 kind, t, b;
  if (!PackReadAt(0, stub, 2)) return PACK_NOT_MINE;
  if (stub[0] == 'M' && stub[1] == 'Z') at = MZ_HEADER;
  if (!PackReadAt(at, stub, STUB_SIZE)) return PACK_NOT_MINE;
  for (i = 0; i < sizeof packStub; ++i)
    if (stub[i] != packStub[i]) return PACK_NOT_MINE;
  kind = stub[13];
  length = ZorDword(stub + 14);
  size = ZorDword(stub + 18);
  if (kind != KIND_COM && kind != KIND_MZ) return PACK_UNSUPPORTED;
  if (P_N == 0) return 0;
  at += STUB_SIZE;
  if (size > File_Length - at) return PACK_NOT_MINE; /* cut short: nothing sound to unpack */
  input.left = size;
  input.got = input.pos = 0;
  while (made < length) {
    u32 n, k;
    if (!PackByte(&input, &t)) return PACK_IO_ERROR;
    if (t < 0x80) {
      for (n = (u32)t + 1, k = 0; k < n && made < length; ++k, ++made)
        if (!PackByte(&input, &b) || !PackPut(out, &used, b)) return PACK_IO_ERROR;
    } else {
      if (!PackByte(&input, &b)) return PACK_IO_ERROR;
      for (n = (u32)t - 0x80 + 2, k = 0; k < n && made < length; ++k, ++made)
        if (!PackPut(out, &used, b)) return PACK_IO_ERROR;
    }
  }
  return PackFlush(out, &used) ? PACK_IMAGE : PACK_IO_ERROR;
}
