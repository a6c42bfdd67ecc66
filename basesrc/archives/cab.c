/* Cabinet files: a header, the folders (each a chain of data blocks, stored or MSZIP), then the files,
   each a range of its folder's uncompressed data. The folder being read is kept open between files in
   a cursor of its own (the last block decoded, the 32 KB dictionary MSZIP blocks see, the next block's
   offset), so that files one after the other in a folder cost one pass over it. Once a file sends the
   cursor back, the cursor keeps checkpoints as it goes on (its place and dictionary before every few
   blocks, a bounded number of them), so a later file before the cursor, or in another folder read
   before, is reached from the checkpoint before it instead of from its folder's start; an MSZIP block
   that a checkpoint follows is taken from that checkpoint's dictionary instead of being decoded. Cabinet sets are
   not joined: a file continued into the next cabinet is scanned as far as this one holds it, one
   continued from the previous is passed over, and either makes the cabinet corrupted. Quantum and LZX
   folders are an unknown format. */
#include <string.h>

#include "archive_base.h"

#define CAB_MAGIC 0x4643534Du /* state tag */
#define CAB_HEADER 36u
#define CAB_RESERVE 0x0004u
#define CAB_PREVIOUS 0x0001u
#define CAB_NEXT 0x0002u
#define CAB_STORED 0
#define CAB_MSZIP 1
#define CAB_BLOCK 32768u   /* uncompressed bytes of a data block at most */
#define CAB_PACKED 38912u  /* compressed bytes of one (32 KB and the 6 KB MSZIP may add) */
#define CAB_FROM_PREVIOUS 0xFFFDu
#define CAB_INTO_NEXT 0xFFFEu
#define CAB_BOTH_WAYS 0xFFFFu
#define CAB_NO_FOLDER 0xFFFFFFFFu
#define CAB_MARKS 256u     /* checkpoints kept at most: 8 MB of dictionaries */

/* A checkpoint: the cursor as it stood before decoding block `index` of folder `folder`. */
typedef struct {
  u32 folder, index;
  u32 block, blocksLeft, outStart, dictLength;
  u8* dict;  /* from New; 0 when the dictionary is empty (a folder's first block, every stored block) */
} CabMark;

/* The folder being read: the block last decoded and what the next one needs. */
typedef struct {
  u8 in[CAB_PACKED];
  u8 out[CAB_BLOCK];
  u8 dict[CAB_BLOCK];
  z_stream z;
  u32 zOpen;
  u32 folder;     /* its number, CAB_NO_FOLDER before the first */
  u32 kind;
  u32 block;      /* offset of the next block's header */
  u32 index;      /* the next block's number in its folder */
  u32 blocksLeft;
  u32 outStart;   /* the folder offset of out[0] */
  u32 outLength;
  u32 outValid;   /* out holds the block (a stored block before the wanted range is not read) */
  u32 dictLength;
  u32 broken;     /* the folder's data end early or do not decode after the block in out */
  u32 steps;      /* blocks stepped over in this cabinet, every folder and every new start counted */
  u32 stepLimit;  /* a few passes over every block the file can hold: files that send the cursor back
                     and forth again and again end as damaged instead of decoding their folder forever */
  u32 marking;    /* a file has sent the cursor back: checkpoints are kept from now on */
  u32 spacing;    /* checkpoints stand before the blocks whose number is a multiple of it */
  u32 markCount;
  CabMark marks[CAB_MARKS];
} CabCursor;

typedef struct {
  u32 magic;
  u32 start;          /* offset of the cabinet */
  u32 record;         /* offset of the next file record */
  u32 index;          /* its number */
  CabCursor* cursor;  /* from New; lives from the first file to the last call */
  u8 damaged;
  u8 pad[3];
} CabState;

typedef struct {
  u32 folders, files, folderBase, folderSize, dataReserve;
} CabLayout;

/* The header. Returns: 1 when it is a cabinet this procedure reads. */
static int CabReadLayout(u32 start, CabLayout* c, u32* filesAt) {
  u8 h[CAB_HEADER + 4];
  u32 at = start + CAB_HEADER, flags, k;
  if (!ArcReadAt(start, h, CAB_HEADER) || memcmp(h, "MSCF", 4) != 0 || h[25] != 1) return 0;
  c->folders = ZorWord(h + 26);
  c->files = ZorWord(h + 28);
  flags = ZorWord(h + 30);
  c->folderSize = 8;
  c->dataReserve = 0;
  if (c->folders == 0 || ZorDword(h + 16) >= File_Length - start) return 0;
  *filesAt = start + ZorDword(h + 16);
  if (flags & CAB_RESERVE) {
    if (!ArcReadAt(at, h, 4)) return 0;
    c->folderSize += h[2];
    c->dataReserve = h[3];
    at += 4 + ZorWord(h);
  }
  /* The names of the previous and the next cabinet of a set, and their disks. */
  for (k = 0; k < ((flags & CAB_PREVIOUS) ? 2u : 0u) + ((flags & CAB_NEXT) ? 2u : 0u); ++k) {
    u8 ch;
    u32 n = 0;
    do {
      if (!ArcReadAt(at++, &ch, 1) || ++n > 256) return 0;
    } while (ch);
  }
  c->folderBase = at;
  return 1;
}

