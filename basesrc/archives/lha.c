/* LHA/LZH archives: one header per file (levels 0, 1 and 2), each followed by its data, up to a zero
   byte. Names come from the header (level 0) or its extended headers (file and folder name). Files
   stored (-lh0-, -lz4-) or packed by -lh1- (adaptive Huffman, below), -lh5-, -lh6- and -lh7- (static
   Huffman, lzh_decode.h) are entries, checked against their CRC-16;
   headers that carry a CRC-16 of their own (extended header 0, written at levels 1 and 2) are checked
   by it; folders (-lhd-) are not. A file of another method is passed over and makes the archive an unknown
   format once the other entries are out. */
#include <string.h>

#include "lzh_decode.h"

#define LHA_MAGIC 0x3148414Cu /* state tag */
#define LHA_BASE 26u          /* bytes every header level has */
#define LHA_EXT_MAX 64u       /* extended headers followed per file */

typedef struct {
  u32 magic;
  u32 next; /* offset of the next header */
  u8 damaged;
  u8 unknown; /* a file of a method this base does not decode was passed over */
  u8 pad[2];
} LhaState;

typedef struct {
  char method[6];
  u32 packed, size, data, next;
  u32 crc;
  char name[512];
  u32 nameLength;
  char folder[256];
  u32 folderLength;
  u32 headerCrcAt; /* file offset of the header's own CRC-16 (extended header 0), 0 without */
  u32 headerCrc;
} LhaHeader;

static int LhaMethodLooksRight(const u8* m) { return m[0] == '-' && m[1] == 'l' && m[4] == '-'; }

/* The extended headers from `at`, the first `size` bytes long: names into h. Returns: the bytes they
   take, or -1 when they are damaged. */
static s32 LhaExtensions(u32 at, u32 size, LhaHeader* h) {
  u8 ext[260];
  u32 taken = 0, count = 0;
  while (size) {
    u32 keep = size > sizeof ext ? sizeof ext : size, n;
    if (size < 3 || ++count > LHA_EXT_MAX || !ArcReadAt(at + taken, ext, size < sizeof ext ? size : sizeof ext)) return -1;
    n = size - 3; /* the type byte before, the next size after */
    if (n > keep - 1) n = keep - 1;
    if (ext[0] == 0x00 && size >= 5) {
      h->headerCrcAt = at + taken + 1;
      h->headerCrc = ZorWord(ext + 1);
    } else if (ext[0] == 0x01) {
      memcpy(h->name, ext + 1, n);
      h->nameLength = n;
    } else if (ext[0] == 0x02) {
      u32 i;
      if (n > sizeof h->folder - 1) n = sizeof h->folder - 1;
      for (i = 0; i < n; ++i) h->folder[i] = ext[1 + i] == 0xFF ? '/' : (char)ext[1 + i];
      h->folderLength = n;
    }
    taken += size;
    if (size <= sizeof ext) {
      size = ZorWord(ext + size - 2);
    } else {
      u8 next[2];
      if (!ArcReadAt(at + taken - 2, next, 2)) return -1;
      size = ZorWord(next);
    }
  }
  return (s32)taken;
}

/* Whether the header from `at` to its data matches its own CRC-16 (taken with the CRC's place zero). */
static int LhaHeaderCrcMatches(u32 at, const LhaHeader* h) {
  u8 piece[512];
  u32 crc = 0, from = at;
  while (from < h->data) {
    u32 n = h->data - from, i;
    if (n > sizeof piece) n = sizeof piece;
    if (!ArcReadAt(from, piece, n)) return 0;
    for (i = 0; i < 2; ++i)
      if (h->headerCrcAt + i >= from && h->headerCrcAt + i < from + n) piece[h->headerCrcAt + i - from] = 0;
    crc = ArcCrc16(crc, piece, n);
    from += n;
  }
  return crc == h->headerCrc;
}

