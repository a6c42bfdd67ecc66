/* ARJ archives: the main header, then one header per file, each followed by its data; a header of size
   0 ends the archive. Every header carries a CRC-32, so damage is told from data. Files stored (method
   0) or packed by methods 1-3 (static Huffman) and 4 (fastest) are entries; folders and volume labels
   are not; a garbled (password) file is reported as protected. A file of another method is passed over
   and makes the archive an unknown format once the other entries are out.

   Volume sets (arj a -v): a file may go on in the next volume (name.arj, name.a01, name.a02 ...), each
   part packed on its own with its own CRC. A file is handed out by the volume where it starts, whole:
   its further parts are read from the volumes after it, opened through the engine's volume service
   (only a top-level archive may open other files). The part a volume starts with that began in the one
   before is passed over when that volume is there. Where a volume cannot be opened, the parts at hand
   are scanned as they are and the archive is reported corrupted: the set is incomplete. */
#include <string.h>

#include "lzh_decode.h"

#define ARJ_MAGIC 0x314A5241u /* state tag */
#define ARJ_HEADER_MAX 2600u
#define ARJ_GARBLED 0x01u
#define ARJ_VOLUME 0x04u   /* the file goes on in the next volume */
#define ARJ_EXTFILE 0x08u  /* the file began in the volume before */
#define ARJ_MAX_VOLUMES 999u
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
  u8 unknown; /* a file of a method this base does not decode was passed over */
  u8 ended;   /* the last file went on into the next volume: nothing of this volume is left */
  u8 pad;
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

/* The name of the volume `hop` volumes away from the one named `own` (negative: before it) into
   Full_Name: name.arj, name.a01 ... name.a99, name.100 ... Returns: 1, 0 when there is no such name. */
static int ArjVolumeName(const char* own, s32 hop) {
  u32 length, dot = 0, n = 0;
  s32 number;
  int upper;
  char* e;
  for (length = 0; length < sizeof Full_Name - 1 && own[length]; ++length) {
    if (own[length] == '.') dot = length + 1;
    if (own[length] == '/' || own[length] == '\\') dot = 0;
  }
  if (!dot || length - dot != 3) return 0;
  memcpy(Full_Name, own, length + 1);
  e = Full_Name + dot;
  if (e[1] >= '0' && e[1] <= '9' && e[2] >= '0' && e[2] <= '9') {
    n = (u32)(e[1] - '0') * 10u + (u32)(e[2] - '0');
    if (e[0] >= '0' && e[0] <= '9') n += (u32)(e[0] - '0') * 100u;
  }
  number = (s32)n + hop;
  if (number < 0 || number > (s32)ARJ_MAX_VOLUMES) return 0;
  upper = e[0] >= 'A' && e[0] <= 'Z';
  if (number == 0) {
    e[0] = upper ? 'A' : 'a';
    e[1] = upper ? 'R' : 'r';
    e[2] = upper ? 'J' : 'j';
  } else {
    e[0] = number >= 100 ? (char)('0' + number / 100) : upper ? 'A' : 'a';
    e[1] = (char)('0' + number / 10 % 10);
    e[2] = (char)('0' + number % 10);
  }
  return 1;
}

/* The length of a file header's name. */
static u32 ArjNameLength(const ArjHeader* a) {
  u32 first = a->h[0], n;
  for (n = 0; first + n < a->size && a->h[first + n]; ++n) {
  }
  return n;
}

/* One header's data into the entry (appended to what is there). Returns: ARC_MOVED, ARC_DAMAGED,
   ARC_REFUSED, or ARC_UNSUPPORTED for a method this base does not decode. */
static int ArjMovePart(const ArjHeader* a) {
  u32 packed = ZorDword(a->h + 12), size = ZorDword(a->h + 16), crc = ZorDword(a->h + 20), got;
  u8 method = a->h[5];
  int moved;
  if (method > 4) return ARC_UNSUPPORTED;
  if (_P_Seek(Area_Owner, (s32)a->data, 0) != a->data) return ARC_DAMAGED;
  if (method == 0) {
    u8* piece = (u8*)New(ARC_PIECE);
    if (!piece) return ARC_REFUSED;
    moved = ArcCopyStored(size < packed ? size : packed, piece, &got);
    Delete(piece);
    if (moved == ARC_MOVED && (got != crc || size != packed)) moved = ARC_DAMAGED;
  } else {
    moved = method == 4 ? LzhDecodeArjFastest(packed, size, &got) : LzhDecodeHuffman(packed, size, LZH_NPMAX, 5, &got);
    if (moved == ARC_MOVED && got != crc) moved = ARC_DAMAGED;
  }
  return moved;
}

/* Whether a file header names the file of `name`, n bytes. */
static int ArjSameName(const ArjHeader* a, const u8* name, u32 n) {
  u32 m = ArjNameLength(a);
  return (m > 256 ? 256 : m) == n && memcmp(a->h + a->h[0], name, n) == 0;
}

