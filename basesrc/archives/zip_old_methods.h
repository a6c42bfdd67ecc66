/* The decoders of PKZIP 1.x's own methods: shrink (LZW of 9 to 13 bits whose table is cleared of its
   leaves rather than all at once) and implode (a 4 or 8 KB sliding dictionary whose literals, lengths
   and distances are coded by two or three Shannon-Fano trees stored in front of the data). Input comes
   from the P file's position, at most `packed` bytes, read the lowest bit of each byte first; at most
   `size` bytes go into the entry, and the caller checks their CRC-32. Every code is checked before it
   is followed, so damaged data end the entry as damaged and never run past a table or a buffer. */
#ifndef ZOR_ZIP_OLD_METHODS_H
#define ZOR_ZIP_OLD_METHODS_H

#include <string.h>

#include "archive_base.h"

#define OLD_WINDOW 65536u /* the output ring: larger than either dictionary, flushed half a ring at a time */

typedef struct {
  /* input */
  u8* in;
  u32 inFill, inAt, left; /* bytes in the buffer, the next one, bytes of the P file still to take */
  u32 bits, count;        /* bit buffer, the next bit lowest, and how many of its bits are valid */
  u32 overrun;            /* bytes the codes needed past the packed data */
  /* output */
  u8* window;
  u32 pos, flushed, produced, size;
  u32 crc;
  int refused;
  u32 steps; /* work done, to let the engine's guard know the procedure is alive */
} OldStream;

/* Takes bits until at least n (at most 25) are in the buffer; past the packed data they are zeros and
   counted as an overrun. */
static void OldNeed(OldStream* s, u32 n) {
  while (s->count < n) {
    u32 byte = 0;
    if (s->inAt == s->inFill) {
      s->inFill = ArcReadPiece(s->in, &s->left);
      s->inAt = 0;
    }
    if (s->inAt < s->inFill) byte = s->in[s->inAt++];
    else ++s->overrun;
    s->bits |= byte << s->count;
    s->count += 8;
  }
}

static u32 OldBits(OldStream* s, u32 n) {
  u32 v;
  OldNeed(s, n);
  v = s->bits & ((1u << n) - 1u);
  s->bits >>= n;
  s->count -= n;
  return v;
}

static void OldEmit(OldStream* s, u32 from, u32 n) {
  s->crc = crc32(s->crc, s->window + from, n);
  if (!ArcWrite(s->window + from, n)) s->refused = 1;
}

/* Writes what the ring holds since the last flush. */
static void OldFlush(OldStream* s) {
  if (s->refused) return;
  if (s->pos < s->flushed) {
    OldEmit(s, s->flushed, OLD_WINDOW - s->flushed);
    s->flushed = 0;
  }
  if (!s->refused && s->pos > s->flushed) OldEmit(s, s->flushed, s->pos - s->flushed);
  s->flushed = s->pos;
}

/* One byte of output; none past the stated size. Returns: 0 when it did not fit. */
static int OldPut(OldStream* s, u8 c) {
  if (s->produced >= s->size) return 0;
  s->window[s->pos] = c;
  s->pos = (s->pos + 1) & (OLD_WINDOW - 1);
  ++s->produced;
  if ((s->pos & (ARC_PIECE - 1)) == 0) {
    OldFlush(s);
    if (_Rotate(Area_Owner, 1)) s->refused = 1;
  }
  return 1;
}

/* Copies length bytes from distance bytes back (1 = the last byte). Bytes before the start of the entry
   are zeros. Returns: 0 when the copy ran past the stated size. */
static int OldCopy(OldStream* s, u32 distance, u32 length) {
  while (length--) {
    u8 c = distance <= s->produced ? s->window[(s->pos - distance) & (OLD_WINDOW - 1)] : 0;
    if (!OldPut(s, c)) return 0;
  }
  return 1;
}

/* The stream over the entry's data, with its input piece and ring after it, or 0 without memory. */
static OldStream* OldOpen(u32 extra, u32 packed, u32 size) {
  OldStream* s = (OldStream*)New(sizeof(OldStream) + ARC_PIECE + OLD_WINDOW + extra);
  if (!s) return 0;
  memset(s, 0, sizeof *s);
  s->in = (u8*)(s + 1);
  s->window = s->in + ARC_PIECE;
  memset(s->window, 0, OLD_WINDOW);
  s->left = packed;
  s->size = size;
  s->crc = crc32(0L, Z_NULL, 0);
  return s;
}

