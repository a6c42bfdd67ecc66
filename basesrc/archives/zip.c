/* ZIP archives: the entries the central directory lists (ZIP64 sizes and offsets, data descriptors,
   stored, deflated, shrunk and imploded data, encrypted entries handed out as protected; an entry of
   another method is passed over and makes the archive an unknown format once the other entries are
   out), or, when the central directory is damaged or missing, the entries the local headers chain
   together. An archive behind a program (a self-extractor) is found from its end record, whether the
   offsets count from the start of the file (zip -A) or from the start of the archive. The cure entry
   rebuilds the archive without the entry handed out last. */
#include <string.h>

#include "zip_old_methods.h"

#define ZIP_MAGIC 0x5A495031u /* state tag */

#define SIG_LOCAL 0x04034B50u
#define SIG_CENTRAL 0x02014B50u
#define SIG_END 0x06054B50u
#define SIG_END64 0x06064B50u
#define SIG_LOCATOR64 0x07064B50u
#define SIG_DESCRIPTOR 0x08074B50u

#define LOCAL_SIZE 30u
#define CENTRAL_SIZE 46u
#define END_SIZE 22u
#define END64_SIZE 56u
#define LOCATOR64_SIZE 20u
#define END_SEARCH (END_SIZE + 65535u) /* the end record and the longest comment */

#define FLAG_ENCRYPTED 0x0001u
#define FLAG_DESCRIPTOR 0x0008u
#define METHOD_STORED 0
#define METHOD_SHRUNK 1
#define METHOD_IMPLODED 6
#define METHOD_DEFLATED 8
#define EXTRA_ZIP64 0x0001u

#define MODE_CENTRAL 1
#define MODE_LOCAL 2

/* Where the walk through one archive stands. */
typedef struct {
  u32 magic;
  u8 mode;          /* MODE_CENTRAL or MODE_LOCAL */
  u8 damaged;       /* something did not add up: the archive is reported corrupted at the end */
  u8 zip64;         /* the end record came from the ZIP64 end record */
  u8 unknown;       /* an entry of a method this base does not decode was passed over */
  u32 start;        /* where the archive starts in the file */
  s32 delta;        /* added to every offset the archive states */
  u32 next;         /* file offset of the next central entry or local header */
  u32 left;         /* central entries still to walk */
  u32 endAt;        /* file offset of the end record */
  u32 end64At;      /* file offset of the ZIP64 end record, 0 without */
  u32 cdStart;      /* file offset of the central directory */
  u32 lastLocal;    /* local header of the entry handed out last (stated offset) */
  u32 lastCentral;  /* its central entry (file offset), 0 in MODE_LOCAL */
} ZipState;

/* One entry as the central directory or the local header gives it. */
typedef struct {
  u16 flags, method;
  u32 crc, packed, size;
  u32 local;       /* stated offset of the local header */
  u32 nameLength;  /* of the name at Page_C */
  u8 zip64;        /* sizes came from a ZIP64 extra field */
} ZipEntry;

static u32 ZipDword(const u8* p) { return ZorDword(p); }

/* The ZIP64 extra field: the values the fixed fields mark with all ones, in their order. */
static void ZipReadZip64(const u8* extra, u32 length, ZipEntry* e, int central) {
  u32 at = 0;
  while (at + 4 <= length) {
    u16 id = ZorWord(extra + at), size = ZorWord(extra + at + 2);
    const u8* v = extra + at + 4;
    u32 k = 0;
    if (at + 4 + size > length) return;
    if (id == EXTRA_ZIP64) {
      e->zip64 = 1;
      if (e->size == 0xFFFFFFFFu && k + 8 <= size) {
        e->size = ZipDword(v + k);
        if (ZipDword(v + k + 4)) e->size = 0xFFFFFFFFu; /* beyond what this scanner addresses */
        k += 8;
      }
      if (e->packed == 0xFFFFFFFFu && k + 8 <= size) {
        e->packed = ZipDword(v + k);
        k += 8;
      }
      if (central && e->local == 0xFFFFFFFFu && k + 8 <= size) e->local = ZipDword(v + k);
      return;
    }
    at += 4 + size;
  }
}

/* The end record, and from it where the central directory lies. Returns: 1 when it was found and the
   central directory starts where it says. */
