/* ARC archives: one header per file (a 0x1A mark, the method, a 13-byte name, sizes, date and a
   CRC-16 of the original data), each followed by its data, up to a header of method 0. Files stored
   (methods 1 and 2), packed (3: runs of a byte), squeezed (4: runs, then Huffman), crunched (8: runs,
   then LZW of 9 to 12 bits that starts its table anew when it stops paying) and squashed (9: LZW of 9
   to 13 bits without runs) are entries, checked against their CRC. Any other method (the old crunches
   5-7, PAK's 10 and 11, ARC 6's information and folder headers) is passed over and the archive is
   reported as an unknown format when its last entry has been handed out. A garbled (password) file
   carries no mark in ARC, so it shows as damaged data. */
#include <string.h>

#include "archive_base.h"

#define ARC_MAGIC 0x31435241u /* state tag */
#define ARC_MARK 0x1Au
#define ARC_HEADER 29u       /* the header of methods 2 and up */
#define ARC_HEADER_OLD 25u   /* method 1 has no original size */
#define ARC_NAME 13u

#define ARC_DLE 0x90u /* the run mark of methods 3, 4 and 8 */
#define ARC_SQ_VALUES 257u /* 256 bytes and the end mark */
#define ARC_SQ_END 256
#define ARC_LZW_FIRST 257u /* the first free code; 256 clears the table */
#define ARC_LZW_CLEAR 256u
#define ARC_LZW_MAX_BITS 13u
#define ARC_LZW_CODES (1u << ARC_LZW_MAX_BITS)
#define ARC_CRUNCH_BITS 12u

typedef struct {
  u32 magic;
  u32 next;     /* offset of the next header */
  u8 damaged;   /* something did not add up: reported at the end */
  u8 unknown;   /* a method this base does not decode was passed over */
  u8 pad[2];
} ArcState;

typedef struct {
  u8 method;
  char name[ARC_NAME + 1];
  u32 packed, size, data;
  u32 crc;
} ArcHeader;

/* Input from the P file, output through the run decoder into the entry, and the CRC on the way. */
typedef struct {
  u8* in;
  u32 inFill, inAt, left; /* bytes in the buffer, the next one, packed bytes still in the P file */
  u8* out;
  u32 outFill;
  u32 produced, size; /* bytes written, and the original size that must not be passed */
  u32 crc;
  u32 steps;
  int refused, overflow;
  u8 inRun, last; /* the run decoder: a mark seen, the byte a run repeats */
} ArcStream;

/* A method that this base decodes. */
static int ArcKnownMethod(u8 m) { return m == 1 || m == 2 || m == 3 || m == 4 || m == 8 || m == 9; }

/* Methods of ARC and its descendants that this base names but does not decode. */
static int ArcOtherMethod(u8 m) { return (m >= 5 && m <= 7) || m == 10 || m == 11 || (m >= 20 && m <= 31); }

/* The header at `at`. Returns: 1 for a file, 0 at the end mark, -1 when it is damaged or not there. */
static int ArcReadHeader(u32 at, ArcHeader* h) {
  u8 b[ARC_HEADER];
  u32 n, length;
  memset(h, 0, sizeof *h);
  if (!ArcReadAt(at, b, 2) || b[0] != ARC_MARK) return -1;
  h->method = b[1];
  if (h->method == 0) return 0;
  length = h->method == 1 ? ARC_HEADER_OLD : ARC_HEADER;
  if (!ArcReadAt(at, b, length)) return -1;
  for (n = 0; n < ARC_NAME && b[2 + n]; ++n)
    if (b[2 + n] < 0x20 || b[2 + n] == 0x7F) return -1;
  if (n == 0 || n == ARC_NAME) return -1;
  memcpy(h->name, b + 2, n);
  h->packed = ZorDword(b + 15);
  h->crc = ZorWord(b + 23);
  h->size = h->method == 1 ? h->packed : ZorDword(b + 25);
  h->data = at + length;
  if (h->data + h->packed < h->data) return -1;
  return 1;
}