/* The header at `at`. Returns: 1 for a file, 0 at the end of the archive, -1 when it is damaged. */
static int LhaReadHeader(u32 at, LhaHeader* h) {
  u8 b[LHA_BASE + 256];
  u32 have = File_Length > at ? File_Length - at : 0, level, n;
  memset(h, 0, sizeof *h);
  if (have == 0) return 0;
  if (!ArcReadAt(at, b, 1)) return -1;
  if (b[0] == 0) return 0;
  if (have > sizeof b) have = sizeof b;
  if (have < LHA_BASE || !ArcReadAt(at, b, have) || !LhaMethodLooksRight(b + 2)) return -1;
  memcpy(h->method, b + 2, 5);
  h->packed = ZorDword(b + 7);
  h->size = ZorDword(b + 11);
  level = b[20];
  if (level == 0 || level == 1) {
    u32 hsize = b[0], sum = 0, i;
    s32 taken = 0;
    if (hsize + 2 > have || hsize < 22) return -1;
    for (i = 2; i < hsize + 2; ++i) sum += b[i];
    if ((sum & 0xFF) != b[1]) return -1;
    n = b[21];
    if (22 + n + 2 > hsize + 2) return -1;
    memcpy(h->name, b + 22, n);
    h->nameLength = n;
    h->crc = ZorWord(b + 22 + n);
    h->data = at + hsize + 2;
    if (level == 1) {
      taken = LhaExtensions(h->data, ZorWord(b + hsize), h);
      if (taken < 0 || (u32)taken > h->packed) return -1;
      h->data += (u32)taken;
      h->packed -= (u32)taken; /* the size counted the extended headers */
    }
  } else if (level == 2) {
    u32 total = ZorWord(b);
    s32 taken;
    if (total < LHA_BASE) return -1;
    h->crc = ZorWord(b + 21);
    taken = LhaExtensions(at + LHA_BASE, ZorWord(b + 24), h);
    if (taken < 0 || LHA_BASE + (u32)taken > total) return -1;
    h->data = at + total;
  } else {
    return -1;
  }
  if (h->data + h->packed < h->data) return -1;
  /* Levels 1 and 2 may carry a CRC of the whole header, which the sums of level 1 do not cover. */
  if (h->headerCrcAt && !LhaHeaderCrcMatches(at, h)) return -1;
  h->next = h->data + h->packed;
  return 1;
}

/* A stored file: copied, its CRC-16 taken on the way. */
static int LhaCopyStored(u32 n, u32* crc) {
  u8* piece = (u8*)New(ARC_PIECE);
  u32 c = 0;
  int result = ARC_MOVED;
  if (!piece) return ARC_REFUSED;
  while (n) {
    u16 part = (u16)(n > ARC_PIECE ? ARC_PIECE : n);
    u32 got = _P_Read(Area_Owner, piece, part);
    c = ArcCrc16(c, piece, got);
    if (!ArcWrite(piece, got)) {
      result = ARC_REFUSED;
      break;
    }
    if (got != part) {
      result = ARC_DAMAGED;
      break;
    }
    n -= part;
  }
  Delete(piece);
  *crc = c;
  return result;
}

/* -lh1-: LZSS over a 4 KB window with an adaptive Huffman code of 314 symbols (256 bytes, then match
   lengths 3..60) whose tree is rebuilt as counts grow, and a fixed code for the upper 6 bits of a
   distance (3 to 8 bits long) followed by its lower 6 bits. */
#define LZH1_CHARS 314u
#define LZH1_NODES (2u * LZH1_CHARS - 1u) /* the leaves, then the inner nodes; the root last */
#define LZH1_ROOT (LZH1_NODES - 1u)
#define LZH1_MAX_FREQ 0x8000u

typedef struct {
  u16 freq[LZH1_NODES + 1];
  u16 son[LZH1_NODES];             /* an inner node's first child (the second follows it); a leaf: its symbol + nodes */
  u16 parent[LZH1_NODES + LZH1_CHARS]; /* by node, and by symbol + nodes for the leaves */
} Lzh1Tree;

static void Lzh1Start(Lzh1Tree* t) {
  u32 i, j;
  for (i = 0; i < LZH1_CHARS; ++i) {
    t->freq[i] = 1;
    t->son[i] = (u16)(i + LZH1_NODES);
    t->parent[i + LZH1_NODES] = (u16)i;
  }
  for (i = 0, j = LZH1_CHARS; j <= LZH1_ROOT; i += 2, ++j) {
    t->freq[j] = (u16)(t->freq[i] + t->freq[i + 1]);
    t->son[j] = (u16)i;
    t->parent[i] = t->parent[i + 1] = (u16)j;
  }
  t->freq[LZH1_NODES] = 0xFFFF; /* a guard above the root */
  t->parent[LZH1_ROOT] = 0;
}

