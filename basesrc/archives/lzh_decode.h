/* The decoders shared by ARJ and LHA: the static-Huffman LZ77 of ARJ's methods 1-3 and LHA's -lh5-,
   -lh6- and -lh7- (blocks of a code-length code, a literal/length code and a distance code, all
   canonical). Input comes from the P file's position, at most `packed` bytes; exactly `size` bytes go
   into the entry. Every table is checked before it is used, so damaged data end the entry as damaged
   and never run past a buffer. */
#ifndef ZOR_LZH_DECODE_H
#define ZOR_LZH_DECODE_H

#include <string.h>

#include "archive_base.h"

#define LZH_WINDOW 65536u /* the largest window of these methods (-lh7-); ring index masked */
#define LZH_NC 510u       /* literals, then lengths 3..256 */
#define LZH_NT 19u
#define LZH_NPMAX 17u
#define LZH_MAXLEN 16u

typedef struct {
  /* input */
  u8* in;
  u32 inFill, inAt, left; /* bytes in the buffer, the next one, bytes of the P file still to take */
  u32 bits, count;        /* bit buffer, left-aligned, and how many of its bits are valid */
  u32 overrun;            /* bytes made up past the packed data */
  /* output */
  u8* window;
  u32 pos, flushed, produced, size;
  u32 crc;   /* CRC-32 of what was written */
  u32 crc16; /* and its CRC-16 (the ARC polynomial, as LHA keeps it) */
  int refused;
} LzhState;

/* A canonical Huffman code: codes per length and the symbols in code order. single >= 0: one symbol,
   no bits. */
typedef struct {
  u16 countOf[LZH_MAXLEN + 1];
  u16 symbol[LZH_NC];
  int single;
} LzhCode;

static void LzhRefill(LzhState* s) {
  while (s->count <= 24) {
    u32 byte = 0;
    if (s->inAt == s->inFill) {
      s->inFill = ArcReadPiece(s->in, &s->left);
      s->inAt = 0;
    }
    if (s->inAt < s->inFill) byte = s->in[s->inAt++];
    else ++s->overrun;
    s->bits |= byte << (24 - s->count);
    s->count += 8;
  }
}

static u32 LzhPeek(LzhState* s, u32 n) {
  if (s->count < n) LzhRefill(s);
  return n ? s->bits >> (32 - n) : 0;
}

static void LzhSkip(LzhState* s, u32 n) {
  if (s->count < n) LzhRefill(s);
  s->bits <<= n;
  s->count -= n;
}

static u32 LzhBits(LzhState* s, u32 n) {
  u32 v = LzhPeek(s, n);
  LzhSkip(s, n);
  return v;
}

/* Builds the code from lengths. Returns: 1, 0 when the lengths ask for more codes than there are. */
static int LzhBuild(LzhCode* c, const u8* length, u32 n) {
  u16 offs[LZH_MAXLEN + 2];
  u32 i, left = 1;
  memset(c->countOf, 0, sizeof c->countOf);
  c->single = -1;
  for (i = 0; i < n; ++i) c->countOf[length[i]]++;
  for (i = 1; i <= LZH_MAXLEN; ++i) {
    left <<= 1;
    if (c->countOf[i] > left) return 0;
    left -= c->countOf[i];
  }
  offs[1] = 0;
  for (i = 1; i <= LZH_MAXLEN; ++i) offs[i + 1] = (u16)(offs[i] + c->countOf[i]);
  for (i = 0; i < n; ++i)
    if (length[i]) c->symbol[offs[length[i]]++] = (u16)i;
  return 1;
}

/* One symbol. Returns: it, or -1 when the bits are no code. */
static int LzhSymbol(LzhState* s, const LzhCode* c) {
  u32 code = 0, first = 0, index = 0, len;
  u32 peek;
  if (c->single >= 0) return c->single;
  peek = LzhPeek(s, LZH_MAXLEN);
  for (len = 1; len <= LZH_MAXLEN; ++len) {
    u32 count = c->countOf[len];
    code |= (peek >> (LZH_MAXLEN - len)) & 1u;
    if (code - first < count) {
      LzhSkip(s, len);
      return c->symbol[index + (code - first)];
    }
    index += count;
    first += count;
    first <<= 1;
    code <<= 1;
  }
  return -1;
}

/* The lengths of the code-length code or of the distance code. Returns: 1, 0 when they are damaged. */
static int LzhReadPtLengths(LzhState* s, LzhCode* c, u32 nn, u32 nbit, int special) {
  u8 length[LZH_NT];
  u32 n = LzhBits(s, nbit), i = 0;
  if (n == 0) {
    u32 v = LzhBits(s, nbit);
    if (v >= nn) return 0;
    memset(c->countOf, 0, sizeof c->countOf);
    c->single = (int)v;
    return 1;
  }
  if (n > nn) return 0;
  while (i < n) {
    u32 v = LzhBits(s, 3);
    if (v == 7)
      while (LzhBits(s, 1)) {
        if (++v > LZH_MAXLEN) return 0;
      }
    length[i++] = (u8)v;
    if ((int)i == special) {
      u32 zeros = LzhBits(s, 2);
      while (zeros-- && i < nn) length[i++] = 0;
    }
  }
  while (i < nn) length[i++] = 0;
  return LzhBuild(c, length, nn);
}