static int ZipFindEnd(ZipState* s, u8* buffer) {
  u32 length = File_Length, from, n, i, count, cdSize, cdOffset, cdAt;
  u8* end = 0;
  if (length < END_SIZE) return 0;
  from = length > END_SEARCH ? length - END_SEARCH : 0;
  n = length - from;
  if (!ArcReadAt(from, buffer, n)) return 0;
  for (i = n - END_SIZE + 1; i-- > 0;) {
    if (ZipDword(buffer + i) == SIG_END && i + END_SIZE + ZorWord(buffer + i + 20) <= n) {
      end = buffer + i;
      break;
    }
  }
  if (!end) return 0;
  s->endAt = from + i;
  count = ZorWord(end + 10);
  cdSize = ZipDword(end + 12);
  cdOffset = ZipDword(end + 16);
  cdAt = s->endAt;
  if ((count == 0xFFFFu || cdSize == 0xFFFFFFFFu || cdOffset == 0xFFFFFFFFu) && s->endAt >= LOCATOR64_SIZE) {
    u8 locator[LOCATOR64_SIZE], record[END64_SIZE];
    if (ArcReadAt(s->endAt - LOCATOR64_SIZE, locator, sizeof locator) && ZipDword(locator) == SIG_LOCATOR64 &&
        s->endAt >= LOCATOR64_SIZE + END64_SIZE) {
      /* The ZIP64 end record sits right before the locator, whatever offset the locator states. */
      u32 at = s->endAt - LOCATOR64_SIZE - END64_SIZE;
      if (ArcReadAt(at, record, sizeof record) && ZipDword(record) == SIG_END64 && ZipDword(record + 36) == 0 &&
          ZipDword(record + 44) == 0) {
        count = ZipDword(record + 32);
        cdSize = ZipDword(record + 40);
        cdOffset = ZipDword(record + 48);
        s->end64At = at;
        s->zip64 = 1;
        cdAt = at;
      }
    }
  }
  if (cdSize > cdAt) return 0;
  /* The directory ends where the end records begin; the difference to its stated offset is the length
     of whatever was put in front of the archive without adjusting it. */
  s->delta = (s32)(cdAt - cdSize - cdOffset);
  s->next = cdAt - cdSize;
  s->cdStart = s->next;
  s->left = count;
  if (count) {
    u8 sig[4];
    if (!ArcReadAt(s->next, sig, 4) || ZipDword(sig) != SIG_CENTRAL) return 0;
  }
  return 1;
}

/* The next central entry into e (its name at Page_C). Returns: 1, or 0 when the directory is damaged. */
static int ZipNextCentral(ZipState* s, ZipEntry* e) {
  u8 h[CENTRAL_SIZE];
  u32 nameLength, extraLength, commentLength;
  if (!ArcReadAt(s->next, h, CENTRAL_SIZE) || ZipDword(h) != SIG_CENTRAL) return 0;
  nameLength = ZorWord(h + 28);
  extraLength = ZorWord(h + 30);
  commentLength = ZorWord(h + 32);
  e->flags = ZorWord(h + 8);
  e->method = ZorWord(h + 10);
  e->crc = ZipDword(h + 16);
  e->packed = ZipDword(h + 20);
  e->size = ZipDword(h + 24);
  e->local = ZipDword(h + 42);
  e->zip64 = 0;
  e->nameLength = nameLength;
  if (!ArcRead(Page_C, nameLength + extraLength)) return 0;
  ZipReadZip64(Page_C + nameLength, extraLength, e, 1);
  s->lastCentral = s->next;
  s->next += CENTRAL_SIZE + nameLength + extraLength + commentLength;
  --s->left;
  return 1;
}

/* The local header at the file offset; fills what the central entry did not give. Returns: the file
   offset of the entry's data, 0 when there is no local header. */
static u32 ZipLocal(u32 at, ZipEntry* e, int fromCentral) {
  u8 h[LOCAL_SIZE];
  u32 nameLength, extraLength;
  if (!ArcReadAt(at, h, LOCAL_SIZE) || ZipDword(h) != SIG_LOCAL) return 0;
  nameLength = ZorWord(h + 26);
  extraLength = ZorWord(h + 28);
  if (!fromCentral) {
    e->flags = ZorWord(h + 6);
    e->method = ZorWord(h + 8);
    e->crc = ZipDword(h + 14);
    e->packed = ZipDword(h + 18);
    e->size = ZipDword(h + 22);
    e->zip64 = 0;
    e->nameLength = nameLength;
    if (!ArcRead(Page_C, nameLength + extraLength)) return 0;
    ZipReadZip64(Page_C + nameLength, extraLength, e, 0);
  }
  return at + LOCAL_SIZE + nameLength + extraLength;
}

