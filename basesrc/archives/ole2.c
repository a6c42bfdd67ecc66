/* OLE2 compound files (documents, installer databases): every stream reached from the root through the
   directory's red-black trees is an entry, named by its storages' path ("Storage/Stream"), in the order
   of the trees (left, the entry, right; a storage's streams right after the storage). The first call
   reads the directory and the chains of the mini stream and the mini FAT once into a catalogue that
   lives until the last call (with the list of the FAT's own sectors, so that no step along a chain
   walks the DIFAT chain); every stream is then read through its chain of sectors, or of mini sectors
   inside the root's mini stream when it is below the cutoff, the sectors that follow each other in the
   file moved as one run by one read and one write. Every walk along a chain stamps the
   sectors it meets and every directory entry is visited once, so a loop or a chain out of the file
   ends as corrupted instead of running on; the streams met before the damage are still scanned. A
   file with a sound header whose directory cannot be read is a corrupted compound file. Names stored
   in an installer database's packed form are unpacked. */
#include <string.h>

#include "archive_base.h"

#define OLE_MAGIC 0x32454C4Fu /* state tag */
#define OLE_END 0xFFFFFFFEu
#define OLE_NONE 0xFFFFFFFFu  /* no sibling, no child */
#define OLE_ENTRY 128u
#define OLE_STORAGE 1
#define OLE_STREAM 2
#define OLE_ROOT 5
#define OLE_DIFAT_IN_HEADER 109u
#define OLE_ENTRIES_MAX 65536u
#define OLE_DEPTH_MAX 64u     /* storages named in a path */
#define OLE_SELF 0x80000000u  /* a walk item: the entry itself, its left subtree done */
#define OLE_RUN ARC_PIECE     /* bytes of one run of a stream: one service call each way */

typedef struct {
  u8 h[512];
  u32 shift, size, miniSize, cutoff, sectors, fatSectors;
  u32 miniFat, rootStart, rootSize;
  u32 start;
  u32* fat;     /* the FAT's sectors in order, read once from the header and the DIFAT chain (0: not read) */
  u32 fatKnown; /* how many of them could be read */
} OleFile;

/* What the first call gathers: the directory, the walk's order of the streams, each entry's storage,
   and the mini stream's and the mini FAT's sectors in order. */
typedef struct {
  OleFile f;
  u32 entries;      /* directory entries read */
  u32 streams;      /* streams in `order` */
  u32 miniSectors;  /* sectors of the mini stream in `miniChain` */
  u32 miniFatSectors;
  u8* dir;
  u32* order;
  u32* parent;      /* the storage that holds each entry (OLE_NONE: the root) */
  u32* miniChain;
  u32* miniFatChain;
  u32* stamp;       /* per sector: the number of the last walk that met it */
  u32* miniStamp;   /* the same per mini sector */
  u32 walk;
  u32 fatHeld;      /* which FAT sector fatPage holds (OLE_NONE: none) */
  u32 miniFatHeld;  /* which mini FAT sector miniFatPage holds */
  u8 piece[4096];
  u8 fatPage[4096];
  u8 miniFatPage[4096];
  u8 run[OLE_RUN];  /* sectors that follow each other in the file, moved by one read and one write */
} OleCatalogue;

typedef struct {
  u32 magic;
  u32 start;
  u32 next;                /* the next stream of the order */
  OleCatalogue* catalogue; /* from New; lives from the first call to the last */
  u8 damaged;
  u8 pad[3];
} OleState;

static u32 OleOffset(const OleFile* f, u32 sector) { return f->start + ((sector + 1) << f->shift); }

/* The FAT sector that holds entry n of the FAT (header DIFAT, then the DIFAT chain). Returns: 1. */
static int OleFatSector(const OleFile* f, u32 k, u32* sector) {
  u32 per = f->size / 4 - 1, at, steps = 0;
  u8 v[4];
  if (k >= f->fatSectors) return 0;
  if (f->fat) {
    if (k >= f->fatKnown) return 0;
    *sector = f->fat[k];
    return 1;
  }
  if (k < OLE_DIFAT_IN_HEADER) {
    *sector = ZorDword(f->h + 0x4C + 4 * k);
    return 1;
  }
  k -= OLE_DIFAT_IN_HEADER;
  at = ZorDword(f->h + 0x44);
  while (k >= per) {
    if (++steps > f->sectors || at >= f->sectors || !ArcReadAt(OleOffset(f, at) + per * 4, v, 4)) return 0;
    at = ZorDword(v);
    k -= per;
  }
  if (at >= f->sectors || !ArcReadAt(OleOffset(f, at) + k * 4, v, 4)) return 0;
  *sector = ZorDword(v);
  return 1;
}