/* The lengths of the literal/length code, coded with the code-length code. */
static int LzhReadCLengths(LzhState* s, LzhCode* c, const LzhCode* t) {
  u8 length[LZH_NC];
  u32 n = LzhBits(s, 9), i = 0;
  if (n == 0) {
    u32 v = LzhBits(s, 9);
    if (v >= LZH_NC) return 0;
    memset(c->countOf, 0, sizeof c->countOf);
    c->single = (int)v;
    return 1;
  }
  if (n > LZH_NC) return 0;
  while (i < n) {
    int v = LzhSymbol(s, t);
    if (v < 0) return 0;
    if (v <= 2) {
      u32 zeros = v == 0 ? 1 : v == 1 ? LzhBits(s, 4) + 3 : LzhBits(s, 9) + 20;
      if (zeros > n - i) return 0;
      while (zeros--) length[i++] = 0;
    } else {
      length[i++] = (u8)(v - 2);
    }
  }
  while (i < LZH_NC) length[i++] = 0;
  return LzhBuild(c, length, LZH_NC);
}

/* The CRC the caller checks: CRC-32 (ARJ) or CRC-16 (LHA). */
static int lzhCrc16Wanted = 0;

/* Writes n bytes of the window from `from` and takes their CRC. */
static void LzhEmit(LzhState* s, u32 from, u32 n) {
  if (lzhCrc16Wanted) s->crc16 = ArcCrc16(s->crc16, s->window + from, n);
  else s->crc = crc32(s->crc, s->window + from, n);
  if (!ArcWrite(s->window + from, n)) s->refused = 1;
}

/* Writes what the window holds since the last flush. */
static void LzhFlush(LzhState* s) {
  u32 end = s->pos;
  if (s->refused) return;
  if (end < s->flushed) {
    LzhEmit(s, s->flushed, LZH_WINDOW - s->flushed);
    s->flushed = 0;
  }
  if (!s->refused && end > s->flushed) LzhEmit(s, s->flushed, end - s->flushed);
  s->flushed = end;
}

static void LzhPut(LzhState* s, u8 c) {
  s->window[s->pos] = c;
  s->pos = (s->pos + 1) & (LZH_WINDOW - 1);
  ++s->produced;
  if ((s->pos & (ARC_PIECE - 1)) == 0) LzhFlush(s);
}

static void LzhCopy(LzhState* s, u32 distance, u32 length) {
  u32 from = (s->pos - distance - 1) & (LZH_WINDOW - 1);
  while (length-- && s->produced < s->size && !s->refused) {
    LzhPut(s, s->window[from]);
    from = (from + 1) & (LZH_WINDOW - 1);
  }
}

/* The work buffers: the input piece, the window and the three codes. Returns: the block, 0 without memory. */
typedef struct {
  LzhState s;
  LzhCode t, c, p;
} LzhWork;

static LzhWork* LzhOpen(u32 packed, u32 size) {
  LzhWork* w = (LzhWork*)New(sizeof(LzhWork) + ARC_PIECE + LZH_WINDOW);
  if (!w) return 0;
  memset(w, 0, sizeof *w);
  w->s.in = (u8*)(w + 1);
  w->s.window = w->s.in + ARC_PIECE;
  memset(w->s.window, 0, LZH_WINDOW);
  w->s.left = packed;
  w->s.size = size;
  w->s.crc = crc32(0L, Z_NULL, 0);
  return w;
}

/* The result of a decoder: ARC_MOVED, ARC_DAMAGED or ARC_REFUSED; *crc the CRC of the output. */
static int LzhClose(LzhWork* w, int damaged, u32* crc) {
  int result;
  LzhFlush(&w->s);
  *crc = lzhCrc16Wanted ? w->s.crc16 : w->s.crc;
  if (w->s.overrun > 4) damaged = 1; /* the codes needed more than the packed data */
  result = w->s.refused ? ARC_REFUSED : damaged ? ARC_DAMAGED : ARC_MOVED;
  Delete(w);
  return result;
}

/* Static-Huffman LZ77. np/pbit: the distance code's size and the width of its count (ARJ 17/5, -lh5-
   14/4, -lh6- 16/5, -lh7- 17/5). */
static int LzhDecodeHuffman(u32 packed, u32 size, u32 np, u32 pbit, u32* crc) {
  LzhWork* w = LzhOpen(packed, size);
  LzhState* s;
  u32 block = 0, steps = 0;
  int damaged = 0;
  *crc = 0;
  if (!w) return ARC_REFUSED;
  s = &w->s;
  while (s->produced < size && !s->refused) {
    int c;
    if (block == 0) {
      block = LzhBits(s, 16);
      if (block == 0 || s->overrun > 4 || !LzhReadPtLengths(s, &w->t, LZH_NT, 5, 3) || !LzhReadCLengths(s, &w->c, &w->t) ||
          !LzhReadPtLengths(s, &w->p, np, pbit, -1)) {
        damaged = 1;
        break;
      }
    }
    --block;
    c = LzhSymbol(s, &w->c);
    if (c < 0 || s->overrun > 4) {
      damaged = 1;
      break;
    }
    if (c < 256) {
      LzhPut(s, (u8)c);
    } else {
      int p = LzhSymbol(s, &w->p);
      u32 distance;
      if (p < 0) {
        damaged = 1;
        break;
      }
      distance = p == 0 ? 0 : (1u << (p - 1)) + LzhBits(s, (u32)p - 1);
      LzhCopy(s, distance, (u32)c - 253);
    }
    if ((++steps & 0xFFFF) == 0 && _Rotate(Area_Owner, 1)) s->refused = 1;
  }
  return LzhClose(w, damaged, crc);
}

#endif