static void ArcFlush(ArcStream* s) {
  if (s->outFill && !s->refused) {
    s->crc = ArcCrc16(s->crc, s->out, s->outFill);
    if (!ArcWrite(s->out, s->outFill)) s->refused = 1;
  }
  s->outFill = 0;
}

/* One byte of the original data. */
static void ArcPutRaw(ArcStream* s, u8 c) {
  if (s->produced >= s->size) {
    s->overflow = 1; /* more than the header promised: damaged */
    return;
  }
  s->out[s->outFill++] = c;
  ++s->produced;
  if (s->outFill == ARC_PIECE) ArcFlush(s);
}

/* One byte through the run decoder: a mark and a count n repeat the byte before n times in all, a
   mark and 0 stand for the mark itself. */
static void ArcPut(ArcStream* s, u8 c, int runs) {
  if (!runs) {
    ArcPutRaw(s, c);
  } else if (s->inRun) {
    s->inRun = 0;
    if (c == 0) {
      ArcPutRaw(s, ARC_DLE);
    } else {
      while (--c && !s->overflow && !s->refused) ArcPutRaw(s, s->last);
    }
  } else if (c == ARC_DLE) {
    s->inRun = 1;
  } else {
    ArcPutRaw(s, s->last = c);
  }
}

/* The next packed byte. Returns: it, or -1 at the end of the entry's data. */
static int ArcGet(ArcStream* s) {
  if (s->inAt == s->inFill) {
    s->inFill = ArcReadPiece(s->in, &s->left);
    s->inAt = 0;
    if (s->inFill == 0) return -1;
  }
  return s->in[s->inAt++];
}

/* Whether the decoder must stop: output refused, too much of it, or the engine wants it to end. */
static int ArcMustStop(ArcStream* s) {
  if (s->refused || s->overflow) return 1;
  if ((++s->steps & 0x3FFF) == 0 && _Rotate(Area_Owner, 1)) s->refused = 1;
  return s->refused;
}

/* Stored (1, 2) and packed (3) data. Returns: 1 when the data ended where they should. */
static int ArcCopy(ArcStream* s, int runs) {
  int c;
  while ((c = ArcGet(s)) >= 0) {
    ArcPut(s, (u8)c, runs);
    if (ArcMustStop(s)) return 0;
  }
  return 1;
}

/* Squeezed data (4): a tree of up to 256 nodes, each child a node or a leaf -(value + 1), walked by
   the bits of each byte from the lowest up; the end mark or the end of the data ends them (arc does not
   always write the mark in full). Returns: 1 when the tree was sound. */
static int ArcUnsqueeze(ArcStream* s) {
  s16 child[ARC_SQ_VALUES][2];
  u32 nodes, i;
  int lo, hi, node = 0;
  lo = ArcGet(s);
  hi = ArcGet(s);
  if (lo < 0 || hi < 0) return 0;
  nodes = (u32)lo | ((u32)hi << 8);
  if (nodes >= ARC_SQ_VALUES) return 0;
  child[0][0] = child[0][1] = (s16)(-(ARC_SQ_END + 1));
  for (i = 0; i < nodes * 2; ++i) {
    int a = ArcGet(s), b = ArcGet(s);
    s16 v;
    if (a < 0 || b < 0) return 0;
    v = (s16)(a | (b << 8));
    if (v >= 0 ? (u32)v >= nodes : -(s32)v - 1 > ARC_SQ_END) return 0;
    child[i / 2][i % 2] = v;
  }
  if (nodes == 0) nodes = 1;
  for (;;) {
    int c = ArcGet(s), bit;
    if (c < 0) return 1; /* the size and the CRC tell whether anything is missing */
    for (bit = 0; bit < 8; ++bit, c >>= 1) {
      node = child[node][c & 1];
      if (node < 0) {
        int value = -(node + 1);
        if (value == ARC_SQ_END) return 1;
        ArcPut(s, (u8)value, 1);
        node = 0;
      }
    }
    if (ArcMustStop(s)) return 0;
  }
}