/* The header. Returns: 1 when it is a compound file this procedure reads. */
static int OleOpen(u32 start, OleFile* f) {
  static const u8 sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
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
  f->rootStart = OLE_END;
  f->rootSize = 0;
  f->fat = 0;
  f->fatKnown = 0;
  return 1;
}

/* Reads the FAT's sectors in order once: the header's, then those of the DIFAT chain, as far as they
   can be read (as OleFatSector would find them), so that a step along a chain does not walk the DIFAT
   chain from its start. Only as many as the file's sectors need are kept. piece holds a sector. */
static void OleFatTable(OleFile* f, u8* piece) {
  u32 per = f->size / 4 - 1, room = f->sectors / (f->size / 4) + 1, n, k, at, hops = 0;
  if (room > f->fatSectors) room = f->fatSectors;
  f->fat = (u32*)New((room + 1) * 4);
  if (!f->fat) return; /* the lookups then walk the chain each time */
  n = room < OLE_DIFAT_IN_HEADER ? room : OLE_DIFAT_IN_HEADER;
  for (k = 0; k < n; ++k) f->fat[k] = ZorDword(f->h + 0x4C + 4 * k);
  at = ZorDword(f->h + 0x44);
  while (n < room) {
    if (at >= f->sectors || !ArcReadAt(OleOffset(f, at), piece, f->size)) break;
    for (k = 0; k < per && n < room; ++k) f->fat[n++] = ZorDword(piece + 4 * k);
    at = ZorDword(piece + 4 * per);
    if (++hops > f->sectors) break;
  }
  f->fatKnown = n;
}

static const u8* OleDirEntry(const OleCatalogue* k, u32 index) { return k->dir + index * OLE_ENTRY; }

/* The sector after `sector` in its FAT chain. The FAT sector last used is kept, so a chain costs one
   read per FAT sector it passes through rather than one per step (a valid FAT sector lies wholly inside
   the file, so reading all of it fails only where reading the one entry would). Returns: 1, 0 when
   unreadable. */
static int OleNextSector(OleCatalogue* k, u32 sector, u32* next) {
  const OleFile* f = &k->f;
  u32 per = f->size / 4, index = sector / per, fatSector;
  if (index != k->fatHeld) {
    if (!OleFatSector(f, index, &fatSector) || fatSector >= f->sectors) return 0;
    k->fatHeld = OLE_NONE;
    if (!ArcReadAt(OleOffset(f, fatSector), k->fatPage, f->size)) return 0;
    k->fatHeld = index;
  }
  *next = ZorDword(k->fatPage + (sector % per) * 4);
  return 1;
}

/* Follows a FAT chain from `first` into chain (room for `room` sectors). Returns: the sectors taken;
   *damaged is set when the chain breaks, loops or runs past `room` before its end. */
static u32 OleChain(OleCatalogue* k, u32 first, u32* chain, u32 room, u8* damaged) {
  const OleFile* f = &k->f;
  u32 n = 0, sector = first, walk = ++k->walk;
  while (sector != OLE_END) {
    if (n == room || sector >= f->sectors || k->stamp[sector] == walk) {
      *damaged = 1;
      break;
    }
    k->stamp[sector] = walk;
    chain[n++] = sector;
    if (!OleNextSector(k, sector, &sector)) {
      *damaged = 1;
      break;
    }
    if ((n & 255) == 0 && _Rotate(Area_Owner, 1)) break;
  }
  return n;
}

/* Orders the streams reachable from the root: each sibling tree in order, a storage's own tree after it.
   The walk keeps pairs (item, the storage that holds it) on its stack; an item is a subtree to walk, or
   with OLE_SELF an entry whose left subtree is done. */