/* Length of the data descriptor behind data that ends at the offset (with or without its signature).
   *crc gets the check value it holds. Returns: 0 when none is there. */
static u32 ZipDescriptor(u32 at, const ZipEntry* e, u32* crc) {
  u8 d[24];
  u32 got = File_Length > at ? File_Length - at : 0, sig;
  if (got > sizeof d) got = sizeof d;
  if (got < 12 || !ArcReadAt(at, d, got)) return 0;
  sig = ZipDword(d) == SIG_DESCRIPTOR ? 4 : 0;
  if (got < sig + 12) return 0;
  *crc = ZipDword(d + sig);
  return sig + (e->zip64 ? 20 : 12);
}

/* Moves the entry's data into the current file. Returns: ARC_MOVED, ARC_DAMAGED or ARC_REFUSED; *used
   gets the bytes of data the entry took in the file. */
static int ZipMoveData(u32 data, ZipEntry* e, int central, int known, u32* used, u8* in, u8* out) {
  u32 crc = 0, size = 0, limit;
  int rc;
  if (_P_Seek(Area_Owner, (s32)data, 0) != data) return ARC_DAMAGED;
  limit = File_Length - data;
  if (known && e->packed < limit) limit = e->packed;
  if (e->method == METHOD_STORED) {
    rc = ArcCopyStored(e->packed, in, &crc);
    *used = e->packed;
  } else if (e->method == METHOD_SHRUNK || e->method == METHOD_IMPLODED) {
    /* Only with a known packed size: these streams have no end mark of their own. */
    rc = e->method == METHOD_SHRUNK ? ZipUnshrink(limit, e->size, &crc) : ZipExplode(limit, e->size, e->flags, &crc);
    *used = limit;
  } else {
    rc = ArcInflate(limit, -15, in, out, used, &crc, &size);
    if (rc == ARC_MOVED && known && (*used != e->packed || size != e->size)) rc = ARC_DAMAGED;
  }
  if (rc != ARC_MOVED) return rc;
  if (!central && (e->flags & FLAG_DESCRIPTOR)) {
    u32 described = 0;
    if (ZipDescriptor(data + *used, e, &described)) e->crc = described;
  }
  return crc == e->crc ? ARC_MOVED : ARC_DAMAGED;
}

static int ZipDecodes(u16 method) {
  return method == METHOD_STORED || method == METHOD_SHRUNK || method == METHOD_IMPLODED || method == METHOD_DEFLATED;
}

static int ZipIsDirectory(const ZipEntry* e) {
  return e->nameLength && (Page_C[e->nameLength - 1] == '/' || Page_C[e->nameLength - 1] == '\\') && e->size == 0;
}

/* Sets up the walk of a new archive: the central directory when it can be trusted, else the local headers
   from the archive's start (and the archive is then reported corrupted). */
static void ZipBegin(ZipState* s, u8* buffer) {
  u32 start = _P_Seek(Area_Owner, 0, 1);
  memset(s, 0, sizeof *s);
  s->magic = ZIP_MAGIC;
  s->start = start;
  if (ZipFindEnd(s, buffer)) {
    s->mode = MODE_CENTRAL;
    return;
  }
  s->mode = MODE_LOCAL;
  s->damaged = 1;
  s->delta = 0;
  s->next = s->start;
}

