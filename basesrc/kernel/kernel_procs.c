/* The kernel procedures that tell programs from other files and present an object to the records
   entry by entry: for each entry they fill _Page_A, _Page_B, _Page_E and _Page_C and set _Sub_Type
   (the model is written down in docs/entry_model.md).

   A file is presented as entry 0, its start, then the places its code starts from: the CS:IP of an
   MZ program, the routines of a device driver, the targets of the jumps found there (through the
   jump records of every base, __DoJump, then the standard E9/E8/EB forms), and the new-style header
   behind an MZ stub. Every read is bounded by the length of the stream, every entry offset is checked
   against it, and no offset is presented twice, so a jump chain that loops ends. */
#include "base_api.h"
#include "entry_model.h"

void* memcpy(void* dest, const void* src, __SIZE_TYPE__ n);
void* memset(void* dest, int value, __SIZE_TYPE__ n);

int DoStdJump(const u8* code, u8 method, u16 p1, u16 p2, u16 p3);

/* Kinds of file, decided from the first bytes. */
#define KIND_DATA 0
#define KIND_COM 1
#define KIND_MZ 2
#define KIND_DRIVER 3

/* Offsets in an MZ header and a device-driver header. */
#define MZ_HEADER_PARAS 0x08u
#define MZ_IP 0x14u
#define MZ_CS 0x16u
#define MZ_RELOC_TABLE 0x18u
#define MZ_NEW_HEADER 0x3Cu
#define MZ_FULL_HEADER 0x1Cu   /* bytes an MZ header needs before CS:IP means anything */
#define DRV_STRATEGY 6u
#define DRV_INTERRUPT 8u
#define DRV_HEADER_SIZE 18u

#define PARTITION_TABLE 0x1BEu
#define PARTITION_COUNT 4u

/* State of the object being presented. It is published as _KernelEntryState (its first u32 is its
   size), so that the engine keeps it per nesting level: after an archive entry or an unpacked image was
   scanned, the container's own entries are still the ones presented. Initialised: an uninitialised
   static would start as 0x30 bytes in base code. */
struct KernEntryState {
  u32 size;
  u8 kind; /* KIND_* of the current file */
  u8 stage; /* 0 entry 0; then the stages of the kind, in order */
  u8 sub; /* _Sub_Type of the current entry, kept for the jump chain */
  u8 inChain; /* 1 while the current entry is code whose jumps are followed */
  u8 hops; /* jumps followed from the current entry point */
  u32 entryPos; /* file offset of _Page_A and _Page_C */
  s32 imageBase; /* file offset of the load image's first byte (COM: -0x100, so IP 100h is 0) */
  u32 segLinear; /* CS * 16 inside the load image, for IP arithmetic in the segment */
  u32 seen[ZOR_MAX_ENTRIES]; /* entry offsets already presented */
  u32 seenCount; /* entry offsets presented so far */
  u32 jumpTarget; /* set by DoStdJump */
  u8 jumpSet; /* 1 when jumpTarget is set */
  u8 partitions[64]; /* partition table of the master boot record being presented */
  u8 partition; /* next partition entry to present */
  u8 sectorHow; /* ZOR_PLACE_* of the sector in _Page_A */
  u16 sectorCx; /* its cylinder and sector (ZOR_PLACE_BIOS) */
  u8 sectorDh; /* its head (ZOR_PLACE_BIOS) */
};
struct KernEntryState KernelEntryState = {sizeof(struct KernEntryState), 0, 0, 0, 0, 0, 0, 0, 0, {0}, 0, 0, 0, {0},
                                          0, 0, 0, 0};
static struct KernEntryState* const kern = &KernelEntryState;

/* Published as _KernelFillsPageC: GetFirstEntry of a file writes all of _Page_C (the entry's bytes and
   zeros behind them, KernReadAt) before it reads any of it, so the engine need not zero that page at
   the start of the object only to have it written again here. */