/* Halves the counts and builds the tree anew from the leaves, in order of count. */
static void Lzh1Rebuild(Lzh1Tree* t) {
  u32 i, j, k;
  for (i = 0, j = 0; i < LZH1_NODES; ++i) {
    if (t->son[i] >= LZH1_NODES) {
      t->freq[j] = (u16)((t->freq[i] + 1u) / 2u);
      t->son[j] = t->son[i];
      ++j;
    }
  }
  for (i = 0, j = LZH1_CHARS; j < LZH1_NODES; i += 2, ++j) {
    u32 f = (u32)t->freq[i] + t->freq[i + 1];
    t->freq[j] = (u16)f;
    for (k = j - 1; f < t->freq[k]; --k) {
    }
    ++k;
    memmove(&t->freq[k + 1], &t->freq[k], (j - k) * sizeof t->freq[0]);
    t->freq[k] = (u16)f;
    memmove(&t->son[k + 1], &t->son[k], (j - k) * sizeof t->son[0]);
    t->son[k] = (u16)i;
  }
  for (i = 0; i < LZH1_NODES; ++i) {
    k = t->son[i];
    if (k >= LZH1_NODES) t->parent[k] = (u16)i;
    else t->parent[k] = t->parent[k + 1] = (u16)i;
  }
}

/* Counts one more of the symbol and keeps the nodes in order of count. */
static void Lzh1Update(Lzh1Tree* t, u32 c) {
  if (t->freq[LZH1_ROOT] == LZH1_MAX_FREQ) Lzh1Rebuild(t);
  c = t->parent[c + LZH1_NODES];
  do {
    u32 k = ++t->freq[c], l = c + 1;
    if (k > t->freq[l]) {
      u32 i, j;
      while (k > t->freq[++l]) {
      }
      --l;
      t->freq[c] = t->freq[l];
      t->freq[l] = (u16)k;
      i = t->son[c];
      t->parent[i] = (u16)l;
      if (i < LZH1_NODES) t->parent[i + 1] = (u16)l;
      j = t->son[l];
      t->son[l] = (u16)i;
      t->parent[j] = (u16)c;
      if (j < LZH1_NODES) t->parent[j + 1] = (u16)c;
      t->son[c] = (u16)j;
      c = l;
    }
    c = t->parent[c];
  } while (c != 0);
}

static int LzhDecodeLh1(u32 packed, u32 size, u32* crc) {
  LzhWork* w = LzhOpen(packed, size);
  Lzh1Tree* t = (Lzh1Tree*)New(sizeof(Lzh1Tree));
  LzhState* s;
  u32 steps = 0;
  int damaged = 0;
  *crc = 0;
  if (!w || !t) {
    Delete(t);
    if (w) {
      w->s.refused = 1;
      return LzhClose(w, 1, crc);
    }
    return ARC_REFUSED;
  }
  s = &w->s;
  Lzh1Start(t);
  /* The window starts as spaces, as LHarc had it. */
  memset(s->window, ' ', LZH_WINDOW);
  while (s->produced < size && !s->refused) {
    u32 c = t->son[LZH1_ROOT], depth = 0;
    while (c < LZH1_NODES) {
      c = t->son[c + LzhBits(s, 1)];
      if (++depth > LZH1_NODES) break;
    }
    if (s->overrun > 4 || c < LZH1_NODES) {
      damaged = 1;
      break;
    }
    c -= LZH1_NODES;
    Lzh1Update(t, c);
    if (c < 256) {
      LzhPut(s, (u8)c);
    } else {
      /* The upper bits, a canonical code: 1 code of 3 bits, 3 of 4, 8 of 5, 12 of 6, 24 of 7, 16 of 8. */
      static const u8 countOf[9] = {0, 0, 0, 1, 3, 8, 12, 24, 16};
      u32 len = 3, code = LzhBits(s, 3), first = 0, index = 0, distance;
      while (code - first >= countOf[len]) {
        index += countOf[len];
        first = (first + countOf[len]) << 1;
        code = (code << 1) | LzhBits(s, 1);
        if (++len > 8) break;
      }
      if (len > 8) {
        damaged = 1;
        break;
      }
      distance = ((index + code - first) << 6) | LzhBits(s, 6);
      LzhCopy(s, distance, c - 253);
    }
    if ((++steps & 0xFFFF) == 0 && _Rotate(Area_Owner, 1)) s->refused = 1;
  }
  Delete(t);
  return LzhClose(w, damaged, crc);
}

