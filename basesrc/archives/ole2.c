/* OLE2 compound files (documents, installer databases): every stream of the directory is an entry,
   read through its chain of sectors, or of mini sectors inside the root's mini stream when it is below
   the cutoff. Chains are followed one FAT entry at a time and never longer than the file has sectors,
   so a loop or a chain into nowhere ends the stream as corrupted instead of running on. Names stored in
   an installer database's packed form are unpacked. */
#include <string.h>

#include "archive_base.h"

#define OLE_MAGIC 0x32454C4Fu /* state tag */
#define OLE_END 0xFFFFFFFEu
#define OLE_ENTRY 128u
#define OLE_STREAM 2
#define OLE_ROOT 5
#define OLE_DIFAT_IN_HEADER 109u
#define OLE_ENTRIES_MAX 65536u

typedef struct {
  u32 magic;
  u32 start;
  u32 index; /* the next directory entry */
  u8 damaged;
  u8 pad[3];
} OleState;

typedef struct {
  u8 h[512];
  u32 shift, size, miniSize, cutoff, sectors, fatSectors;
  u32 miniFat, rootStart, rootSize;
  u32 start;
} OleFile;

static u32 OleOffset(const OleFile* f, u32 sector) { return f->start + ((sector + 1) << f->shift); }

/* The FAT sector that holds entry n of the FAT (header DIFAT, then the DIFAT chain). Returns: 1. */
static int OleFatSector(const OleFile* f, u32 k, u32* sector) {
  u32 per = f->size / 4 - 1, at, steps = 0;
  u8 v[4];
  if (k >= f->fatSectors) return 0;
  if (k < OLE_DIFAT_IN_HEADER) {
    *sector = ZorDword(f->h + 0x4C + 4 * k);
    return 1;
  }
  k -= OLE_DIFAT_IN_HEADER;
  at = ZorDword(f->h + 0x44);
  while (k >= per) {
    if (++steps > f->sectors || !ArcReadAt(OleOffset(f, at) + per * 4, v, 4)) return 0;
    at = ZorDword(v);
    k -= per;
  }
  if (!ArcReadAt(OleOffset(f, at) + k * 4, v, 4)) return 0;
  *sector = ZorDword(v);
  return 1;
}

/* The sector after `sector` in its chain (mini: of the mini FAT). Returns: 1, 0 when unreadable. */
static int OleNextSector(const OleFile* f, u32 sector, int mini, u32* next) {
  u32 per = f->size / 4, fatSector;
  u8 v[4];
  if (mini) {
    /* The mini FAT is itself a chain of the FAT. */
    u32 at = f->miniFat, i, steps = sector / per;
    for (i = 0; i < steps; ++i)
      if (i > f->sectors || !OleNextSector(f, at, 0, &at) || at >= f->sectors) return 0;
    if (at >= f->sectors) return 0;
    if (!ArcReadAt(OleOffset(f, at) + (sector % per) * 4, v, 4)) return 0;
  } else {
    if (!OleFatSector(f, sector / per, &fatSector) || fatSector >= f->sectors) return 0;
    if (!ArcReadAt(OleOffset(f, fatSector) + (sector % per) * 4, v, 4)) return 0;
  }
  *next = ZorDword(v);
  return 1;
}

/* The header. Returns: 1 when it is a compound file this procedure reads. */
static int OleOpen(u32 start, OleFile* f) {
  static const u8 sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  u8 root[OLE_ENTRY];
  if (start >= File_Length || !ArcReadAt(start, f->h, 512) || memcmp(f->h, sig, 8) != 0) return 0;
  f->start = start;
  f->shift = ZorWord(f->h + 0x1E);
  if ((f->shift != 9 && f->shift != 12) || ZorWord(f->h + 0x20) != 6) return 0;
  f->size = 1u << f->shift;
  f->miniSize = 64;
  f->cutoff = ZorDword(f->h + 0x38);
  f->fatSectors = ZorDword(f->h + 0x2C);
  f->miniFat = ZorDword(f->h + 0x3C);
  f->sectors = (File_Length - start) >> f->shift;
  if (f->sectors) --f->sectors; /* the header takes the first */
  if (!ArcReadAt(OleOffset(f, ZorDword(f->h + 0x30)), root, OLE_ENTRY) || root[66] != OLE_ROOT) return 0;
  f->rootStart = ZorDword(root + 116);
  f->rootSize = ZorDword(root + 120);
  return 1;
}

/* The directory entry `index` into e. Returns: 1, 0 past the directory's end, -1 when the chain breaks. */
static int OleEntry(const OleFile* f, u32 index, u8* e) {
  u32 per = f->size / OLE_ENTRY, sector = ZorDword(f->h + 0x30), i;
  for (i = 0; i < index / per; ++i) {
    if (i > f->sectors || !OleNextSector(f, sector, 0, &sector)) return -1;
    if (sector == OLE_END) return 0;
    if (sector >= f->sectors) return -1;
  }
  return ArcReadAt(OleOffset(f, sector) + (index % per) * OLE_ENTRY, e, OLE_ENTRY) ? 1 : -1;
}