u32 KernelFillsPageC = 1;

/* ---- file kinds --------------------------------------------------------------------------------- */

static int KernIsMz(const u8* h, u32 len) {
  return len >= 2 && ((h[0] == 'M' && h[1] == 'Z') || (h[0] == 'Z' && h[1] == 'M'));
}

/* A device-driver header: next-driver pointer FFFF:FFFF, strategy and interrupt routines inside the file
   and behind the header. */
static int KernIsDriver(const u8* h, u32 len) {
  u16 strategy, interrupt;
  if (len < DRV_HEADER_SIZE) return 0;
  if (ZorDword(h) != 0xFFFFFFFFu) return 0;
  strategy = ZorWord(h + DRV_STRATEGY);
  interrupt = ZorWord(h + DRV_INTERRUPT);
  return strategy >= DRV_HEADER_SIZE && strategy < len && interrupt >= DRV_HEADER_SIZE && interrupt < len;
}

/* A leading near jump, near call or short jump with its operand inside the file. */
static int KernStartsWithJump(const u8* h, u32 len) {
  if (len >= 3 && (h[0] == 0xE9 || h[0] == 0xE8)) return 1;
  return len >= 2 && h[0] == 0xEB;
}

typedef struct {
  u8 length;
  u8 bytes[9];
} KernMagic;

/* Archives: known content, and what _GetArchOffs looks for behind a program. */
static const KernMagic kernArchiveMagic[] = {
    {4, "PK\x03\x04"},                        /* zip */
    {4, "Rar!"},                               /* rar */
    {2, "\x60\xEA"},                           /* arj */
    {4, "MSCF"},                               /* cabinet */
    {2, "\x1F\x8B"},                           /* gzip */
};