static int LhaNext(LhaState* s) {
  LhaHeader* h = (LhaHeader*)New(sizeof(LhaHeader));
  int answer = ARC_DONE;
  if (!h) return ARC_IO_ERROR;
  for (;;) {
    char full[768];
    u32 n = 0, crc = 0;
    int read = LhaReadHeader(s->next, h), moved;
    const char* m = h->method;
    if (read <= 0) {
      if (read < 0) s->damaged = 1;
      break;
    }
    s->next = h->next;
    if (memcmp(m, "-lhd-", 5) == 0) continue;
    memcpy(full, h->folder, h->folderLength);
    n = h->folderLength;
    if (n && full[n - 1] != '/') full[n++] = '/';
    memcpy(full + n, h->name, h->nameLength);
    n += h->nameLength;
    for (crc = 0; crc < n; ++crc)
      if (full[crc] == '\\' || (u8)full[crc] == 0xFF) full[crc] = '/';
    ArcSetName(full, n);
    if (!_CheckExt(Area_Owner)) continue;
    if (_P_Seek(Area_Owner, (s32)h->data, 0) != h->data) {
      s->damaged = 1;
      break;
    }
    crc = 0;
    if (memcmp(m, "-lh0-", 5) == 0 || memcmp(m, "-lz4-", 5) == 0) {
      moved = LhaCopyStored(h->size < h->packed ? h->size : h->packed, &crc);
      if (moved == ARC_MOVED && h->size != h->packed) moved = ARC_DAMAGED;
    } else if (memcmp(m, "-lh1-", 5) == 0) {
      moved = LzhDecodeLh1(h->packed, h->size, &crc);
    } else if (memcmp(m, "-lh5-", 5) == 0) {
      moved = LzhDecodeHuffman(h->packed, h->size, 14, 4, &crc);
    } else if (memcmp(m, "-lh6-", 5) == 0) {
      moved = LzhDecodeHuffman(h->packed, h->size, 16, 5, &crc);
    } else if (memcmp(m, "-lh7-", 5) == 0) {
      moved = LzhDecodeHuffman(h->packed, h->size, 17, 5, &crc);
    } else {
      s->unknown = 1;
      continue;
    }
    if (moved == ARC_MOVED && crc != h->crc) moved = ARC_DAMAGED;
    if (moved == ARC_REFUSED) break;
    if (moved == ARC_DAMAGED) s->damaged = 1;
    answer = ARC_ENTRY;
    break;
  }
  Delete(h);
  return answer;
}

int decode(void) {
  LhaState s;
  int answer;
  lzhCrc16Wanted = 1;
  if (P_N == 0) {
    LhaHeader* h = (LhaHeader*)New(sizeof(LhaHeader));
    int own;
    if (!h) return ARC_DONE;
    own = LhaReadHeader(_P_Seek(Area_Owner, 0, 1), h) == 1;
    Delete(h);
    return own ? 0 : ARC_DONE;
  }
  if (!ArcLoadState(&s, sizeof s, LHA_MAGIC)) {
    memset(&s, 0, sizeof s);
    s.magic = LHA_MAGIC;
    s.next = _P_Seek(Area_Owner, 0, 1);
  }
  answer = LhaNext(&s);
  if (answer == ARC_ENTRY) return ArcSaveState(&s, sizeof s) ? ARC_ENTRY : ARC_IO_ERROR;
  if (s.damaged) RFlags |= ARC_RF_CORRUPTED;
  return s.unknown ? ARC_UNSUPPORTED : answer;
}