/* Returns: ARC_MOVED, ARC_DAMAGED or ARC_REFUSED; *crc the CRC-32 of what was written. */
static int OldClose(OldStream* s, int damaged, u32* crc) {
  int result;
  OldFlush(s);
  *crc = s->crc;
  if (s->overrun || s->produced != s->size) damaged = 1;
  result = s->refused ? ARC_REFUSED : damaged ? ARC_DAMAGED : ARC_MOVED;
  Delete(s);
  return result;
}

/* ---- shrink -------------------------------------------------------------------------------------- */

#define SHRINK_CODES 8192u
#define SHRINK_FIRST 257u   /* the first code the table hands out; 256 leads a control sequence */
#define SHRINK_FREE 0xFFFFu /* prefix of a code the table does not hold */

typedef struct {
  u16 prefix[SHRINK_CODES];
  u8 suffix[SHRINK_CODES];
  u8 parent[SHRINK_CODES]; /* scratch of the partial clearing: the code is some code's prefix */
  u8 stack[SHRINK_CODES];  /* a string, spelled backwards from its last byte */
} ShrinkTable;

/* The lowest free code from `from` on, SHRINK_CODES when the table is full. */
static u32 ShrinkNextFree(const ShrinkTable* t, u32 from) {
  while (from < SHRINK_CODES && t->prefix[from] != SHRINK_FREE) ++from;
  return from;
}

/* Frees every code that is no other code's prefix (the leaves of the tree). */
static void ShrinkClearLeaves(ShrinkTable* t) {
  u32 c;
  memset(t->parent, 0, sizeof t->parent);
  for (c = SHRINK_FIRST; c < SHRINK_CODES; ++c)
    if (t->prefix[c] != SHRINK_FREE) t->parent[t->prefix[c]] = 1;
  for (c = SHRINK_FIRST; c < SHRINK_CODES; ++c)
    if (t->prefix[c] != SHRINK_FREE && !t->parent[c]) t->prefix[c] = SHRINK_FREE;
}

/* Spells the code's string into the end of the stack. Returns: its length, 0 when the chain meets a free
   code or goes round in a loop. */
static u32 ShrinkSpell(ShrinkTable* t, u32 code) {
  u32 n = 0;
  while (code >= 256) {
    if (code == 256 || t->prefix[code] == SHRINK_FREE || n == SHRINK_CODES - 1) return 0;
    t->stack[SHRINK_CODES - 1 - n++] = t->suffix[code];
    code = t->prefix[code];
  }
  t->stack[SHRINK_CODES - 1 - n++] = (u8)code;
  return n;
}

static int ZipUnshrink(u32 packed, u32 size, u32* crc) {
  OldStream* s = OldOpen(sizeof(ShrinkTable), packed, size);
  ShrinkTable* t;
  u32 width = 9, next = SHRINK_FIRST, prev = SHRINK_FREE, prevLength = 0, c;
  int damaged = 0;
  *crc = 0;
  if (!s) return ARC_REFUSED;
  t = (ShrinkTable*)(s->window + OLD_WINDOW);
  for (c = 0; c < SHRINK_CODES; ++c) t->prefix[c] = SHRINK_FREE;
  while (s->produced < size && !s->refused) {
    u32 code = OldBits(s, width), length, first, k;
    if (s->overrun) {
      damaged = 1;
      break;
    }
    if (code == 256) {
      u32 control = OldBits(s, width);
      if (control == 1 && width < 13) {
        ++width;
      } else if (control == 2) {
        ShrinkClearLeaves(t);
        next = ShrinkNextFree(t, SHRINK_FIRST);
      } else {
        damaged = 1;
        break;
      }
      continue;
    }
    if (code < 256 || t->prefix[code] != SHRINK_FREE) {
      length = ShrinkSpell(t, code);
      if (!length) {
        damaged = 1;
        break;
      }
      first = t->stack[SHRINK_CODES - length];
      for (k = SHRINK_CODES - length; k < SHRINK_CODES; ++k)
        if (!OldPut(s, t->stack[k])) damaged = 1;
    } else if (code == next && prev != SHRINK_FREE && prevLength < SHRINK_CODES) {
      /* The code being defined right now: the last string and its own first byte, taken from the output,
         which still holds it (the prefix may have been cleared since it was written). */
      first = s->window[(s->pos - prevLength) & (OLD_WINDOW - 1)];
      length = prevLength + 1;
      if (!OldCopy(s, prevLength, prevLength) || !OldPut(s, (u8)first)) damaged = 1;
    } else {
      damaged = 1;
      break;
    }
    if (damaged) break;
    if (prev != SHRINK_FREE && next < SHRINK_CODES) {
      t->prefix[next] = (u16)prev;
      t->suffix[next] = (u8)first;
      next = ShrinkNextFree(t, next + 1);
    }
    prev = code;
    prevLength = length;
    if ((++s->steps & 0xFFFF) == 0 && _Rotate(Area_Owner, 1)) s->refused = 1;
  }
  return OldClose(s, damaged, crc);
}