/* The LZW of methods 8 and 9: codes packed from the lowest bit up, read in groups of as many bytes as
   the code has bits; a group is left where the code width changes or the table is cleared. */
typedef struct {
  u16 prefix[ARC_LZW_CODES];
  u8 suffix[ARC_LZW_CODES];
  u8 stack[ARC_LZW_CODES];
  u8 group[ARC_LZW_MAX_BITS + 3]; /* and room for the bytes a code's last read looks past */
  u32 offset, bits; /* bit position in the group, and the bits it holds */
  u32 width, maxBits, maxCode, codes, next;
  int clear;
} ArcLzw;

/* The next code. Returns: it, or -1 at the end of the data. */
static int ArcLzwCode(ArcStream* s, ArcLzw* z) {
  u32 code, at;
  if (z->clear || z->offset >= z->bits || z->next > z->maxCode) {
    u32 got;
    if (z->next > z->maxCode) {
      ++z->width;
      z->maxCode = z->width == z->maxBits ? z->codes : (1u << z->width) - 1;
    }
    if (z->clear) {
      z->width = 9;
      z->maxCode = (1u << 9) - 1;
      z->clear = 0;
    }
    for (got = 0; got < z->width; ++got) {
      int c = ArcGet(s);
      if (c < 0) break;
      z->group[got] = (u8)c;
    }
    if (got == 0) return -1;
    z->offset = 0;
    z->bits = got * 8;
    if (z->bits < z->width) return -1; /* a part of a code: the data end here */
    z->bits -= z->width - 1;
  }
  at = z->offset >> 3;
  code = (u32)z->group[at] | ((u32)z->group[at + 1] << 8) | ((u32)z->group[at + 2] << 16);
  code = (code >> (z->offset & 7)) & ((1u << z->width) - 1);
  z->offset += z->width;
  return (int)code;
}

/* Crunched (8, with runs and a leading width byte) and squashed (9) data. Returns: 1 when every code was
   sound. */
static int ArcUnLzw(ArcStream* s, int squashed) {
  ArcLzw* z = (ArcLzw*)New(sizeof(ArcLzw));
  u32 slot, old, finchar, i;
  int code, sound = 0, runs = !squashed;
  if (!z) {
    s->refused = 1;
    return 0;
  }
  memset(z, 0, sizeof *z);
  z->maxBits = squashed ? ARC_LZW_MAX_BITS : ARC_CRUNCH_BITS;
  if (!squashed && ArcGet(s) != (int)ARC_CRUNCH_BITS) goto done;
  z->codes = 1u << z->maxBits;
  z->width = 9;
  z->maxCode = (1u << 9) - 1;
  for (i = 0; i < 256; ++i) z->suffix[i] = (u8)i;
  slot = ARC_LZW_FIRST;
  z->next = slot;
  code = ArcLzwCode(s, z);
  if (code < 0) {
    sound = 1; /* no data at all */
    goto done;
  }
  if (code >= 256) goto done;
  old = finchar = (u32)code;
  ArcPut(s, (u8)finchar, runs);
  for (;;) {
    u32 in, top = 0, c;
    code = ArcLzwCode(s, z);
    if (code < 0) break;
    if ((u32)code == ARC_LZW_CLEAR) {
      memset(z->prefix, 0, 256 * sizeof z->prefix[0]);
      z->clear = 1;
      slot = ARC_LZW_FIRST - 1;
      z->next = slot;
      code = ArcLzwCode(s, z);
      if (code < 0) break;
    }
    in = c = (u32)code;
    if (c > slot) goto done; /* a code not yet made */
    if (c == slot) {
      z->stack[top++] = (u8)finchar;
      c = old;
    }
    while (c >= 256) {
      if (top >= ARC_LZW_CODES - 1) goto done; /* a chain that loops */
      z->stack[top++] = z->suffix[c];
      c = z->prefix[c];
    }
    z->stack[top++] = (u8)(finchar = z->suffix[c]);
    while (top) ArcPut(s, z->stack[--top], runs);
    if (slot < z->codes) {
      z->prefix[slot] = (u16)old;
      z->suffix[slot] = (u8)finchar;
      ++slot;
    }
    z->next = slot;
    old = in;
    if (ArcMustStop(s)) goto done;
  }
  sound = 1;
done:
  Delete(z);
  return sound;
}

