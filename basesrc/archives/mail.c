/* Plain mail files: one RFC 822 message (with MIME parts, nested multiparts, base64, quoted-printable
   and uuencoded attachments), or a bare uuencoded file. Every part is an entry, named by its file name
   or as "partN"; every uuencoded block inside a text is one more, named as its "begin" line says. */
#include "mail_message.h"

#define MAIL_MAGIC 0x4C49414Du /* state tag */

typedef struct {
  u32 magic;
  u32 start;  /* offset of the message */
  u32 wanted; /* number of the next part */
  MailCheckpoint* checkpoint;
  u8 damaged;
  u8 headerless;
  u8 pad[2];
} MailState;

/* Whether the file is a message (header fields at its start) or a uuencoded file (a "begin" line). */
static int MailIsPlain(u32 start, u8* headerless) {
  u8 p[1024];
  char line[256];
  u32 n = File_Length < sizeof p ? File_Length : sizeof p, k = 0;
  int base64;
  if (start != 0 || n < 8 || !ArcReadAt(0, p, n)) return 0;
  if (MailLooksLikeHeaders(p, n)) {
    *headerless = 0;
    return 1;
  }
  while (k < n && k < sizeof line - 1 && p[k] != '\n') {
    line[k] = (char)p[k];
    ++k;
  }
  if (k >= n || p[k] != '\n') return 0;
  if (k && line[k - 1] == '\r') --k;
  line[k] = '\0';
  *headerless = 1;
  return MailUuBegin(line, k, &base64) != 0;
}

int decode(void) {
  MailState s;
  MailWalk w;
  int got, refused;
  u8 headerless = 0;
  if (P_N == 0) return MailIsPlain(_P_Seek(Area_Owner, 0, 1), &headerless) ? 0 : ARC_DONE;
  if (!ArcLoadState(&s, sizeof s, MAIL_MAGIC)) {
    memset(&s, 0, sizeof s);
    s.magic = MAIL_MAGIC;
    s.start = _P_Seek(Area_Owner, 0, 1);
    if (!MailIsPlain(s.start, &s.headerless)) return ARC_DONE;
    s.checkpoint = MailCheckpointNew();
  }
  if (!MailWalkOpen(&w)) {
    if (s.checkpoint) Delete(s.checkpoint);
    return ARC_IO_ERROR;
  }
  w.wanted = s.wanted;
  w.checkpoint = s.checkpoint;
  w.message = s.start;
  if (!MailWalkResume(&w)) MailReaderOpen(&w.in, w.in.buf, s.start, File_Length);
  got = MailWalkMessage(&w, s.headerless);
  refused = w.out.refused;
  s.damaged |= (u8)w.damaged;
  s.wanted = w.wanted + 1;
  MailWalkClose(&w);
  if (got && !refused && ArcSaveState(&s, sizeof s)) return ARC_ENTRY;
  if (s.checkpoint) Delete(s.checkpoint);
  if (got && !refused) return ARC_IO_ERROR;
  if (s.damaged) RFlags |= ARC_RF_CORRUPTED;
  return ARC_DONE;
}