/* Hands out the next entry. Returns: ARC_ENTRY or ARC_DONE. */
static int ZipNext(ZipState* s, u8* in, u8* out) {
  for (;;) {
    ZipEntry e;
    u32 data, used = 0, local, skip = 0;
    int central = s->mode == MODE_CENTRAL, known, wanted, rc;
    memset(&e, 0, sizeof e);
    if (central) {
      if (s->left == 0) return ARC_DONE;
      if (!ZipNextCentral(s, &e)) {
        s->damaged = 1;
        return ARC_DONE;
      }
      local = e.local + (u32)s->delta;
    } else {
      local = s->next;
      e.local = local;
      s->lastCentral = 0;
    }
    data = ZipLocal(local, &e, central);
    if (!data) {
      /* No local header where the directory points (damaged), or the end of the chain. */
      if (!central) return ARC_DONE;
      s->damaged = 1;
      continue;
    }
    s->lastLocal = e.local;
    known = central || !(e.flags & FLAG_DESCRIPTOR) || e.packed != 0;
    if (!central) {
      /* Without the directory only the data itself tells where the next header is. */
      if (!known && e.method != METHOD_DEFLATED) {
        if (!ZipDecodes(e.method)) s->unknown = 1;
        return ARC_DONE;
      }
      s->next = data + (known ? e.packed : 0);
      if (known && (e.flags & FLAG_DESCRIPTOR)) s->next += ZipDescriptor(s->next, &e, &skip);
    }
    ArcSetName((const char*)Page_C, e.nameLength);
    if (known && ZipIsDirectory(&e)) continue;
    if (e.flags & FLAG_ENCRYPTED) {
      if (!known) return ARC_DONE;
      if (!_CheckExt(Area_Owner)) continue;
      RFlags |= ARC_RF_PASSWORD;
      return ARC_ENTRY;
    }
    wanted = _CheckExt(Area_Owner);
    if (!wanted && known) continue;
    if (!ZipDecodes(e.method)) {
      /* Passed over, and the archive becomes an unknown format once the other entries are out. */
      s->unknown = 1;
      continue;
    }
    rc = ZipMoveData(data, &e, central, known, &used, in, out);
    if (!known) s->next = data + used + ZipDescriptor(data + used, &e, &skip);
    if (rc == ARC_REFUSED) return ARC_DONE;
    if (rc == ARC_DAMAGED) s->damaged = 1;
    if (!wanted) continue;
    return ARC_ENTRY;
  }
}

int decode(void) {
  ZipState s;
  u8* in;
  u8* out;
  int answer;
  if (P_N == 0) {
    /* Ours when a local header starts here. */
    u8 sig[4];
    u32 at = _P_Seek(Area_Owner, 0, 1);
    return ArcReadAt(at, sig, 4) && ZipDword(sig) == SIG_LOCAL ? 0 : ARC_DONE;
  }
  in = (u8*)New(2 * ARC_PIECE + END_SEARCH);
  if (!in) return ARC_IO_ERROR;
  out = in + ARC_PIECE;
  if (!ArcLoadState(&s, sizeof s, ZIP_MAGIC)) ZipBegin(&s, out);
  answer = ZipNext(&s, in, out);
  Delete(in);
  if (answer == ARC_ENTRY) return ArcSaveState(&s, sizeof s) ? ARC_ENTRY : ARC_IO_ERROR;
  if (s.damaged) RFlags |= ARC_RF_CORRUPTED;
  return s.unknown ? ARC_UNSUPPORTED : answer;
}

/* ---- the rebuild without the entry handed out last ----------------------------------------------- */

/* Length of the central entry at p, and its parts. */
static u32 ZipCentralLength(const u8* p) {
  return CENTRAL_SIZE + ZorWord(p + 28) + ZorWord(p + 30) + ZorWord(p + 32);
}

static void ZipPut32(u8* p, u32 v) {
  p[0] = (u8)v;
  p[1] = (u8)(v >> 8);
  p[2] = (u8)(v >> 16);
  p[3] = (u8)(v >> 24);
}

/* The stated local-header offset of a copied central entry, moved down when it lay behind the gap. */
static void ZipShiftLocal(u8* entry, u32 removedAt, u32 removed) {
  u32 stated = ZipDword(entry + 42);
  if (stated == 0xFFFFFFFFu) {
    /* The offset is in the ZIP64 field, after the sizes the fixed fields mark. */
    u32 nameLength = ZorWord(entry + 28), extraLength = ZorWord(entry + 30), at = 0;
    u8* extra = entry + CENTRAL_SIZE + nameLength;
    while (at + 4 <= extraLength) {
      u16 id = ZorWord(extra + at), size = ZorWord(extra + at + 2);
      if (at + 4 + size > extraLength) return;
      if (id == EXTRA_ZIP64) {
        u32 k = 0;
        if (ZipDword(entry + 24) == 0xFFFFFFFFu) k += 8;
        if (ZipDword(entry + 20) == 0xFFFFFFFFu) k += 8;
        if (k + 8 <= size && ZipDword(extra + at + 4 + k) > removedAt)
          ZipPut32(extra + at + 4 + k, ZipDword(extra + at + 4 + k) - removed);
        return;
      }
      at += 4 + size;
    }
    return;
  }
  if (stated > removedAt) ZipPut32(entry + 42, stated - removed);
}