/* The dictionary of the next MSZIP block: the last 32 KB of everything so far. */
static void CabKeep(CabCursor* w, u32 n) {
  if (n >= CAB_BLOCK) {
    memcpy(w->dict, w->out + n - CAB_BLOCK, CAB_BLOCK);
    w->dictLength = CAB_BLOCK;
    return;
  }
  if (w->dictLength + n > CAB_BLOCK) {
    u32 drop = w->dictLength + n - CAB_BLOCK;
    memmove(w->dict, w->dict + drop, w->dictLength - drop);
    w->dictLength -= drop;
  }
  memcpy(w->dict + w->dictLength, w->out, n);
  w->dictLength += n;
}

/* One MSZIP block of `packed` bytes in w->in into w->out. Returns: 1, or 0 when damaged. */
static int CabInflate(CabCursor* w, u32 packed, u32 expected) {
  int rc;
  if (packed < 2 || w->in[0] != 'C' || w->in[1] != 'K') return 0;
  if (inflateReset(&w->z) != Z_OK) return 0;
  if (w->dictLength && inflateSetDictionary(&w->z, w->dict, w->dictLength) != Z_OK) return 0;
  w->z.next_in = w->in + 2;
  w->z.avail_in = packed - 2;
  w->z.next_out = w->out;
  w->z.avail_out = CAB_BLOCK;
  rc = inflate(&w->z, Z_FINISH);
  return rc == Z_STREAM_END && CAB_BLOCK - w->z.avail_out == expected;
}

/* Puts the cursor at the start of folder `number` (its record in `folder`). Returns: 1, 0 without memory. */
static int CabCursorStart(CabCursor* w, const u8* folder, u32 start, u32 number) {
  w->folder = number;
  w->kind = ZorWord(folder + 6) & 0x0F;
  w->block = ZorDword(folder) + start;
  w->blocksLeft = ZorWord(folder + 4);
  w->index = 0;
  w->outStart = 0;
  w->outLength = 0;
  w->outValid = 1;
  w->dictLength = 0;
  w->broken = 0;
  if (w->kind == CAB_MSZIP && !w->zOpen) {
    if (inflateInit2(&w->z, -15) != Z_OK) return 0;
    w->zOpen = 1;
  }
  return 1;
}

/* Keeps a checkpoint before the cursor's next block when its number is due one. Halves the checkpoints
   (keeping every other one and doubling the spacing) when all are taken. Without memory for the
   dictionary nothing is kept: the cursor then starts from an earlier checkpoint. */
static void CabMarkKeep(CabCursor* w) {
  CabMark* m;
  u32 k, kept;
  if (w->index == 0 || w->index % w->spacing) return;
  for (k = 0; k < w->markCount; ++k)
    if (w->marks[k].folder == w->folder && w->marks[k].index == w->index) return;
  while (w->markCount == CAB_MARKS) {
    w->spacing *= 2;
    for (k = kept = 0; k < w->markCount; ++k) {
      if (w->marks[k].index % w->spacing) {
        if (w->marks[k].dict) Delete(w->marks[k].dict);
      } else {
        w->marks[kept++] = w->marks[k];
      }
    }
    w->markCount = kept;
    if (w->index % w->spacing) return;
  }
  m = &w->marks[w->markCount];
  m->dict = 0;
  if (w->dictLength) {
    m->dict = (u8*)New(w->dictLength);
    if (!m->dict) return;
    memcpy(m->dict, w->dict, w->dictLength);
  }
  m->folder = w->folder;
  m->index = w->index;
  m->block = w->block;
  m->blocksLeft = w->blocksLeft;
  m->outStart = w->outStart + w->outLength;
  m->dictLength = w->dictLength;
  ++w->markCount;
}