/* Other content that is no program but that the bases know. */
static const KernMagic kernOtherMagic[] = {
    {9, "X5O!P%@AP"},                          /* the anti-virus test file */
    {8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"},   /* compound document */
    {5, "From "},                              /* mailbox */
};

static int KernStartsWithOneOf(const KernMagic* table, u32 count, const u8* h, u32 len) {
  u32 i, k;
  for (i = 0; i < count; ++i) {
    const KernMagic* m = &table[i];
    if (len < m->length) continue;
    for (k = 0; k < m->length && h[k] == m->bytes[k]; ++k) {
    }
    if (k == m->length) return 1;
  }
  return 0;
}

#define KERN_COUNT(table) (sizeof table / sizeof table[0])

static int KernIsArchive(const u8* h, u32 len) {
  return KernStartsWithOneOf(kernArchiveMagic, KERN_COUNT(kernArchiveMagic), h, len);
}

static int KernIsKnownContent(const u8* h, u32 len) {
  return KernIsArchive(h, len) || KernStartsWithOneOf(kernOtherMagic, KERN_COUNT(kernOtherMagic), h, len);
}

static char KernUpper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

/* Extensions of programs DOS runs or loads: a file so named is a program even without a telling start. */
static const char* const kernProgramExts[] = {"COM", "EXE", "SYS", "BIN", "OVL", "OVR",
                                               "DRV", "DLL", "SCR", "CPL", "PIF"};

static int KernHasProgramExt(const char* ext) {
  u32 i, k;
  if (!ext || ext[0] != '.') return 0;
  for (i = 0; i < sizeof kernProgramExts / sizeof kernProgramExts[0]; ++i) {
    const char* name = kernProgramExts[i];
    for (k = 0; name[k] && KernUpper(ext[1 + k]) == name[k]; ++k) {
    }
    if (!name[k] && ext[1 + k] == 0) return 1;
  }
  return 0;
}

static u8 KernClassify(const u8* h, u32 len, const char* ext) {
  if (KernIsMz(h, len)) return KIND_MZ;
  if (KernIsDriver(h, len)) return KIND_DRIVER;
  if (KernStartsWithJump(h, len) || KernHasProgramExt(ext)) return KIND_COM;
  return KIND_DATA;
}

/* ---- reading pages ------------------------------------------------------------------------------ */

/* Reads up to size bytes at pos into dst, never past the end of the stream; the rest of dst is zeroed
   so that no byte of an earlier entry or object is mistaken for this one's.
   Returns: the bytes read (0 when pos is past the end or the read failed). */
static u32 KernReadAt(u8* dst, u32 size, u32 pos) {
  u32 want, got;
  if (pos >= File_Length) {
    memset(dst, 0, size);
    return 0;
  }
  want = File_Length - pos;
  if (want > size) want = size;
  got = 0;
  if (_Seek(Area_Owner, pos) == pos) got = _Read(Area_Owner, dst, want);
  if (got > want) got = want;  /* a service answering more than asked must not make us trust stale bytes */
  if (got < size) memset(dst + got, 0, size - got);
  return got;
}

/* Fills the pages of an entry at pos. Returns: 1 when at least one byte of the entry was read. */
static int KernLoadPages(u32 pos) {
  u32 tail = File_Length > ZOR_SMALL_PAGE ? File_Length - ZOR_SMALL_PAGE : 0;
  u32 got = KernReadAt(Page_C, ZOR_LARGE_PAGE, pos);
  memcpy(Page_A, Page_C, ZOR_SMALL_PAGE);
  memcpy(Page_B, Page_C + ZOR_SMALL_PAGE, ZOR_SMALL_PAGE);
  KernReadAt(Page_E, ZOR_SMALL_PAGE, tail);
  return got > 0;
}

/* ---- entries ------------------------------------------------------------------------------------ */

static int KernSeen(u32 pos) {
  u32 i;
  for (i = 0; i < kern->seenCount; ++i)
    if (kern->seen[i] == pos) return 1;
  return 0;
}

/* Presents the entry at pos with the sub-type given. Returns: 1 when it was set up; 0 when pos lies
   outside the stream, was presented before, the entry budget is spent or nothing could be read. */
static int KernPresent(u32 pos, u8 sub, u8 isCode, u8 hops) {
  if (pos >= File_Length || KernSeen(pos) || kern->seenCount >= ZOR_MAX_ENTRIES) return 0;
  if (!KernLoadPages(pos)) return 0;
  kern->seen[kern->seenCount++] = pos;
  kern->entryPos = pos;
  kern->sub = sub;
  kern->inChain = isCode;
  kern->hops = hops;
  Sub_Type = sub;
  return 1;
}

/* Sets the segment that jumps of the next entry point are computed in. */
static void KernSetSegment(s32 imageBase, u32 segLinear) {
  kern->imageBase = imageBase;
  kern->segLinear = segLinear & 0xFFFFFu;
}

/* File offset of IP in the current segment (real-mode arithmetic: the linear address wraps at 1 MB). */
static s32 KernOffsetOfIp(u32 ip) {
  return kern->imageBase + (s32)((kern->segLinear + (ip & 0xFFFFu)) & 0xFFFFFu);
}

/* The next stage of the current kind. Returns: 1 when it presented an entry. */
static int KernPresentStage(u8 stage) {
  u32 len = File_Length;
  if (kern->kind == KIND_MZ) {
    if (stage == 1 && len >= MZ_FULL_HEADER) {
      u32 paras = ZorWord(Header + MZ_HEADER_PARAS);
      s32 entry;
      KernSetSegment((s32)(paras * 16u), (u32)ZorWord(Header + MZ_CS) * 16u);
      entry = KernOffsetOfIp(ZorWord(Header + MZ_IP));
      return KernPresent((u32)entry, ZOR_SUB_MZ_ENTRY, 1, 0);
    }
    if (stage == 2 && len >= 0x40u && ZorWord(Header + MZ_RELOC_TABLE) >= 0x40u) {
      u32 at = ZorDword(Header + MZ_NEW_HEADER);
      u8 sig[4];
      if (at < 0x40u || at >= len || KernReadAt(sig, sizeof sig, at) < 2) return 0;
      /* Without a new-style signature the offset is only data of a plain MZ program. */
      if (!((sig[0] == 'N' && sig[1] == 'E') || (sig[0] == 'L' && (sig[1] == 'E' || sig[1] == 'X')) ||
            (sig[0] == 'P' && sig[1] == 'E' && sig[2] == 0 && sig[3] == 0)))
        return 0;
      return KernPresent(at, ZOR_SUB_NEW_EXE, 0, 0);
    }
    return 0;
  }
  if (kern->kind == KIND_DRIVER && (stage == 1 || stage == 2)) {
    KernSetSegment(0, 0);
    return KernPresent(ZorWord(Header + (stage == 1 ? DRV_STRATEGY : DRV_INTERRUPT)), ZOR_SUB_DRIVER, 1, 0);
  }
  return 0;
}

#define KERN_LAST_STAGE 2

/* Follows one jump from the current entry point. Returns: 1 with *target set. */
static int KernFollowJump(u32* target) {
  kern->jumpSet = 0;
  /* The jump records of every base first, so a base can teach forms the standard decoding lacks. */
  if (_DoJump(Area_Owner, Page_A) && kern->jumpSet) {
    *target = kern->jumpTarget;
    return 1;
  }
  kern->jumpSet = 0;
  switch (Page_A[0]) {
    case 0xE9:
    case 0xE8:
      if (!DoStdJump(Page_A, ZOR_JUMP_REL16, 1, 3, 0)) return 0;
      break;
    case 0xEB:
      if (!DoStdJump(Page_A, ZOR_JUMP_REL8, 1, 2, 0)) return 0;
      break;
    default:
      return 0;
  }
  *target = kern->jumpTarget;
  return kern->jumpSet;
}

/* ---- sector objects ----------------------------------------------------------------------------- */

/* Remembers where the sector now in _Page_A was read, so a cure writes it back to the same place. */
static void KernSectorAt(u8 how, u16 cylSector, u8 head) {
  kern->sectorHow = how;
  kern->sectorCx = cylSector;
  kern->sectorDh = head;
}

static int KernFirstSector(void) {
  memset(Page_A, 0, ZOR_SMALL_PAGE);
  memset(Page_B, 0, ZOR_SMALL_PAGE);
  memset(Page_E, 0, ZOR_SMALL_PAGE);
  kern->sectorHow = ZOR_PLACE_NONE;
  if (Object_Type == ZOR_OBJECT_MBR) {
    if (!_Read_13(Area_Owner, Disk, 0x0001, 0, 1, Page_A)) return 0;
    KernSectorAt(ZOR_PLACE_BIOS, 0x0001, 0);
    memcpy(kern->partitions, Page_A + PARTITION_TABLE, sizeof kern->partitions);
    memcpy(Page_B, Page_A, ZOR_SECTOR);
    Sub_Type = ZOR_SUB_MBR;
    return 1;
  }
  if (!_Read_25(Area_Owner, Drive, 0, 1, Page_A)) return 0;
  KernSectorAt(ZOR_PLACE_LOGICAL, 0, 0);
  Sub_Type = Drive < 2 ? ZOR_SUB_FLOPPY_BOOT : ZOR_SUB_BOOT;
  return 1;
}

/* The boot sector of the next partition with a type, read at its starting head/cylinder/sector; the
   master boot record stays in _Page_B. */
static int KernNextPartition(void) {
  while (kern->partition < PARTITION_COUNT) {
    const u8* p = kern->partitions + 16u * kern->partition++;
    u16 cylSector = (u16)(p[2] | (p[3] << 8));
    if (p[4] == 0 || (cylSector & 0x3Fu) == 0) continue;  /* unused entry, or sector 0 which does not exist */
    if (!_Read_13(Area_Owner, Disk, cylSector, p[1], 1, Page_A)) continue;
    KernSectorAt(ZOR_PLACE_BIOS, cylSector, p[1]);
    Sub_Type = ZOR_SUB_BOOT;
    return 1;
  }
  return 0;
}

/* End of the load image of an MZ program, from its page counts (a last-page count of 0 means a full
   last page). Returns: the file offset, 0 when the header is too short to say. */
static u32 KernMzImageEnd(void) {
  u32 pages, last;
  if (File_Length < MZ_FULL_HEADER) return 0;
  pages = ZorWord(Header + 4);
  last = ZorWord(Header + 2) % 512u;
  if (pages == 0) return 0;
  return last ? (pages - 1u) * 512u + last : pages * 512u;
}

/* The end of an ELF image (32 or 64 bits): the furthest of its section header table and the file parts
   of its segments. Returns: 0 when the header is not one. */
static u32 KernElfImageEnd(void) {
  u8 ph[56];
  u32 end, wide, count, entry, at, i;
  if (File_Length < 52 || Header[0] != 0x7F || Header[1] != 'E' || Header[2] != 'L' || Header[3] != 'F') return 0;
  if (Header[4] != 1 && Header[4] != 2) return 0;
  if (Header[5] != 1) return 0; /* the fields are read little-endian */
  wide = Header[4] == 2;
  if (wide) {
    if (File_Length < 64 || ZorDword(Header + 0x2C) || ZorDword(Header + 0x24)) return 0; /* beyond 4 GB */
    end = ZorDword(Header + 0x28) + (u32)ZorWord(Header + 0x3A) * ZorWord(Header + 0x3C);
    at = ZorDword(Header + 0x20);
    entry = ZorWord(Header + 0x36);
    count = ZorWord(Header + 0x38);
  } else {
    end = ZorDword(Header + 0x20) + (u32)ZorWord(Header + 0x2E) * ZorWord(Header + 0x30);
    at = ZorDword(Header + 0x1C);
    entry = ZorWord(Header + 0x2A);
    count = ZorWord(Header + 0x2C);
  }
  if (entry < (wide ? 56u : 32u) || entry > sizeof ph) return end;
  for (i = 0; i < count && i < 64; ++i, at += entry) {
    u32 part;
    if (KernReadAt(ph, entry, at) < entry) break;
    part = wide ? ZorDword(ph + 8) + ZorDword(ph + 32) : ZorDword(ph + 4) + ZorDword(ph + 16);
    if (part > end) end = part;
  }
  return end;
}

/* ---- the kernel procedures ---------------------------------------------------------------------- */

int IsProgram(const u8* area, const char* ext) {
  u32 len = ZorDword(area + ZOR_WA_FILE_LENGTH);
  int bits = 0;
  /* Every test reads at most the first ten bytes, which the engine has read into _Header. */
  if (KernIsMz(area, len) || KernIsDriver(area, len) || KernStartsWithJump(area, len)) bits |= ZOR_PROG_CONTENT;
  if (KernIsKnownContent(area, len)) bits |= ZOR_PROG_KNOWN;
  if (KernHasProgramExt(ext)) bits |= ZOR_PROG_BY_NAME;
  return bits;
}

int DoStdJump(const u8* code, u8 method, u16 p1, u16 p2, u16 p3) {
  s32 at, target;
  u32 ip;
  (void)p3;
  if (!code) return 0;
  /* Where the code bytes lie in the file: they are a copy of the current entry's pages. */
  if (code >= Page_A && code < Page_A + ZOR_SMALL_PAGE)
    at = (s32)kern->entryPos + (s32)(code - Page_A);
  else if (code >= Page_C && code < Page_C + ZOR_LARGE_PAGE)
    at = (s32)kern->entryPos + (s32)(code - Page_C);
  else
    return 0;
  ip = (u32)(at - kern->imageBase) - kern->segLinear;
  switch (method) {
    case ZOR_JUMP_REL16:
      if (p1 > 62) return 0;
      target = KernOffsetOfIp(ip + p2 + (u32)(s32)(s16)ZorWord(code + p1));
      break;
    case ZOR_JUMP_REL8:
      if (p1 > 63) return 0;
      target = KernOffsetOfIp(ip + p2 + (u32)(s32)(s8)code[p1]);
      break;
    case ZOR_JUMP_ABS16:
      if (p1 > 62) return 0;
      target = KernOffsetOfIp((u32)ZorWord(code + p1) + p2);
      break;
    case ZOR_JUMP_FILE_OFFS:
      target = (s32)((u32)p1 | ((u32)p2 << 16));
      break;
    default:
      return 0;
  }
  if (target < 0 || (u32)target >= File_Length) return 0;  /* a jump out of the file is not followed */
  kern->jumpTarget = (u32)target;
  kern->jumpSet = 1;
  return 1;
}

u32 KernelEntryOffset(void) { return kern->entryPos; }

int KernelSectorPlace(u16* cylSector, u8* head) {
  if (cylSector) *cylSector = kern->sectorCx;
  if (head) *head = kern->sectorDh;
  return kern->sectorHow;
}

int GetFirstEntry(void) {
  kern->stage = 0;
  kern->entryPos = 0;
  kern->sectorHow = ZOR_PLACE_NONE;
  kern->seenCount = 0;
  kern->inChain = 0;
  kern->hops = 0;
  kern->jumpSet = 0;
  kern->partition = 0;
  KernSetSegment(-0x100, 0);
  if (Object_Type == ZOR_OBJECT_MBR || Object_Type == ZOR_OBJECT_BOOT) return KernFirstSector();
  if (Object_Type != ZOR_OBJECT_FILE || File_Length == 0) return 0;  /* memory is searched without entries */
  /* The kinds need at most the first ten bytes, which the engine has read into _Header. */
  kern->kind = KernClassify(Header, File_Length, Ext);
  if (!KernPresent(0, kern->kind == KIND_MZ       ? ZOR_SUB_MZ_HEADER
                      : kern->kind == KIND_DRIVER ? ZOR_SUB_DRIVER
                      : kern->kind == KIND_COM    ? ZOR_SUB_COM
                                                : ZOR_SUB_DATA,
                   kern->kind == KIND_COM, 0))
    return 0;
  /* _Header holds the first kilobyte from now on, so records can check the start of the file beyond
     the 64 bytes the engine read, whatever entry is current. */
  memcpy(Header, Page_C, ZOR_SMALL_PAGE);
  return 1;
}

int GetNextEntry(void) {
  if (Object_Type == ZOR_OBJECT_MBR) return KernNextPartition();
  if (Object_Type != ZOR_OBJECT_FILE) return 0;
  while (kern->inChain && kern->hops < ZOR_MAX_HOPS) {
    u32 target;
    if (!KernFollowJump(&target)) break;
    if (KernPresent(target, kern->sub, 1, (u8)(kern->hops + 1))) return 1;
    break;  /* outside the stream or seen before: the chain ends here */
  }
  kern->inChain = 0;
  while (kern->stage < KERN_LAST_STAGE)
    if (KernPresentStage(++kern->stage)) return 1;
  return 0;
}

int GetArchOffs(void) {
  u8 probe[ZOR_SECTOR];
  u32 end, got, i;
  if (Object_Type != ZOR_OBJECT_FILE) return 0;
  /* Self-extractors of DOS and Windows are MZ programs, those of Linux (arj -je) ELF programs. */
  end = KernIsMz(Header, File_Length) ? KernMzImageEnd() : KernElfImageEnd();
  if (end == 0 || end >= File_Length) return 0;
  /* Self-extractors put their archive right behind the image, sometimes after a little padding. */
  got = KernReadAt(probe, sizeof probe, end);
  for (i = 0; i < got; ++i)
    if (KernIsArchive(probe + i, got - i)) return (int)(end + i);
  return 0;
}