static void OleWalk(OleCatalogue* k, u32* stack, u8* seen, u8* damaged) {
  u32 top = 0;
#define OLE_PUSH(item, storage) (stack[top++] = (storage), stack[top++] = (item))
#define OLE_PUSH_TREE(node, storage)                                \
  do {                                                              \
    u32 tree_ = (node);                                             \
    if (tree_ == OLE_NONE) break;                                   \
    if (tree_ >= k->entries) *damaged = 1; /* out of the directory */ \
    else OLE_PUSH(tree_, storage);                                  \
  } while (0)
  OLE_PUSH_TREE(ZorDword(OleDirEntry(k, 0) + 76), 0);
  k->parent[0] = OLE_NONE;
  seen[0] = 1;
  while (top) {
    u32 item = stack[--top], storage = stack[--top], node = item & ~OLE_SELF;
    const u8* e = OleDirEntry(k, node);
    if (item & OLE_SELF) {
      k->parent[node] = storage;
      if (e[66] == OLE_STREAM) k->order[k->streams++] = node;
      else OLE_PUSH_TREE(ZorDword(e + 76), node);
      continue;
    }
    if (seen[node]) {
      *damaged = 1; /* a loop */
      continue;
    }
    seen[node] = 1;
    if (e[66] != OLE_STREAM && e[66] != OLE_STORAGE) {
      *damaged = 1;
      continue;
    }
    /* Popped in turn: the left subtree, the entry, the right subtree. */
    OLE_PUSH_TREE(ZorDword(e + 72), storage);
    OLE_PUSH(node | OLE_SELF, storage);
    OLE_PUSH_TREE(ZorDword(e + 68), storage);
  }
#undef OLE_PUSH_TREE
#undef OLE_PUSH
}

/* Reads the directory and the mini stream's chains. Returns: the catalogue, 0 without memory or when
   not even the root can be read (*damaged set). */
static OleCatalogue* OleCatalogueOpen(u32 start, u8* damaged) {
  OleCatalogue* k = (OleCatalogue*)New(sizeof(OleCatalogue));
  u32 per, room, got, i, *dirChain, *stack;
  u8* seen;
  if (!k) return 0;
  memset(k, 0, sizeof *k);
  k->fatHeld = OLE_NONE;
  k->miniFatHeld = OLE_NONE;
  if (!OleOpen(start, &k->f)) {
    Delete(k);
    return 0;
  }
  k->stamp = (u32*)New((k->f.sectors + 1) * 4);
  if (!k->stamp) {
    Delete(k);
    return 0;
  }
  memset(k->stamp, 0, (k->f.sectors + 1) * 4);
  OleFatTable(&k->f, k->piece);
  per = k->f.size / OLE_ENTRY;
  room = k->f.sectors < OLE_ENTRIES_MAX / per ? k->f.sectors : OLE_ENTRIES_MAX / per;
  dirChain = (u32*)New((room + 1) * 4);
  if (!dirChain) {
    if (k->f.fat) Delete(k->f.fat);
    Delete(k->stamp);
    Delete(k);
    return 0;
  }
  got = OleChain(k, ZorDword(k->f.h + 0x30), dirChain, room, damaged);
  k->entries = got * per;
  k->dir = (u8*)New(k->entries * OLE_ENTRY + 1);
  if (!k->dir) {
    Delete(dirChain);
    if (k->f.fat) Delete(k->f.fat);
    Delete(k->stamp);
    Delete(k);
    return 0;
  }
  for (i = 0; i < got; ++i)
    if (!ArcReadAt(OleOffset(&k->f, dirChain[i]), k->dir + i * k->f.size, k->f.size)) {
      *damaged = 1;
      k->entries = i * per;
      break;
    }
  Delete(dirChain);
  if (k->entries == 0 || k->dir[66] != OLE_ROOT) {
    *damaged = 1;
    k->entries = 0;
    return k;
  }
  k->f.rootStart = ZorDword(k->dir + 116);
  k->f.rootSize = ZorDword(k->dir + 120);
  /* The mini stream's sectors and the mini FAT's, each in order. */
  room = k->f.sectors + 1;
  k->miniChain = (u32*)New(room * 4);
  k->miniFatChain = (u32*)New(room * 4);
  k->order = (u32*)New(k->entries * 4);
  k->parent = (u32*)New(k->entries * 4);
  stack = (u32*)New((8 * k->entries + 4) * 4);
  seen = (u8*)New(k->entries);
  if (!k->miniChain || !k->miniFatChain || !k->order || !k->parent || !stack || !seen) {
    if (stack) Delete(stack);
    if (seen) Delete(seen);
    k->entries = 0;
    return k;
  }
  if (k->f.rootSize) k->miniSectors = OleChain(k, k->f.rootStart, k->miniChain, room, damaged);
  if (ZorDword(k->f.h + 0x40)) k->miniFatSectors = OleChain(k, k->f.miniFat, k->miniFatChain, room, damaged);
  k->miniStamp = (u32*)New((k->miniSectors * (k->f.size / k->f.miniSize) + 1) * 4);
  if (!k->miniStamp) {
    Delete(stack);
    Delete(seen);
    k->entries = 0;
    return k;
  }
  memset(k->miniStamp, 0, (k->miniSectors * (k->f.size / k->f.miniSize) + 1) * 4);
  memset(seen, 0, k->entries);
  OleWalk(k, stack, seen, damaged);
  Delete(stack);
  Delete(seen);
  return k;
}

