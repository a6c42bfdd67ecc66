/* Cabinet files: a header, the folders (each a chain of data blocks, stored or MSZIP), then the files,
   each a range of its folder's uncompressed data. A file is taken out by decoding its folder from the
   start up to the file's end; MSZIP blocks are deflate streams that see the previous 32 KB as their
   dictionary. Files continued from or into another cabinet of a set are passed over; Quantum and LZX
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
#define CAB_BLOCK 32768u    /* uncompressed bytes of a data block at most */
#define CAB_PACKED 38912u   /* compressed bytes of one (32 KB and the 6 KB MSZIP may add) */
#define CAB_FILES_MAX 65535u

typedef struct {
  u32 magic;
  u32 start;     /* offset of the cabinet */
  u32 record;    /* offset of the next file record */
  u32 index;     /* its number */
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

typedef struct {
  u8* in;
  u8* out;
  u8* dict;
  u32 dictLength;
  z_stream z;
} CabWork;

/* The dictionary of the next MSZIP block: the last 32 KB of everything so far. */
static void CabKeep(CabWork* w, u32 n) {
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

/* One MSZIP block of `packed` bytes in w->in into w->out. Returns: its length, or -1 when damaged. */
static s32 CabInflate(CabWork* w, u32 packed, u32 expected) {
  int rc;
  if (packed < 2 || w->in[0] != 'C' || w->in[1] != 'K') return -1;
  if (inflateReset(&w->z) != Z_OK) return -1;
  if (w->dictLength && inflateSetDictionary(&w->z, w->dict, w->dictLength) != Z_OK) return -1;
  w->z.next_in = w->in + 2;
  w->z.avail_in = packed - 2;
  w->z.next_out = w->out;
  w->z.avail_out = CAB_BLOCK;
  rc = inflate(&w->z, Z_FINISH);
  if (rc != Z_STREAM_END || CAB_BLOCK - w->z.avail_out != expected) return -1;
  return (s32)expected;
}

/* Writes the bytes [from, from + size) of the folder. Returns: ARC_MOVED, ARC_DAMAGED or ARC_REFUSED. */
static int CabFolderRange(const CabLayout* c, const u8* folder, u32 start, u32 from, u32 size) {
  CabWork w;
  u32 block = ZorDword(folder) + start, blocks = ZorWord(folder + 4), kind = ZorWord(folder + 6) & 0x0F, pos = 0, i;
  u32 end = from + size;
  int result = ARC_DAMAGED;
  memset(&w, 0, sizeof w);
  if (end < from) return ARC_DAMAGED;
  w.in = (u8*)New(CAB_PACKED + 2 * CAB_BLOCK);
  if (!w.in) return ARC_REFUSED;
  w.out = w.in + CAB_PACKED;
  w.dict = w.out + CAB_BLOCK;
  if (kind == CAB_MSZIP && inflateInit2(&w.z, -15) != Z_OK) {
    Delete(w.in);
    return ARC_REFUSED;
  }
  for (i = 0; i < blocks; ++i) {
    u8 head[8];
    u32 packed, plain;
    s32 got;
    if (pos >= end) break;
    if (!ArcReadAt(block, head, 8)) break;
    packed = ZorWord(head + 4);
    plain = ZorWord(head + 6);
    block += 8 + c->dataReserve;
    if (packed > CAB_PACKED || plain > CAB_BLOCK) break;
    if (kind == CAB_STORED) {
      if (packed != plain) break;
      if (pos + plain <= from) {
        /* before the file: not even read */
        block += packed;
        pos += plain;
        continue;
      }
      if (!ArcReadAt(block, w.out, packed)) break;
      got = (s32)plain;
    } else {
      if (!ArcReadAt(block, w.in, packed)) break;
      got = CabInflate(&w, packed, plain);
      if (got < 0) break;
      CabKeep(&w, (u32)got);
    }
    block += packed;
    if (pos + (u32)got > from) {
      u32 a = from > pos ? from - pos : 0, b = end < pos + (u32)got ? end - pos : (u32)got;
      if (!ArcWrite(w.out + a, b - a)) {
        result = ARC_REFUSED;
        break;
      }
    }
    pos += (u32)got;
    if (_Rotate(Area_Owner, 1)) {
      result = ARC_REFUSED;
      break;
    }
  }
  if (result != ARC_REFUSED && pos >= end) result = ARC_MOVED;
  if (kind == CAB_MSZIP) inflateEnd(&w.z);
  Delete(w.in);
  return result;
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
    if (iFolder >= c.folders) continue; /* continued from or into another cabinet */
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
    moved = CabFolderRange(&c, folder, s->start, from, size);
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
  if (answer == ARC_ENTRY) return ArcSaveState(&s, sizeof s) ? ARC_ENTRY : ARC_IO_ERROR;
  if (s.damaged) RFlags |= ARC_RF_CORRUPTED;
  return answer;
}
