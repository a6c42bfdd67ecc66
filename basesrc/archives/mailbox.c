/* mbox mail databases: messages one after the other, each begun by a "From " line (a "From " at the
   start of a line inside a message is written ">From "). The parts of every message are entries, named
   "messageN/" and the part's name. */
#include "mail_message.h"

#define MBOX_MAGIC 0x584F424Du /* state tag */

typedef struct {
  u32 magic;
  u32 message; /* offset of the current message's "From " line */
  u32 number;  /* its number, from 1 */
  u32 wanted;  /* number of its next part */
  MailCheckpoint* checkpoint;
  u8 damaged;
  u8 pad[3];
} MboxState;

/* Whether the file begins with a "From " line followed by the header fields of a message. */
static int MboxIs(u32 start) {
  u8 p[1024];
  u32 n = File_Length < sizeof p ? File_Length : sizeof p, k;
  if (start != 0 || n < 16 || !ArcReadAt(0, p, n) || memcmp(p, "From ", 5) != 0) return 0;
  for (k = 5; k < n && p[k] != '\n'; ++k)
    if (p[k] < 0x20 && p[k] != '\r' && p[k] != '\t') return 0;
  return k < n && MailLooksLikeHeaders(p + k + 1, n - k - 1);
}

/* "messageN/" into out. */
static void MboxPrefix(char* out, u32 number) {
  u32 n = 7, d = 1;
  memcpy(out, "message", 7);
  while (number / d >= 10) d *= 10;
  for (; d; d /= 10) out[n++] = (char)('0' + number / d % 10);
  out[n++] = '/';
  out[n] = '\0';
}

int decode(void) {
  MboxState s;
  MailWalk w;
  char prefix[24];
  if (P_N == 0) return MboxIs(_P_Seek(Area_Owner, 0, 1)) ? 0 : ARC_DONE;
  if (!ArcLoadState(&s, sizeof s, MBOX_MAGIC)) {
    memset(&s, 0, sizeof s);
    s.magic = MBOX_MAGIC;
    s.message = _P_Seek(Area_Owner, 0, 1);
    s.number = 1;
    if (!MboxIs(s.message)) return ARC_DONE;
    s.checkpoint = MailCheckpointNew();
  }
  while (s.message < File_Length) {
    u32 offset;
    int whole, got, refused;
    if (!MailWalkOpen(&w)) {
      if (s.checkpoint) Delete(s.checkpoint);
      return ARC_IO_ERROR;
    }
    w.database = 1;
    w.next = File_Length;
    MboxPrefix(prefix, s.number);
    w.prefix = prefix;
    w.wanted = s.wanted;
    w.checkpoint = s.checkpoint;
    w.message = s.message;
    if (!MailWalkResume(&w)) {
      MailReaderOpen(&w.in, w.in.buf, s.message, File_Length);
      /* The "From " line itself, however long. */
      do {
        if (MailReadLine(&w.in, w.line, &offset, &whole) < 0) break;
      } while (!w.in.lineStart);
    }
    got = MailWalkMessage(&w, 0);
    refused = w.out.refused;
    s.damaged |= (u8)w.damaged;
    if (got) {
      s.wanted = w.wanted + 1;
      MailWalkClose(&w);
      if (refused) break;
      if (ArcSaveState(&s, sizeof s)) return ARC_ENTRY;
      if (s.checkpoint) Delete(s.checkpoint);
      return ARC_IO_ERROR;
    }
    /* No more parts: the rest of the message up to the next "From " line is passed over. */
    while (MailNext(&w, &whole) >= 0) {
    }
    MailWalkClose(&w);
    if (w.next <= s.message) break;
    s.message = w.next;
    ++s.number;
    s.wanted = 0;
  }
  if (s.checkpoint) Delete(s.checkpoint);
  if (s.damaged) RFlags |= ARC_RF_CORRUPTED;
  return ARC_DONE;
}