/* The entry's data into the current file. Returns: ARC_MOVED, ARC_DAMAGED or ARC_REFUSED. */
static int ArcMove(const ArcHeader* h) {
  ArcStream s;
  int sound;
  memset(&s, 0, sizeof s);
  s.in = (u8*)New(2 * ARC_PIECE);
  if (!s.in) return ARC_REFUSED;
  s.out = s.in + ARC_PIECE;
  s.left = h->packed;
  s.size = h->size;
  switch (h->method) {
    case 1:
    case 2: sound = ArcCopy(&s, 0); break;
    case 3: sound = ArcCopy(&s, 1); break;
    case 4: sound = ArcUnsqueeze(&s); break;
    default: sound = ArcUnLzw(&s, h->method == 9); break;
  }
  ArcFlush(&s);
  Delete(s.in);
  if (s.refused) return ARC_REFUSED;
  return sound && !s.overflow && s.produced == h->size && s.crc == h->crc ? ARC_MOVED : ARC_DAMAGED;
}

static int ArcNext(ArcState* s) {
  ArcHeader h;
  for (;;) {
    int read = ArcReadHeader(s->next, &h), moved;
    if (read <= 0) {
      if (read < 0) s->damaged = 1;
      return ARC_DONE;
    }
    s->next = h.data + h.packed;
    if (!ArcKnownMethod(h.method)) {
      if (!ArcOtherMethod(h.method)) {
        s->damaged = 1; /* no method of any ARC: the chain of headers is broken */
        return ARC_DONE;
      }
      s->unknown = 1;
      continue;
    }
    ArcSetName(h.name, (u32)strlen(h.name));
    if (!_CheckExt(Area_Owner)) continue;
    if (_P_Seek(Area_Owner, (s32)h.data, 0) != h.data) {
      s->damaged = 1;
      return ARC_DONE;
    }
    moved = ArcMove(&h);
    if (moved == ARC_REFUSED) return ARC_DONE;
    if (moved == ARC_DAMAGED) s->damaged = 1;
    return ARC_ENTRY;
  }
}

/* Whether an ARC archive starts at `at`: a sound first header of a method of ARC, and behind its data
   the next header's mark (unless the file is cut there). */
static int ArcOwn(u32 at) {
  ArcHeader h;
  u8 mark;
  if (ArcReadHeader(at, &h) != 1 || !(ArcKnownMethod(h.method) || ArcOtherMethod(h.method))) return 0;
  if (h.data + h.packed >= File_Length) return 1; /* the last entry, or an archive cut short */
  return ArcReadAt(h.data + h.packed, &mark, 1) && mark == ARC_MARK;
}

int decode(void) {
  ArcState s;
  int answer;
  if (P_N == 0) return ArcOwn(_P_Seek(Area_Owner, 0, 1)) ? 0 : ARC_DONE;
  if (!ArcLoadState(&s, sizeof s, ARC_MAGIC)) {
    memset(&s, 0, sizeof s);
    s.magic = ARC_MAGIC;
    s.next = _P_Seek(Area_Owner, 0, 1);
  }
  answer = ArcNext(&s);
  if (answer == ARC_ENTRY) return ArcSaveState(&s, sizeof s) ? ARC_ENTRY : ARC_IO_ERROR;
  if (s.damaged) RFlags |= ARC_RF_CORRUPTED;
  return s.unknown ? ARC_UNSUPPORTED : answer;
}