static void OleCatalogueClose(OleState* s) {
  OleCatalogue* k = s->catalogue;
  if (!k) return;
  if (k->dir) Delete(k->dir);
  if (k->order) Delete(k->order);
  if (k->parent) Delete(k->parent);
  if (k->miniChain) Delete(k->miniChain);
  if (k->miniFatChain) Delete(k->miniFatChain);
  if (k->stamp) Delete(k->stamp);
  if (k->miniStamp) Delete(k->miniStamp);
  if (k->f.fat) Delete(k->f.fat);
  Delete(k);
  s->catalogue = 0;
}

/* The entry's name: UTF-16 cut to bytes, an installer database's packed characters unpacked. Returns:
   its length in out (at most 64 bytes). */
static u32 OleName(const u8* e, char* out) {
  static const char map[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz._";
  u32 n = 0, i, chars = ZorWord(e + 64) / 2;
  if (chars > 32) chars = 32;
  for (i = 0; i < chars; ++i) {
    u32 c = ZorWord(e + 2 * i);
    if (c == 0) break;
    if (c >= 0x3800 && c < 0x4800) {
      out[n++] = map[(c - 0x3800) & 0x3F];
      out[n++] = map[((c - 0x3800) >> 6) & 0x3F];
    } else if (c >= 0x4800 && c < 0x4840) {
      out[n++] = map[c - 0x4800];
    } else if (c == 0x4840) {
      out[n++] = '!';
    } else if (c >= 0x20 && c < 0x7F && c != '/' && c != '\\') {
      out[n++] = (char)c;
    } else if (c >= 0x20) {
      out[n++] = '_';
    }
  }
  if (n == 0) {
    memcpy(out, "stream", 6);
    n = 6;
  }
  return n;
}

/* The stream's path: the names of its storages below the root, then its own. */
static void OlePath(const OleCatalogue* k, u32 node) {
  u32 chain[OLE_DEPTH_MAX], depth = 0, n = 0;
  char path[OLE_DEPTH_MAX * 65];
  while (node != OLE_NONE && node != 0 && depth < OLE_DEPTH_MAX) {
    chain[depth++] = node;
    node = k->parent[node];
  }
  while (depth--) {
    n += OleName(OleDirEntry(k, chain[depth]), path + n);
    if (depth) path[n++] = '/';
  }
  ArcSetName(path, n);
}

/* The mini FAT entry of mini sector `sector`, through the mini FAT sector last used. Returns: 1, 0 when
   unreadable. */
static int OleNextMini(OleCatalogue* k, u32 sector, u32* next) {
  u32 per = k->f.size / 4, index = sector / per;
  if (index != k->miniFatHeld) {
    if (index >= k->miniFatSectors) return 0;
    k->miniFatHeld = OLE_NONE;
    if (!ArcReadAt(OleOffset(&k->f, k->miniFatChain[index]), k->miniFatPage, k->f.size)) return 0;
    k->miniFatHeld = index;
  }
  *next = ZorDword(k->miniFatPage + (sector % per) * 4);
  return 1;
}

/* Where (mini) sector `sector` of a stream lies in the file. */
static u32 OleSectorOffset(const OleCatalogue* k, u32 sector, int mini) {
  const OleFile* f = &k->f;
  u32 at;
  if (!mini) return OleOffset(f, sector);
  at = sector * f->miniSize; /* inside the root's mini stream */
  return OleOffset(f, k->miniChain[at >> f->shift]) + (at & (f->size - 1));
}

/* Writes a run of `length` bytes at `offset`. A run that cannot be read whole is moved sector by
   sector up to the first one that fails, so an I/O error keeps the bytes before it. Returns: ARC_MOVED,
   ARC_DAMAGED or ARC_REFUSED. */
static int OleCopyRun(OleCatalogue* k, u32 offset, u32 length, u32 unit) {
  u32 done, part;
  if (ArcReadAt(offset, k->run, length)) return ArcWrite(k->run, length) ? ARC_MOVED : ARC_REFUSED;
  for (done = 0; done < length; done += part) {
    part = length - done < unit ? length - done : unit;
    if (!ArcReadAt(offset + done, k->run, part)) return ARC_DAMAGED;
    if (!ArcWrite(k->run, part)) return ARC_REFUSED;
  }
  return ARC_MOVED;
}

/* Copies the stream. Sectors of the chain whose bytes follow each other in the file form a run, read
   and written by one call each; a run ends at a sector stored elsewhere, when the buffer is full, or at
   damage, after which the bytes before the damage are still written. Returns: ARC_MOVED, ARC_DAMAGED or
   ARC_REFUSED. */
static int OleCopy(OleCatalogue* k, u32 first, u32 size, int mini) {
  const OleFile* f = &k->f;
  u32 unit = mini ? f->miniSize : f->size, sector = first, steps = 0, limit, walk = ++k->walk;
  u32* stamp = mini ? k->miniStamp : k->stamp;
  limit = mini ? k->miniSectors * (f->size / f->miniSize) : f->sectors;
  while (size) {
    u32 start = 0, length = 0, rotated = steps >> 8;
    int ending = ARC_MOVED, moved;
    for (;;) {
      u32 part = size - length < unit ? size - length : unit, offset;
      if (sector >= limit || stamp[sector] == walk) {
        ending = ARC_DAMAGED; /* a loop or a chain into nowhere */
        break;
      }
      offset = OleSectorOffset(k, sector, mini);
      if (length && offset != start + length) break; /* stored elsewhere: it starts the next run */
      stamp[sector] = walk;
      ++steps;
      if (!length) start = offset;
      length += part;
      if (length == size) break;
      if (!(mini ? OleNextMini(k, sector, &sector) : OleNextSector(k, sector, &sector))) {
        ending = ARC_DAMAGED;
        break;
      }
      if (length + unit > OLE_RUN) break;
    }
    if (length) {
      moved = OleCopyRun(k, start, length, unit);
      if (moved != ARC_MOVED) return moved;
      size -= length;
    }
    if (ending != ARC_MOVED) return ending;
    if ((steps >> 8) != rotated && _Rotate(Area_Owner, 1)) return ARC_REFUSED;
  }
  return ARC_MOVED;
}

static int OleNext(OleState* s) {
  OleCatalogue* k;
  if (!s->catalogue) {
    s->catalogue = OleCatalogueOpen(s->start, &s->damaged);
    if (!s->catalogue) return s->damaged ? ARC_DONE : ARC_IO_ERROR;
  }
  k = s->catalogue;
  while (s->next < k->streams) {
    const u8* e = OleDirEntry(k, k->order[s->next]);
    u32 size = ZorDword(e + 120), first = ZorDword(e + 116);
    int moved;
    OlePath(k, k->order[s->next++]);
    if (size == 0 || !_CheckExt(Area_Owner)) continue;
    moved = OleCopy(k, first, size, size < k->f.cutoff);
    if (moved == ARC_REFUSED) return ARC_DONE;
    if (moved == ARC_DAMAGED) s->damaged = 1;
    return ARC_ENTRY;
  }
  return ARC_DONE;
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
  if (answer == ARC_ENTRY) {
    if (ArcSaveState(&s, sizeof s)) return ARC_ENTRY;
    answer = ARC_IO_ERROR;
  }
  OleCatalogueClose(&s);
  if (s.damaged) RFlags |= ARC_RF_CORRUPTED;
  return answer;
}
