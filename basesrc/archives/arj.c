/* ARJ archives: the main header, then one header per file, each followed by its data; a header of size
   0 ends the archive. Every header carries a CRC-32, so damage is told from data. Files stored (method
   0) or packed by methods 1-3 (static Huffman) and 4 (fastest) are entries; folders and volume labels
   are not; a garbled (password) file is reported as protected, another method as an unknown format. */
#include <string.h>

#include "lzh_decode.h"

#define ARJ_MAGIC 0x314A5241u /* state tag */
#define ARJ_HEADER_MAX 2600u
#define ARJ_GARBLED 0x01u
#define ARJ_BINARY 0
#define ARJ_TEXT 1

/* A count coded as ones that add widths from `first` up to `last` bits, then that many bits. */
static u32 LzhArjCount(LzhState* s, u32 first, u32 last) {
  u32 plus = 0, power = 1u << first, width;
  for (width = first; width < last; ++width) {
    if (!LzhBits(s, 1)) break;
    plus += power;
    power <<= 1;
  }
  return plus + (width ? LzhBits(s, width) : 0);
}

/* ARJ's method 4. */
static int LzhDecodeArjFastest(u32 packed, u32 size, u32* crc) {
  LzhWork* w = LzhOpen(packed, size);
  LzhState* s;
  u32 steps = 0;
  int damaged = 0;
  *crc = 0;
  if (!w) return ARC_REFUSED;
  s = &w->s;
  while (s->produced < size && !s->refused) {
    u32 c = LzhArjCount(s, 0, 7);
    if (s->overrun > 4) {
      damaged = 1;
      break;
    }
    if (c == 0) {
      LzhPut(s, (u8)LzhBits(s, 8));
    } else {
      u32 distance = LzhArjCount(s, 9, 13);
      LzhCopy(s, distance, c - 1 + 3);
    }
    if ((++steps & 0xFFFF) == 0 && _Rotate(Area_Owner, 1)) s->refused = 1;
  }
  return LzhClose(w, damaged, crc);
}

typedef struct {
  u32 magic;
  u32 next;  /* offset of the next header */
  u8 damaged;
  u8 pad[3];
} ArjState;

typedef struct {
  u8 h[ARJ_HEADER_MAX + 4];
  u32 size; /* of the basic header, 0 at the end */
  u32 data; /* offset of the data behind the header and its extended headers */
} ArjHeader;

/* The header at `at`. Returns: 1, 0 when it is not there or its CRC does not match. */
static int ArjReadHeader(u32 at, ArjHeader* a) {
  u8 head[4];
  u32 crc;
  if (!ArcReadAt(at, head, 4) || head[0] != 0x60 || head[1] != 0xEA) return 0;
  a->size = ZorWord(head + 2);
  a->data = at + 4;
  if (a->size == 0) return 1;
  if (a->size > ARJ_HEADER_MAX || a->size < 30 || !ArcReadAt(at + 4, a->h, a->size + 4)) return 0;
  crc = crc32(crc32(0L, Z_NULL, 0), a->h, a->size);
  if (crc != ZorDword(a->h + a->size) || a->h[0] > a->size) return 0;
  a->data = at + 4 + a->size + 4;
  /* Extended headers: a length, its bytes and their CRC, up to a length of 0. */
  for (;;) {
    u8 ext[2];
    u32 n;
    if (!ArcReadAt(a->data, ext, 2)) return 0;
    n = ZorWord(ext);
    a->data += 2;
    if (n == 0) return 1;
    if (a->data + n + 4 < a->data) return 0;
    a->data += n + 4;
  }
}

static int ArjNext(ArjState* s) {
  ArjHeader* a = (ArjHeader*)New(sizeof(ArjHeader));
  int answer = ARC_DONE;
  if (!a) return ARC_IO_ERROR;
  for (;;) {
    u32 packed, size, crc, n, first;
    u8 method, type;
    int moved;
    if (!ArjReadHeader(s->next, a)) {
      s->damaged = 1;
      break;
    }
    if (a->size == 0) break;
    first = a->h[0];
    method = a->h[5];
    type = a->h[6];
    packed = ZorDword(a->h + 12);
    size = ZorDword(a->h + 16);
    crc = ZorDword(a->h + 20);
    if (a->data + packed < a->data) {
      s->damaged = 1;
      break;
    }
    s->next = a->data + packed;
    if (type != ARJ_BINARY && type != ARJ_TEXT) continue;
    for (n = 0; first + n < a->size && a->h[first + n]; ++n) {
    }
    ArcSetName((const char*)a->h + first, n);
    if (!_CheckExt(Area_Owner)) continue;
    if (a->h[4] & ARJ_GARBLED) {
      RFlags |= ARC_RF_PASSWORD;
      answer = ARC_ENTRY;
      break;
    }
    if (_P_Seek(Area_Owner, (s32)a->data, 0) != a->data) {
      s->damaged = 1;
      break;
    }
    if (method == 0) {
      u32 got;
      u8* piece = (u8*)New(ARC_PIECE);
      if (!piece) {
        answer = ARC_IO_ERROR;
        break;
      }
      moved = ArcCopyStored(size < packed ? size : packed, piece, &got);
      Delete(piece);
      if (moved == ARC_MOVED && (got != crc || size != packed)) moved = ARC_DAMAGED;
    } else if (method <= 4) {
      u32 got;
      moved = method == 4 ? LzhDecodeArjFastest(packed, size, &got) : LzhDecodeHuffman(packed, size, LZH_NPMAX, 5, &got);
      if (moved == ARC_MOVED && got != crc) moved = ARC_DAMAGED;
    } else {
      answer = ARC_UNSUPPORTED;
      break;
    }
    if (moved == ARC_REFUSED) break;
    if (moved == ARC_DAMAGED) s->damaged = 1;
    answer = ARC_ENTRY;
    break;
  }
  Delete(a);
  return answer;
}

int decode(void) {
  ArjState s;
  int answer;
  if (P_N == 0) {
    ArjHeader* a = (ArjHeader*)New(sizeof(ArjHeader));
    int own;
    if (!a) return ARC_DONE;
    own = ArjReadHeader(_P_Seek(Area_Owner, 0, 1), a) && a->size != 0 && a->h[6] == 2; /* the main header */
    Delete(a);
    return own ? 0 : ARC_DONE;
  }
  if (!ArcLoadState(&s, sizeof s, ARJ_MAGIC)) {
    ArjHeader* a = (ArjHeader*)New(sizeof(ArjHeader));
    if (!a) return ARC_IO_ERROR;
    memset(&s, 0, sizeof s);
    s.magic = ARJ_MAGIC;
    s.next = _P_Seek(Area_Owner, 0, 1);
    if (!ArjReadHeader(s.next, a) || a->size == 0) {
      Delete(a);
      return ARC_DONE;
    }
    s.next = a->data; /* past the main header */
    Delete(a);
  }
  answer = ArjNext(&s);
  if (answer == ARC_ENTRY) return ArcSaveState(&s, sizeof s) ? ARC_ENTRY : ARC_IO_ERROR;
  if (s.damaged) RFlags |= ARC_RF_CORRUPTED;
  return answer;
}