int cure(void) {
  ZipState s;
  u32 length = File_Length, a, b, removed, at, out, newCd, cdSize, count, i, endLength;
  u8 *old, *fresh;
  ZipEntry e;
  if (!ArcLoadState(&s, sizeof s, ZIP_MAGIC)) return ARC_CURE_FAILED;
  /* Without a sound directory there is nothing to rebuild from. */
  if (s.mode != MODE_CENTRAL || s.damaged || !s.lastCentral) return ARC_CURE_IMPOSSIBLE;
  old = (u8*)New(2 * length);
  if (!old) return ARC_CURE_FAILED;
  fresh = old + length;
  if (_Seek(Area_Owner, 0) != 0 || _Read(Area_Owner, old, length) != length) {
    Delete(old);
    return ARC_CURE_FAILED;
  }
  /* The entry's extent: local header, name, extra field, data and descriptor. */
  memset(&e, 0, sizeof e);
  a = s.lastLocal + (u32)s.delta;
  if (a + LOCAL_SIZE > length || s.lastCentral + CENTRAL_SIZE > length) {
    Delete(old);
    return ARC_CURE_FAILED;
  }
  e.flags = ZorWord(old + s.lastCentral + 8);
  e.packed = ZipDword(old + s.lastCentral + 20);
  e.size = ZipDword(old + s.lastCentral + 24);
  e.local = ZipDword(old + s.lastCentral + 42);
  {
    const u8* c = old + s.lastCentral;
    ZipReadZip64(c + CENTRAL_SIZE + ZorWord(c + 28), ZorWord(c + 30), &e, 1);
  }
  b = a + LOCAL_SIZE + ZorWord(old + a + 26) + ZorWord(old + a + 28) + e.packed;
  if (e.flags & FLAG_DESCRIPTOR) {
    u32 sig = b + 4 <= length && ZipDword(old + b) == SIG_DESCRIPTOR ? 4 : 0;
    b += sig + (e.zip64 ? 20 : 12);
  }
  count = s.zip64 ? ZipDword(old + s.end64At + 32) : ZorWord(old + s.endAt + 10);
  if (b > s.cdStart || count < 2) {
    Delete(old);
    return b > s.cdStart ? ARC_CURE_FAILED : ARC_CURE_IMPOSSIBLE; /* the last entry: nothing would be left */
  }
  removed = b - a;
  memcpy(fresh, old, a);
  memcpy(fresh + a, old + b, s.cdStart - b);
  out = a + (s.cdStart - b);
  newCd = out;
  for (at = s.cdStart, i = 0; i < count && at + CENTRAL_SIZE <= length; ++i) {
    u32 n = ZipCentralLength(old + at);
    if (at + n > length) break;
    if (at != s.lastCentral) {
      memcpy(fresh + out, old + at, n);
      ZipShiftLocal(fresh + out, s.lastLocal, removed);
      out += n;
    }
    at += n;
  }
  cdSize = out - newCd;
  if (s.zip64) {
    u32 record = s.end64At, size = 12 + ZipDword(old + record + 4), newRecord = out;
    memcpy(fresh + out, old + record, size);
    ZipPut32(fresh + out + 24, count - 1);
    ZipPut32(fresh + out + 32, count - 1);
    ZipPut32(fresh + out + 40, cdSize);
    ZipPut32(fresh + out + 48, newCd - (u32)s.delta);
    out += size;
    memcpy(fresh + out, old + s.endAt - LOCATOR64_SIZE, LOCATOR64_SIZE);
    ZipPut32(fresh + out + 8, newRecord - (u32)s.delta);
    out += LOCATOR64_SIZE;
  }
  endLength = length - s.endAt;
  memcpy(fresh + out, old + s.endAt, endLength);
  {
    /* Fields the ZIP64 record holds are all ones here and stay so. */
    u8* end = fresh + out;
    u16 onDisk = ZorWord(end + 8), total = ZorWord(end + 10);
    if (onDisk != 0xFFFFu && onDisk) end[8] = (u8)(onDisk - 1), end[9] = (u8)((onDisk - 1) >> 8);
    if (total != 0xFFFFu) end[10] = (u8)(total - 1), end[11] = (u8)((total - 1) >> 8);
    if (ZipDword(end + 12) != 0xFFFFFFFFu) ZipPut32(end + 12, cdSize);
    if (ZipDword(end + 16) != 0xFFFFFFFFu) ZipPut32(end + 16, newCd - (u32)s.delta);
  }
  out += endLength;
  if (_Seek(Area_Owner, 0) != 0 || _Write(Area_Owner, fresh, out) != out || !_Ch_Size(Area_Owner, out)) {
    Delete(old);
    return ARC_CURE_FAILED;
  }
  Delete(old);
  return ARC_REBUILT;
}