/* ---- implode ------------------------------------------------------------------------------------- */

#define SF_MAXLEN 16u

/* A Shannon-Fano tree as codes of each length: the codes of one length are consecutive, from first[L],
   and stand for symbol[start[L]] onwards. */
typedef struct {
  u16 first[SF_MAXLEN + 1], count[SF_MAXLEN + 1], start[SF_MAXLEN + 1];
  u8 symbol[256];
} SfTree;

/* Reads a stored tree of n (256 or 64) symbols and builds its codes: the lengths sorted (equal ones kept
   in their order), codes counted up from 0 for the last of the longest, each step the weight of the code
   before it. Returns: 1, 0 when the description is damaged or the lengths over-fill the code space. */
static int SfRead(OldStream* s, SfTree* tree, u32 n) {
  u8 length[256], order[256];
  u32 bytes = OldBits(s, 8) + 1, got = 0, i, L, at = 0, code = 0, increment = 0, last = 0;
  while (bytes--) {
    u32 b = OldBits(s, 8), run = (b >> 4) + 1;
    if (got + run > n) return 0;
    while (run--) length[got++] = (u8)((b & 15) + 1);
  }
  if (got != n || s->overrun) return 0;
  for (L = 1; L <= SF_MAXLEN; ++L)
    for (i = 0; i < n; ++i)
      if (length[i] == L) order[at++] = (u8)i;
  memset(tree->count, 0, sizeof tree->count);
  /* From the end of the sorted list: longest lengths get the lowest codes. */
  for (i = n, at = 0; i-- > 0; ++at) {
    u32 sym = order[i];
    L = length[sym];
    code += increment;
    if (L != last) {
      last = L;
      increment = 1u << (16 - L);
    }
    if (code > 0xFFFFu) return 0;
    if (tree->count[L] == 0) {
      tree->first[L] = (u16)(code >> (16 - L));
      tree->start[L] = (u16)at;
    }
    ++tree->count[L];
    tree->symbol[at] = (u8)sym;
  }
  return 1;
}

/* One symbol, its code's first bit the highest. Returns: it, or -1 when the bits are no code. */
static int SfSymbol(OldStream* s, const SfTree* tree) {
  u32 code = 0, L;
  for (L = 1; L <= SF_MAXLEN; ++L) {
    code = (code << 1) | OldBits(s, 1);
    if (tree->count[L] && code - tree->first[L] < tree->count[L]) return tree->symbol[tree->start[L] + code - tree->first[L]];
  }
  return -1;
}

#define IMPLODE_BIG_DICTIONARY 0x0002u /* general purpose bit: 8 KB instead of 4 KB */
#define IMPLODE_LITERAL_TREE 0x0004u   /* three trees: literals are coded too */

static int ZipExplode(u32 packed, u32 size, u32 flags, u32* crc) {
  typedef struct {
    SfTree literal, length, distance;
  } Trees;
  OldStream* s = OldOpen(sizeof(Trees), packed, size);
  Trees* t;
  u32 lowBits = (flags & IMPLODE_BIG_DICTIONARY) ? 7 : 6;
  int literals = (flags & IMPLODE_LITERAL_TREE) != 0, damaged = 0;
  u32 minimum = literals ? 3 : 2;
  *crc = 0;
  if (!s) return ARC_REFUSED;
  t = (Trees*)(s->window + OLD_WINDOW);
  if (size && ((literals && !SfRead(s, &t->literal, 256)) || !SfRead(s, &t->length, 64) || !SfRead(s, &t->distance, 64)))
    damaged = 1;
  while (!damaged && s->produced < size && !s->refused) {
    if (OldBits(s, 1)) {
      int c = literals ? SfSymbol(s, &t->literal) : (int)OldBits(s, 8);
      if (c < 0) damaged = 1;
      else OldPut(s, (u8)c);
    } else {
      u32 low = OldBits(s, lowBits);
      int high = SfSymbol(s, &t->distance), length = high < 0 ? -1 : SfSymbol(s, &t->length);
      if (length < 0) {
        damaged = 1;
      } else {
        if (length == 63) length += (int)OldBits(s, 8);
        if (!OldCopy(s, (((u32)high << lowBits) | low) + 1, (u32)length + minimum)) damaged = 1;
      }
    }
    if (s->overrun) damaged = 1;
    if ((++s->steps & 0xFFFF) == 0 && _Rotate(Area_Owner, 1)) s->refused = 1;
  }
  return OldClose(s, damaged, crc);
}

#endif
