/* tar archives: ustar, GNU and old v7 headers, told apart from other data by the header checksum. Long
   names come from the GNU "././@LongLink" entries and from the path records of pax headers; ustar names
   from their prefix and name fields. Regular files are entries; folders, links and devices are not. */
#include <string.h>

#include "archive_base.h"

#define TAR_MAGIC 0x52415431u /* state tag */
#define TAR_BLOCK 512u
#define TAR_NAME 100u
#define TAR_PREFIX 155u

typedef struct {
  u32 magic;
  u32 next;     /* file offset of the next header */
  u8 damaged;
  u8 pad[3];
} TarState;

/* An octal field, or the base-256 form GNU tar writes for large values (only 32 bits are kept).
   Returns: the value; *ok 0 when the field holds anything else. */
static u32 TarNumber(const u8* field, u32 n, int* ok) {
  u32 v = 0, i = 0;
  if (field[0] & 0x80) {
    for (i = 1; i < n; ++i) v = (v << 8) | field[i];
    return v;
  }
  while (i < n && field[i] == ' ') ++i;
  for (; i < n && field[i] >= '0' && field[i] <= '7'; ++i) v = (v << 3) | (u32)(field[i] - '0');
  if (i < n && field[i] != ' ' && field[i] != '\0') *ok = 0;
  return v;
}

/* The header checksum: the sum of its bytes with the checksum field taken as blanks. */
static int TarHeaderValid(const u8* h) {
  u32 sum = 0, i;
  int ok = 1;
  u32 stated = TarNumber(h + 148, 8, &ok);
  for (i = 0; i < TAR_BLOCK; ++i) sum += (i >= 148 && i < 156) ? ' ' : h[i];
  return ok && h[0] && sum == stated;
}

static int TarIsZeroBlock(const u8* h) {
  u32 i;
  for (i = 0; i < TAR_BLOCK; ++i)
    if (h[i]) return 0;
  return 1;
}

static u32 TarBlocks(u32 size) { return (size + TAR_BLOCK - 1) / TAR_BLOCK * TAR_BLOCK; }

/* The "path=" record of a pax header's data into name. Returns: its length, 0 when there is none. */
static u32 TarPaxPath(const u8* data, u32 size, char* name, u32 room) {
  u32 at = 0;
  while (at < size) {
    int ok = 1;
    u32 length = 0, k = at;
    while (k < size && data[k] >= '0' && data[k] <= '9') length = length * 10 + (u32)(data[k++] - '0');
    if (!length || at + length > size || k >= size || data[k] != ' ') return 0;
    (void)ok;
    if (length > (k + 1 - at) + 5 && memcmp(data + k + 1, "path=", 5) == 0) {
      u32 n = at + length - (k + 6) - 1; /* without the closing line feed */
      if (n > room - 1) n = room - 1;
      memcpy(name, data + k + 6, n);
      name[n] = '\0';
      return n;
    }
    at += length;
  }
  return 0;
}

/* Hands out the next regular file. Returns: ARC_ENTRY or ARC_DONE. */
static int TarNext(TarState* s, u8* piece) {
  char longName[512];
  u32 longLength = 0;
  for (;;) {
    u8 h[TAR_BLOCK];
    u32 size, data, n;
    int ok = 1, moved;
    u8 type;
    if (!ArcReadAt(s->next, h, TAR_BLOCK)) {
      if (s->next < File_Length) s->damaged = 1; /* a header cut short */
      return ARC_DONE;
    }
    if (TarIsZeroBlock(h)) return ARC_DONE;
    if (!TarHeaderValid(h)) {
      s->damaged = 1;
      return ARC_DONE;
    }
    size = TarNumber(h + 124, 12, &ok);
    type = h[156];
    data = s->next + TAR_BLOCK;
    if (!ok || data + TarBlocks(size) < data) {
      s->damaged = 1;
      return ARC_DONE;
    }
    s->next = data + TarBlocks(size);
    if (type == 'L' || type == 'x') {
      /* The name of the next entry, in this entry's data. */
      u32 keep = size < ARC_PIECE ? size : ARC_PIECE;
      if (!ArcReadAt(data, piece, keep)) {
        s->damaged = 1;
        return ARC_DONE;
      }
      if (type == 'L') {
        longLength = keep < sizeof longName ? keep : sizeof longName - 1;
        memcpy(longName, piece, longLength);
        longName[longLength] = '\0';
        longLength = (u32)strlen(longName);
      } else {
        longLength = TarPaxPath(piece, keep, longName, sizeof longName);
      }
      continue;
    }
    if (type != '0' && type != '\0' && type != '7') {
      longLength = 0; /* folders, links, devices, global pax headers: nothing to scan */
      continue;
    }
    if (longLength) {
      ArcSetName(longName, longLength);
    } else {
      char name[TAR_PREFIX + 1 + TAR_NAME + 1];
      u32 p = 0;
      if (memcmp(h + 257, "ustar", 5) == 0 && h[345]) {
        for (n = 0; n < TAR_PREFIX && h[345 + n]; ++n) name[p++] = (char)h[345 + n];
        name[p++] = '/';
      }
      for (n = 0; n < TAR_NAME && h[n]; ++n) name[p++] = (char)h[n];
      ArcSetName(name, p);
    }
    longLength = 0;
    if (!_CheckExt(Area_Owner)) continue;
    if (_P_Seek(Area_Owner, (s32)data, 0) != data) {
      s->damaged = 1;
      return ARC_DONE;
    }
    {
      u32 crc;
      moved = ArcCopyStored(size, piece, &crc);
    }
    if (moved == ARC_REFUSED) return ARC_DONE;
    if (moved == ARC_DAMAGED) s->damaged = 1;
    return ARC_ENTRY;
  }
}

int decode(void) {
  TarState s;
  u8* piece;
  int answer;
  if (P_N == 0) {
    u8 h[TAR_BLOCK];
    u32 at = _P_Seek(Area_Owner, 0, 1);
    return ArcReadAt(at, h, TAR_BLOCK) && TarHeaderValid(h) ? 0 : ARC_DONE;
  }
  if (!ArcLoadState(&s, sizeof s, TAR_MAGIC)) {
    memset(&s, 0, sizeof s);
    s.magic = TAR_MAGIC;
    s.next = _P_Seek(Area_Owner, 0, 1);
  }
  piece = (u8*)New(ARC_PIECE);
  if (!piece) return ARC_IO_ERROR;
  answer = TarNext(&s, piece);
  Delete(piece);
  if (answer == ARC_ENTRY) return ArcSaveState(&s, sizeof s) ? ARC_ENTRY : ARC_IO_ERROR;
  if (s.damaged) RFlags |= ARC_RF_CORRUPTED;
  return answer;
}