/* The last checkpoint of folder `number` at or before folder offset `from`, 0 when there is none. */
static const CabMark* CabMarkBefore(const CabCursor* w, u32 number, u32 from) {
  const CabMark* best = 0;
  u32 k;
  for (k = 0; k < w->markCount; ++k) {
    const CabMark* m = &w->marks[k];
    if (m->folder == number && m->outStart <= from && (!best || m->outStart > best->outStart)) best = m;
  }
  return best;
}

/* An MSZIP block that a checkpoint follows is not decoded again: its output is the end of that
   checkpoint's dictionary, which then is the cursor's. Returns: 1 when out now holds the block. */
static int CabCursorRecall(CabCursor* w) {
  const CabMark* m = 0;
  u32 k, plain;
  if (w->kind != CAB_MSZIP) return 0;
  for (k = 0; k < w->markCount && !m; ++k)
    if (w->marks[k].folder == w->folder && w->marks[k].index == w->index + 1) m = &w->marks[k];
  if (!m) return 0;
  plain = m->outStart - (w->outStart + w->outLength);
  if (plain == 0 || plain > m->dictLength) return 0;
  w->outStart += w->outLength;
  memcpy(w->out, m->dict + m->dictLength - plain, plain);
  w->outLength = plain;
  w->outValid = 1;
  memcpy(w->dict, m->dict, m->dictLength);
  w->dictLength = m->dictLength;
  w->index = m->index;
  w->block = m->block;
  w->blocksLeft = m->blocksLeft;
  return 1;
}

/* The folder's next block into out; a stored block that ends before `wanted` is passed over unread.
   Returns: 1, or 0 when the folder has no more sound blocks. */
static int CabCursorStep(CabCursor* w, const CabLayout* c, u32 wanted) {
  u8 head[8];
  u32 packed, plain;
  if (w->broken || w->blocksLeft == 0 || ++w->steps > w->stepLimit) return 0;
  if (w->marking) CabMarkKeep(w);
  if (CabCursorRecall(w)) return 1;
  w->broken = 1; /* until the block proves sound */
  if (!ArcReadAt(w->block, head, 8)) return 0;
  packed = ZorWord(head + 4);
  plain = ZorWord(head + 6);
  if (packed > CAB_PACKED || plain > CAB_BLOCK || plain == 0) return 0;
  w->block += 8 + c->dataReserve;
  w->outStart += w->outLength;
  w->outLength = 0;
  if (w->kind == CAB_STORED) {
    if (packed != plain) return 0;
    w->outValid = w->outStart + plain > wanted;
    if (w->outValid && !ArcReadAt(w->block, w->out, packed)) return 0;
  } else {
    if (!ArcReadAt(w->block, w->in, packed) || !CabInflate(w, packed, plain)) return 0;
    CabKeep(w, plain);
    w->outValid = 1;
  }
  w->block += packed;
  w->outLength = plain;
  ++w->index;
  --w->blocksLeft;
  w->broken = 0;
  return 1;
}

/* Puts the cursor where the bytes from folder offset `from` on come next: it stays where it stands when
   they are in the block it holds or lie ahead of it (and no checkpoint is nearer), else it goes to the
   last checkpoint before them or to the folder's start. Returns: 1, 0 without memory. */
static int CabCursorSeek(CabCursor* w, const u8* folder, u32 start, u32 number, u32 from) {
  const CabMark* m = CabMarkBefore(w, number, from);
  if (w->folder == number) {
    u32 next = w->outStart + w->outLength;
    if (from >= w->outStart && from < next && w->outValid) return 1;
    if (from >= next && (!m || m->outStart <= next)) return 1;
  }
  if (w->folder != CAB_NO_FOLDER && (w->folder >= number || m)) w->marking = 1;
  if (!CabCursorStart(w, folder, start, number)) return 0;
  if (!m) return 1;
  w->index = m->index;
  w->block = m->block;
  w->blocksLeft = m->blocksLeft;
  w->outStart = m->outStart;
  w->dictLength = m->dictLength;
  if (m->dictLength) memcpy(w->dict, m->dict, m->dictLength);
  return 1;
}

/* Writes the bytes [from, from + size) of folder `number` through the cursor. Returns: ARC_MOVED,
   ARC_DAMAGED or ARC_REFUSED. */