/* The first file header of the volume now open as the P file (behind its main header). Returns: 1. */
static int ArjFirstFile(ArjHeader* a) {
  if (!ArjReadHeader(0, a) || a->size == 0 || a->h[6] != 2) return 0;
  return ArjReadHeader(a->data, a) && a->size != 0;
}

/* The rest of a file that goes on beyond this volume: part after part from the volumes after it, then
   the P file back on the volume named `own`. Returns: ARC_MOVED, ARC_DAMAGED (a volume or a part is
   missing or damaged) or ARC_REFUSED. */
static int ArjFollowVolumes(ArjHeader* a, const char* own) {
  u8 name[256];
  u32 n = ArjNameLength(a), hop;
  int result = ARC_MOVED, away = 0;
  if (n > sizeof name) n = sizeof name;
  memcpy(name, a->h + a->h[0], n);
  for (hop = 1; (a->h[4] & ARJ_VOLUME) && hop <= ARJ_MAX_VOLUMES; ++hop) {
    int moved;
    if (!ArjVolumeName(own, (s32)hop) || !_NextVolume(Area_Owner)) {
      result = ARC_DAMAGED;
      break;
    }
    away = 1;
    if (!ArjFirstFile(a) || !(a->h[4] & ARJ_EXTFILE) || ArjSameName(a, name, n) == 0) {
      result = ARC_DAMAGED;
      break;
    }
    moved = ArjMovePart(a);
    if (moved == ARC_REFUSED) return ARC_REFUSED;
    if (moved != ARC_MOVED) {
      result = ARC_DAMAGED;
      break;
    }
  }
  /* Back on the archive itself, so that the entry and the archive keep its name. */
  memcpy(Full_Name, own, sizeof Full_Name);
  if (away && !_NextVolume(Area_Owner)) result = ARC_DAMAGED;
  return result;
}

/* Whether the volume before this one is there (then the part this volume starts with is handed out
   with it). The P file stays on this volume. Returns: 1 there, 0 not there, -1 when this volume could
   not be opened again. */
static int ArjVolumeBeforeIsThere(const char* own) {
  int there;
  if (!ArjVolumeName(own, -1)) return 0;
  there = _NextVolume(Area_Owner);
  memcpy(Full_Name, own, sizeof Full_Name);
  if (there && !_NextVolume(Area_Owner)) return -1;
  return there;
}

static int ArjNext(ArjState* s) {
  ArjHeader* a = (ArjHeader*)New(sizeof(ArjHeader));
  char* own = (char*)New(sizeof Full_Name);
  int answer = ARC_DONE;
  if (!a || !own) {
    Delete(a);
    Delete(own);
    return ARC_IO_ERROR;
  }
  memcpy(own, Full_Name, sizeof Full_Name);
  own[sizeof Full_Name - 1] = 0;
  while (!s->ended) {
    u32 packed, n, first;
    u8 type, flags;
    int moved;
    if (!ArjReadHeader(s->next, a)) {
      s->damaged = 1;
      break;
    }
    if (a->size == 0) break;
    first = a->h[0];
    flags = a->h[4];
    type = a->h[6];
    packed = ZorDword(a->h + 12);
    if (a->data + packed < a->data) {
      s->damaged = 1;
      break;
    }
    s->next = a->data + packed;
    if (type != ARJ_BINARY && type != ARJ_TEXT) continue;
    if (flags & ARJ_EXTFILE) {
      int before = ArjVolumeBeforeIsThere(own);
      if (before < 0) {
        s->damaged = 1; /* the P file is no longer this volume */
        break;
      }
      if (before) continue; /* handed out with that volume */
    }
    for (n = 0; first + n < a->size && a->h[first + n]; ++n) {
    }
    ArcSetName((const char*)a->h + first, n);
    if (!_CheckExt(Area_Owner)) continue;
    if (flags & ARJ_GARBLED) {
      RFlags |= ARC_RF_PASSWORD;
      answer = ARC_ENTRY;
      break;
    }
    moved = ArjMovePart(a);
    if (moved == ARC_UNSUPPORTED) {
      s->unknown = 1;
      continue;
    }
    if (flags & ARJ_EXTFILE) s->damaged = 1; /* the start of the file is not at hand */
    if (flags & ARJ_VOLUME) {
      s->ended = 1; /* a file going on is the last of its volume */
      if (moved != ARC_REFUSED) {
        int rest = ArjFollowVolumes(a, own);
        if (rest == ARC_REFUSED || moved == ARC_MOVED) moved = rest;
      }
    }
    if (moved == ARC_REFUSED) break;
    if (moved == ARC_DAMAGED) s->damaged = 1;
    answer = ARC_ENTRY;
    break;
  }
  Delete(own);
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
  return s.unknown ? ARC_UNSUPPORTED : answer;
}
