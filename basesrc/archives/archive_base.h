/* What every archive procedure of archives.qbc shares: the answers the engine expects, the result bits
   they set, and small helpers over the engine's services (exact reads of the P file, writes of the
   entry, the procedure's state kept on the save stack between entries, and inflate over the zlib
   objects linked into the base). Everything here is static, so no helper becomes a public of the engine.
   docs/archives.md explains how a procedure is written. */
#ifndef ZOR_ARCHIVE_BASE_H
#define ZOR_ARCHIVE_BASE_H

#include "base_api.h"
#include <zlib.h>

/* Answers of an archive procedure's entry 0. */
#define ARC_ENTRY 0        /* an entry was written into the current file (or it is protected) */
#define ARC_UNSUPPORTED 1  /* the format version is not supported */
#define ARC_DONE 2         /* nothing more to extract */
#define ARC_IO_ERROR 3
/* Answers of its cure entry. */
#define ARC_REBUILT 3
#define ARC_CURE_IMPOSSIBLE 5
#define ARC_CURE_FAILED 12

/* RFlags bits archive procedures set. */
#define ARC_RF_CORRUPTED 0x20u
#define ARC_RF_PASSWORD 0x800u

/* AFlags bit: the procedure's state for this archive is on the save stack. */
#define ARC_STATE_SAVED 0x0001u

#define ARC_PIECE 32768u /* bytes moved per service call */

/* Reads exactly n bytes of the P file at its position. Returns: 1, or 0 when the file ends first. */
static inline int ArcRead(void* buffer, u32 n) {
  u8* p = (u8*)buffer;
  while (n) {
    u16 part = (u16)(n > ARC_PIECE ? ARC_PIECE : n);
    u32 got = _P_Read(Area_Owner, p, part);
    if (got != part) return 0;
    p += part;
    n -= part;
  }
  return 1;
}

/* Reads exactly n bytes of the P file at offset. Returns: 1, or 0 when they are not all there. */
/* Reads the next piece (at most ARC_PIECE bytes) of an entry's packed data into in. *left is what the
   entry has still to give; a short read ends it. Returns: the bytes read, 0 at the end. */
static inline u32 ArcReadPiece(u8* in, u32* left) {
  u32 part = *left > ARC_PIECE ? ARC_PIECE : *left;
  u32 got = part ? _P_Read(Area_Owner, in, (u16)part) : 0;
  *left = got == part ? *left - part : 0;
  return got;
}

static inline int ArcReadAt(u32 offset, void* buffer, u32 n) {
  if (offset > File_Length || n > File_Length - offset) return 0;
  if (_P_Seek(Area_Owner, (s32)offset, 0) != offset) return 0;
  return ArcRead(buffer, n);
}

/* Writes n bytes of the entry. Returns: 1, or 0 when the engine refused them (a spent budget, a full
   disk) or the write failed. */
static inline int ArcWrite(const void* buffer, u32 n) {
  return n == 0 || _Write(Area_Owner, buffer, n) == n;
}

/* The procedure's state between two calls for the same archive. Returns: 1 when it was there. */
static inline int ArcLoadState(void* state, u32 size, u32 magic) {
  u8 block[512];
  u32 got, tag;
  if (!(AFlags & ARC_STATE_SAVED) || size > sizeof block) return 0;
  AFlags &= (u16)~ARC_STATE_SAVED;
  got = _S_Load(Area_Owner, block);
  if (got != size) return 0;
  memcpy(&tag, block, sizeof tag);
  if (tag != magic) return 0;
  memcpy(state, block, size);
  return 1;
}

/* Keeps the state for the next call. Returns: 1, or 0 when there is no memory for it. */
static inline int ArcSaveState(const void* state, u32 size) {
  if (_S_Save(Area_Owner, state, size) != size) return 0;
  AFlags |= ARC_STATE_SAVED;
  return 1;
}

/* Sets the entry name (cut to 511 characters). */
static inline void ArcSetName(const char* name, u32 length) {
  if (length > sizeof Zip_Name - 1) length = sizeof Zip_Name - 1;
  memcpy(Zip_Name, name, length);
  Zip_Name[length] = '\0';
}

/* The CRC-16 of ARC and LHA (polynomial 0xA001, reflected, from 0) over n more bytes. */
static inline u32 ArcCrc16(u32 crc, const u8* p, u32 n) {
  static const u16 nibble[16] = {0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00, 0x2800, 0xE401,
                                 0xA001, 0x6C00, 0x7800, 0xB401, 0x5000, 0x9C01, 0x8801, 0x4400};
  while (n--) {
    crc ^= *p++;
    crc = (crc >> 4) ^ nibble[crc & 15];
    crc = (crc >> 4) ^ nibble[crc & 15];
  }
  return crc;
}

/* Outcome of moving one entry's data. */
#define ARC_MOVED 0    /* every byte arrived, the check value matches */
#define ARC_DAMAGED 1  /* the data ends early, does not decode or does not match its check value */
#define ARC_REFUSED 2  /* the engine refused the output: the work must stop */

/* Copies n stored bytes from the P file's position into the entry; *crc gets their CRC-32. */
static inline int ArcCopyStored(u32 n, u8* piece, u32* crc) {
  u32 c = crc32(0L, Z_NULL, 0);
  while (n) {
    u16 part = (u16)(n > ARC_PIECE ? ARC_PIECE : n);
    u32 got = _P_Read(Area_Owner, piece, part);
    if (got) c = crc32(c, piece, got);
    if (!ArcWrite(piece, got)) return ARC_REFUSED;
    if (got != part) {
      *crc = c;
      return ARC_DAMAGED;
    }
    n -= part;
  }
  *crc = c;
  return ARC_MOVED;
}

/* Inflates a deflate stream that starts at the P file's position and takes at most limit bytes into the
   entry. windowBits as inflateInit2 takes them (-15 raw deflate, 31 a gzip member). *used gets the input
   bytes the stream took, *crc the CRC-32 of the output, *size its length. The two buffers hold ARC_PIECE
   bytes each. */
static inline int ArcInflate(u32 limit, int windowBits, u8* in, u8* out, u32* used, u32* crc, u32* size) {
  z_stream z;
  int rc = Z_OK, result = ARC_MOVED;
  u32 left = limit, c = crc32(0L, Z_NULL, 0);
  memset(&z, 0, sizeof z);
  *used = 0;
  *size = 0;
  if (inflateInit2(&z, windowBits) != Z_OK) return ARC_REFUSED;
  while (rc != Z_STREAM_END) {
    u32 produced;
    if (z.avail_in == 0) {
      u16 part = (u16)(left > ARC_PIECE ? ARC_PIECE : left);
      u32 got = part ? _P_Read(Area_Owner, in, part) : 0;
      if (got == 0) {
        result = ARC_DAMAGED;  /* the stream ends before its last block */
        break;
      }
      left -= got;
      z.next_in = in;
      z.avail_in = got;
    }
    z.next_out = out;
    z.avail_out = ARC_PIECE;
    rc = inflate(&z, Z_NO_FLUSH);
    produced = ARC_PIECE - z.avail_out;
    if (produced) c = crc32(c, out, produced);
    if (!ArcWrite(out, produced)) {
      result = ARC_REFUSED;
      break;
    }
    if (rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && produced)) {
      result = ARC_DAMAGED;
      break;
    }
    if (_Rotate(Area_Owner, 1)) {
      result = ARC_REFUSED;
      break;
    }
  }
  *used = (u32)z.total_in;
  *size = (u32)z.total_out;
  *crc = c;
  inflateEnd(&z);
  return result;
}

#endif
