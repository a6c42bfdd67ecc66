/* gzip files: one entry, the data of every member one after the other (as gzip itself gives them back),
   named by the first member's stored name or by the file's own name without its ".gz". A .tar.gz thus
   comes out as a tar, which the tar procedure takes apart in turn. */
#include <string.h>

#include "archive_base.h"

#define GZ_HANDED_OUT 0x0002u /* AFlags: the entry was given; the next call ends the archive */
#define GZ_DAMAGED 0x0004u    /* AFlags: the data ended early or failed its check; told when the archive ends */
#define GZ_HEADER 10u
#define GZ_METHOD_DEFLATE 8
#define GZ_FEXTRA 0x04u
#define GZ_FNAME 0x08u

/* The entry's name: the stored name, else the file's name with ".gz" (or ".tgz" as ".tar") taken off. */
static void GzName(const u8* header, u32 got) {
  u32 at = GZ_HEADER, n;
  const char* own = Name ? Name : "";
  if (header[3] & GZ_FEXTRA) at += 2 + (at + 2 <= got ? ZorWord(header + at) : got);
  if ((header[3] & GZ_FNAME) && at < got) {
    for (n = 0; at + n < got && header[at + n]; ++n) {
    }
    if (n) {
      ArcSetName((const char*)header + at, n);
      return;
    }
  }
  n = (u32)strlen(own);
  if (n > 4 && (own[n - 4] == '.' || own[n - 4] == '-') && (own[n - 3] | 0x20) == 't' && (own[n - 2] | 0x20) == 'g' &&
      (own[n - 1] | 0x20) == 'z') {
    ArcSetName(own, n - 4);
    memcpy(Zip_Name + strlen(Zip_Name), ".tar", 5);
    return;
  }
  if (n > 3 && own[n - 3] == '.' && (own[n - 2] | 0x20) == 'g' && (own[n - 1] | 0x20) == 'z') n -= 3;
  ArcSetName(own, n);
}

static int GzIsMember(const u8* h) { return h[0] == 0x1F && h[1] == 0x8B && h[2] == GZ_METHOD_DEFLATE; }

int decode(void) {
  u8 header[512];
  u32 start = _P_Seek(Area_Owner, 0, 1), got, member, crc, size, used;
  int rc = ARC_MOVED;
  u8 *in, *out;
  got = File_Length > start ? File_Length - start : 0;
  if (got > sizeof header) got = sizeof header;
  if (P_N == 0) return got >= GZ_HEADER && ArcReadAt(start, header, got) && GzIsMember(header) ? 0 : ARC_DONE;
  if (AFlags & GZ_HANDED_OUT) {
    /* The damage belongs to the archive, not to the entry (which is scanned as what came out). */
    if (AFlags & GZ_DAMAGED) RFlags |= ARC_RF_CORRUPTED;
    return ARC_DONE;
  }
  AFlags |= GZ_HANDED_OUT;
  if (got < GZ_HEADER || !ArcReadAt(start, header, got) || !GzIsMember(header)) return ARC_DONE;
  GzName(header, got);
  if (!_CheckExt(Area_Owner)) return ARC_DONE;
  in = (u8*)New(2 * ARC_PIECE);
  if (!in) return ARC_IO_ERROR;
  out = in + ARC_PIECE;
  /* Member after member, while another one follows the last (padding of zeros ends the data). */
  for (member = start; member + GZ_HEADER <= File_Length;) {
    u8 sig[3];
    if (!ArcReadAt(member, sig, 3) || !GzIsMember(sig)) break;
    _P_Seek(Area_Owner, (s32)member, 0);
    rc = ArcInflate(File_Length - member, 31, in, out, &used, &crc, &size);
    if (rc != ARC_MOVED || used == 0) break;
    member += used;
  }
  Delete(in);
  if (rc == ARC_REFUSED) return ARC_DONE;
  if (rc == ARC_DAMAGED) AFlags |= GZ_DAMAGED;
  return ARC_ENTRY;
}