static int CabFolderRange(CabCursor* w, const CabLayout* c, const u8* folder, u32 start, u32 number, u32 from, u32 size) {
  u32 end = from + size, written = from;
  if (end < from) return ARC_DAMAGED;
  if (!CabCursorSeek(w, folder, start, number, from)) return ARC_REFUSED;
  for (;;) {
    u32 blockEnd = w->outStart + w->outLength;
    if (w->outLength && blockEnd > written && w->outStart < end) {
      u32 a = written - w->outStart, b = (end < blockEnd ? end : blockEnd) - w->outStart;
      if (!ArcWrite(w->out + a, b - a)) return ARC_REFUSED;
      written = w->outStart + b;
    }
    if (written >= end) return ARC_MOVED;
    if (!CabCursorStep(w, c, from)) return ARC_DAMAGED;
    if (_Rotate(Area_Owner, 1)) return ARC_REFUSED;
  }
}

static void CabCursorFree(CabState* s) {
  u32 k;
  if (!s->cursor) return;
  for (k = 0; k < s->cursor->markCount; ++k)
    if (s->cursor->marks[k].dict) Delete(s->cursor->marks[k].dict);
  if (s->cursor->zOpen) inflateEnd(&s->cursor->z);
  Delete(s->cursor);
  s->cursor = 0;
}

static int CabNext(CabState* s) {
  CabLayout c;
  u32 filesAt;
  if (!CabReadLayout(s->start, &c, &filesAt)) return ARC_DONE;
  if (s->record == 0) s->record = filesAt;
  while (s->index < c.files) {
    u8 f[16 + 257];
    u8 folder[8];
    u32 n, avail = File_Length > s->record ? File_Length - s->record : 0, size, from, iFolder, kind;
    int moved;
    if (avail < 17 || !ArcReadAt(s->record, f, avail < sizeof f ? avail : sizeof f)) {
      s->damaged = 1;
      return ARC_DONE;
    }
    if (avail > sizeof f) avail = sizeof f;
    for (n = 0; 16 + n < avail && f[16 + n]; ++n) {
    }
    if (16 + n >= avail) {
      s->damaged = 1; /* a name without its end */
      return ARC_DONE;
    }
    s->record += 16 + n + 1;
    ++s->index;
    size = ZorDword(f);
    from = ZorDword(f + 4);
    iFolder = ZorWord(f + 8);
    if (iFolder == CAB_FROM_PREVIOUS || iFolder == CAB_BOTH_WAYS) {
      s->damaged = 1; /* its start is in the previous cabinet of the set */
      continue;
    }
    if (iFolder == CAB_INTO_NEXT) {
      s->damaged = 1; /* the rest is in the next cabinet: what this one holds is still scanned */
      iFolder = c.folders - 1;
    }
    if (iFolder >= c.folders) {
      s->damaged = 1;
      continue;
    }
    for (kind = 0; kind < n; ++kind)
      if (f[16 + kind] == '\\') f[16 + kind] = '/';
    ArcSetName((const char*)f + 16, n);
    if (!_CheckExt(Area_Owner)) continue;
    if (!ArcReadAt(c.folderBase + iFolder * c.folderSize, folder, 8)) {
      s->damaged = 1;
      return ARC_DONE;
    }
    kind = ZorWord(folder + 6) & 0x0F;
    if (kind != CAB_STORED && kind != CAB_MSZIP) return ARC_UNSUPPORTED;
    if (!s->cursor) {
      s->cursor = (CabCursor*)New(sizeof(CabCursor));
      if (!s->cursor) return ARC_IO_ERROR;
      memset(s->cursor, 0, sizeof(CabCursor));
      s->cursor->folder = CAB_NO_FOLDER;
      s->cursor->spacing = 1;
      s->cursor->stepLimit = File_Length / 8 + 2048; /* a block takes 9 bytes of the file at least */
    }
    moved = CabFolderRange(s->cursor, &c, folder, s->start, iFolder, from, size);
    if (moved == ARC_REFUSED) return ARC_DONE;
    if (moved == ARC_DAMAGED) s->damaged = 1;
    return ARC_ENTRY;
  }
  return ARC_DONE;
}

int decode(void) {
  CabState s;
  int answer;
  if (P_N == 0) {
    CabLayout c;
    u32 filesAt;
    return CabReadLayout(_P_Seek(Area_Owner, 0, 1), &c, &filesAt) ? 0 : ARC_DONE;
  }
  if (!ArcLoadState(&s, sizeof s, CAB_MAGIC)) {
    memset(&s, 0, sizeof s);
    s.magic = CAB_MAGIC;
    s.start = _P_Seek(Area_Owner, 0, 1);
  }
  answer = CabNext(&s);
  if (answer == ARC_ENTRY) {
    if (ArcSaveState(&s, sizeof s)) return ARC_ENTRY;
    answer = ARC_IO_ERROR;
  }
  CabCursorFree(&s);
  if (s.damaged) RFlags |= ARC_RF_CORRUPTED;
  return answer;
}