/* The entry's name: UTF-16 cut to bytes, an installer database's packed characters unpacked. */
static void OleName(const u8* e) {
  static const char map[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz._";
  char name[160];
  u32 n = 0, i, chars = ZorWord(e + 64) / 2;
  if (chars > 32) chars = 32;
  for (i = 0; i < chars; ++i) {
    u32 c = ZorWord(e + 2 * i);
    if (c == 0) break;
    if (c >= 0x3800 && c < 0x4800) {
      name[n++] = map[(c - 0x3800) & 0x3F];
      name[n++] = map[((c - 0x3800) >> 6) & 0x3F];
    } else if (c >= 0x4800 && c < 0x4840) {
      name[n++] = map[c - 0x4800];
    } else if (c == 0x4840) {
      name[n++] = '!';
    } else if (c >= 0x20 && c < 0x7F && c != '/' && c != '\\') {
      name[n++] = (char)c;
    } else if (c >= 0x20) {
      name[n++] = '_';
    }
  }
  if (n == 0) {
    memcpy(name, "stream", 6);
    n = 6;
  }
  ArcSetName(name, n);
}

/* Copies the stream. Returns: ARC_MOVED, ARC_DAMAGED or ARC_REFUSED. */
static int OleCopy(const OleFile* f, u32 first, u32 size, int mini, u8* piece) {
  u32 unit = mini ? f->miniSize : f->size, sector = first, steps = 0, limit;
  limit = mini ? f->rootSize / f->miniSize : f->sectors;
  while (size) {
    u32 part = size < unit ? size : unit, offset;
    if (sector >= (mini ? limit : f->sectors) || ++steps > limit + 1) return ARC_DAMAGED; /* a loop or a chain into nowhere */
    if (mini) {
      /* The mini sector inside the root's mini stream. */
      u32 at = sector * f->miniSize, big = f->rootStart, i;
      for (i = 0; i < at >> f->shift; ++i)
        if (i > f->sectors || !OleNextSector(f, big, 0, &big) || big >= f->sectors) return ARC_DAMAGED;
      offset = OleOffset(f, big) + (at & (f->size - 1));
    } else {
      offset = OleOffset(f, sector);
    }
    if (!ArcReadAt(offset, piece, part)) return ARC_DAMAGED;
    if (!ArcWrite(piece, part)) return ARC_REFUSED;
    size -= part;
    if (size && (!OleNextSector(f, sector, mini, &sector))) return ARC_DAMAGED;
    if ((steps & 255) == 0 && _Rotate(Area_Owner, 1)) return ARC_REFUSED;
  }
  return ARC_MOVED;
}

static int OleNext(OleState* s) {
  OleFile* f = (OleFile*)New(sizeof(OleFile) + 4096 + OLE_ENTRY);
  int answer = ARC_DONE;
  u8 *piece, *e;
  if (!f) return ARC_IO_ERROR;
  piece = (u8*)(f + 1);
  e = piece + 4096;
  if (!OleOpen(s->start, f)) {
    Delete(f);
    return ARC_DONE;
  }
  while (s->index < OLE_ENTRIES_MAX) {
    int got = OleEntry(f, s->index++, e), moved;
    u32 size, first;
    if (got <= 0) {
      if (got < 0) s->damaged = 1;
      break;
    }
    if (e[66] != OLE_STREAM) continue;
    size = ZorDword(e + 120);
    first = ZorDword(e + 116);
    if (size == 0) continue;
    OleName(e);
    if (!_CheckExt(Area_Owner)) continue;
    moved = OleCopy(f, first, size, size < f->cutoff, piece);
    if (moved == ARC_REFUSED) break;
    if (moved == ARC_DAMAGED) s->damaged = 1;
    answer = ARC_ENTRY;
    break;
  }
  Delete(f);
  return answer;
}

int decode(void) {
  OleState s;
  int answer;
  if (P_N == 0) {
    OleFile* f = (OleFile*)New(sizeof(OleFile));
    int own;
    if (!f) return ARC_DONE;
    own = OleOpen(_P_Seek(Area_Owner, 0, 1), f);
    Delete(f);
    return own ? 0 : ARC_DONE;
  }
  if (!ArcLoadState(&s, sizeof s, OLE_MAGIC)) {
    memset(&s, 0, sizeof s);
    s.magic = OLE_MAGIC;
    s.start = _P_Seek(Area_Owner, 0, 1);
  }
  answer = OleNext(&s);
  if (answer == ARC_ENTRY) return ArcSaveState(&s, sizeof s) ? ARC_ENTRY : ARC_IO_ERROR;
  if (s.damaged) RFlags |= ARC_RF_CORRUPTED;
  return answer;
}
