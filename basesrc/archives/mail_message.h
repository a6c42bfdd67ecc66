/* Messages of plain mail files and of mbox databases: the walk over one message that finds its parts
   (MIME multiparts nested up to MAIL_DEPTH levels, a body without MIME, uuencoded blocks inside text)
   and decodes the one wanted (base64, quoted-printable, uuencode, or the text as it stands).
   The engine calls the procedure once per entry; every call walks the current message and hands out
   the next part by its number. The walk does not start at the message's start each time: it keeps a
   checkpoint (a New block the procedure's state points to) where the headers of the last part it
   handed out begin, with the open multiparts' boundaries, and the next call goes on from there; so a
   message of many parts is read about twice, not once per part. A uuencoded block handed out moves
   the checkpoint to the line after its "end", inside the text that holds it, so a text (or a bare
   uuencoded file) of many blocks is read once, not once per block. */
#ifndef ZOR_MAIL_MESSAGE_H
#define ZOR_MAIL_MESSAGE_H

#include <string.h>

#include "archive_base.h"

#define MAIL_LINE 2048u      /* longer lines are taken in pieces */
#define MAIL_HEADER 2048u    /* one unfolded header field */
#define MAIL_DEPTH 8u        /* nested multiparts followed */
#define MAIL_BOUNDARY 76u    /* a boundary has at most 70 characters */
#define MAIL_NAME 200u

/* Reads the P file line by line between two offsets. */
typedef struct {
  u8* buf;
  u32 base, fill, at, end;
  int lineStart; /* the next byte begins a line (not the rest of a long one) */
} MailReader;

static void MailReaderOpen(MailReader* r, u8* buf, u32 from, u32 end) {
  r->buf = buf;
  r->base = from;
  r->fill = 0;
  r->at = 0;
  r->end = end;
  r->lineStart = 1;
}

/* The next line without its CR LF into line. Returns: its length, or -1 at the end (or when the work
   must stop). *offset gets the file offset of its first byte, *whole whether that begins a line. */
static int MailReadLine(MailReader* r, char* line, u32* offset, int* whole) {
  u32 n = 0;
  *whole = r->lineStart;
  *offset = r->base + r->at;
  for (;;) {
    u8 c;
    if (r->at == r->fill) {
      u32 part;
      r->base += r->fill;
      r->fill = 0;
      r->at = 0;
      part = r->end > r->base ? r->end - r->base : 0;
      if (part > ARC_PIECE) part = ARC_PIECE;
      if (part == 0 || !ArcReadAt(r->base, r->buf, part) || _Rotate(Area_Owner, 1)) {
        if (n == 0) return -1;
        r->lineStart = 1;
        break;
      }
      r->fill = part;
      if (n == 0) *offset = r->base;
    }
    c = r->buf[r->at++];
    if (c == '\n') {
      r->lineStart = 1;
      break;
    }
    line[n++] = (char)c;
    if (n == MAIL_LINE - 1) {
      r->lineStart = 0;
      break;
    }
  }
  if (r->lineStart && n && line[n - 1] == '\r') --n;
  line[n] = '\0';
  return (int)n;
}

static int MailLower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

static int MailStartsWith(const char* s, const char* prefix) {
  while (*prefix)
    if (MailLower((u8)*s++) != MailLower((u8)*prefix++)) return 0;
  return 1;
}

/* A header field's name: printable characters without blanks up to a colon. Returns: its length with
   the colon, 0 when the line is no header field. */
static u32 MailFieldName(const char* line, u32 n) {
  u32 i;
  for (i = 0; i < n && i < 77; ++i) {
    u8 c = (u8)line[i];
    if (c == ':') return i ? i + 1 : 0;
    if (c <= ' ' || c > '~') return 0;
  }
  return 0;
}

/* "begin 644 name" of uuencode, or "begin-base64 644 name" of uuencode -m. Returns: the offset of the
   name in line, 0 when it is no such line; *base64 says which form. */
static u32 MailUuBegin(const char* line, u32 n, int* base64) {
  u32 at, digits = 0;
  if (n > 13 && memcmp(line, "begin-base64 ", 13) == 0) {
    *base64 = 1;
    at = 13;
  } else if (n > 6 && memcmp(line, "begin ", 6) == 0) {
    *base64 = 0;
    at = 6;
  } else {
    return 0;
  }
  while (at < n && line[at] >= '0' && line[at] <= '7') ++at, ++digits;
  if (digits < 3 || digits > 4 || at >= n || line[at] != ' ' || at + 1 >= n) return 0;
  return at + 1;
}

/* Output of the entry being decoded, gathered into pieces. */
typedef struct {
  u8* piece;
  u32 fill;
  int refused;
  u32 bits, count; /* base64: the bits not yet written and how many sextets they hold */
} MailSink;

static void MailPut(MailSink* s, u8 c) {
  if (s->refused) return;
  s->piece[s->fill++] = c;
  if (s->fill == ARC_PIECE) {
    if (!ArcWrite(s->piece, s->fill)) s->refused = 1;
    s->fill = 0;
  }
}

static void MailFlush(MailSink* s) {
  if (!s->refused && s->fill && !ArcWrite(s->piece, s->fill)) s->refused = 1;
  s->fill = 0;
}

static int MailSextet(u8 c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

/* The bytes of a quantum that ends early (2 or 3 sextets). Returns: 1 when one was open. */
static int MailBase64Rest(MailSink* s) {
  int open = s->count != 0;
  if (s->count >= 2) MailPut(s, (u8)(s->bits >> (s->count == 2 ? 4 : 10)));
  if (s->count == 3) MailPut(s, (u8)(s->bits >> 2));
  s->bits = 0;
  s->count = 0;
  return open;
}

/* Base64 text of one line; characters outside the alphabet are passed over, as mail readers do. */
static void MailBase64(MailSink* s, const char* line, u32 n) {
  u32 i;
  for (i = 0; i < n; ++i) {
    int v = MailSextet((u8)line[i]);
    if (line[i] == '=') {
      MailBase64Rest(s); /* padding: the quantum ends here */
      continue;
    }
    if (v < 0) continue;
    s->bits = (s->bits << 6) | (u32)v;
    if (++s->count == 4) {
      MailPut(s, (u8)(s->bits >> 16));
      MailPut(s, (u8)(s->bits >> 8));
      MailPut(s, (u8)s->bits);
      s->bits = 0;
      s->count = 0;
    }
  }
}

/* The end of a base64 text. Returns: 1 when it ended inside a quantum, which a complete text never does. */
static int MailBase64End(MailSink* s) { return MailBase64Rest(s); }

static int MailHex(u8 c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = (u8)MailLower(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

/* One quoted-printable line: "=XX" is a byte, a final "=" joins the next line. */
static void MailQuotedPrintable(MailSink* s, const char* line, u32 n, int whole) {
  u32 i;
  while (n && (line[n - 1] == ' ' || line[n - 1] == '\t')) --n; /* trailing blanks are not data */
  for (i = 0; i < n; ++i) {
    if (line[i] == '=') {
      int hi, lo;
      if (i + 1 == n) return; /* soft line break */
      hi = i + 2 < n ? MailHex((u8)line[i + 1]) : -1;
      lo = i + 2 < n ? MailHex((u8)line[i + 2]) : -1;
      if (hi >= 0 && lo >= 0) {
        MailPut(s, (u8)(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    MailPut(s, (u8)line[i]);
  }
  if (whole) {
    MailPut(s, '\r');
    MailPut(s, '\n');
  }
}

/* One uuencoded line: a length character, then four characters for every three bytes. */
static void MailUuLine(MailSink* s, const char* line, u32 n) {
  u32 want, i;
  if (n == 0) return;
  want = (u32)((line[0] - ' ') & 0x3F);
  for (i = 1; want; i += 4) {
    u32 v = 0, k;
    for (k = 0; k < 4; ++k) v = (v << 6) | (i + k < n ? (u32)((line[i + k] - ' ') & 0x3F) : 0);
    for (k = 0; k < 3 && want; ++k, --want) MailPut(s, (u8)(v >> (16 - 8 * k)));
  }
}

/* Finds the parameter `attr` (its whole name, any case) of a header field. Returns: its value's start, 0
   when it is not there; *length gets the value's length, *quoted whether it is a quoted string (the
   quotes are not counted). Quoted strings may hold ";" and escaped quotes. */
static const char* MailFindParameter(const char* field, const char* attr, u32* length, int* quoted) {
  u32 k = (u32)strlen(attr);
  const char* p = field;
  for (;;) {
    const char* v;
    int inQuotes = 0;
    while (*p && (*p != ';' || inQuotes)) {
      if (*p == '"') inQuotes = !inQuotes;
      else if (*p == '\\' && inQuotes && p[1]) ++p;
      ++p;
    }
    if (!*p++) return 0;
    while (*p == ' ' || *p == '\t') ++p;
    if (!MailStartsWith(p, attr)) continue;
    v = p + k;
    while (*v == ' ' || *v == '\t') ++v;
    if (*v != '=') continue;
    ++v;
    while (*v == ' ' || *v == '\t') ++v;
    *quoted = *v == '"';
    if (*quoted) {
      const char* e = ++v;
      while (*e && *e != '"') e += (*e == '\\' && e[1]) ? 2 : 1;
      *length = (u32)(e - v);
    } else {
      const char* e = v;
      while (*e && *e != ';' && *e != ' ' && *e != '\t') ++e;
      *length = (u32)(e - v);
    }
    return v;
  }
}

/* Whether a charset's bytes are Latin-1 (taken to UTF-8 for the entry name); other charsets' bytes are
   kept as they are, UTF-8 among them. */
static int MailLatin1(const char* charset, u32 n) {
  static const char* const names[] = {"iso-8859-1", "latin1", "windows-1252", "cp1252"};
  u32 i, k;
  for (i = 0; i < sizeof names / sizeof names[0]; ++i) {
    k = (u32)strlen(names[i]);
    if (k == n && MailStartsWith(charset, names[i])) return 1;
  }
  return 0;
}

/* One byte of a name into out[*n], a Latin-1 one as its two UTF-8 bytes. */
static void MailNameByte(u8 c, int latin1, char* out, u32* n, u32 room) {
  if (latin1 && c >= 0x80) {
    if (*n + 2 >= room) return;
    out[(*n)++] = (char)(0xC0 | (c >> 6));
    out[(*n)++] = (char)(0x80 | (c & 0x3F));
  } else if (*n + 1 < room) {
    out[(*n)++] = (char)c;
  }
}

/* Appends a value as it stands (a quoted string without its escapes) to out[*n]. */
static void MailAppendPlain(const char* v, u32 length, int quoted, char* out, u32* n, u32 room) {
  u32 i;
  for (i = 0; i < length && *n < room - 1; ++i) {
    if (quoted && v[i] == '\\' && i + 1 < length) ++i;
    out[(*n)++] = v[i];
  }
}

/* Appends an RFC 2231 value to out[*n]: %XX are bytes; the first part of a value begins with its charset
   and language ("utf-8'en'"), which set *latin1 for every part. */
static void MailAppendExtended(const char* v, u32 length, int first, int* latin1, char* out, u32* n, u32 room) {
  u32 i = 0;
  if (first) {
    u32 quotes = 0, k, charsetEnd = 0;
    for (k = 0; k < length && quotes < 2; ++k)
      if (v[k] == '\'' && quotes++ == 0) charsetEnd = k;
    if (quotes == 2) {
      i = k;
      *latin1 = MailLatin1(v, charsetEnd);
    }
  }
  for (; i < length; ++i) {
    int hi, lo;
    if (v[i] == '%' && i + 2 < length && (hi = MailHex((u8)v[i + 1])) >= 0 && (lo = MailHex((u8)v[i + 2])) >= 0) {
      MailNameByte((u8)(hi * 16 + lo), *latin1, out, n, room);
      i += 2;
    } else {
      MailNameByte((u8)v[i], *latin1, out, n, room);
    }
  }
}

/* Decodes the RFC 2047 encoded words of text (=?charset?B?...?= and =?charset?Q?...?=) into out; the
   blanks between two encoded words go, other text stays. Returns: the length in out. */
static u32 MailDecodeWords(const char* text, u32 n, char* out, u32 room) {
  u32 in = 0, k = 0, lastWordEnd = 0;
  int afterWord = 0;
  while (in < n) {
    u32 q1, q2, i;
    int b, latin1;
    if (!(text[in] == '=' && in + 1 < n && text[in + 1] == '?')) {
      if (text[in] != ' ' && text[in] != '\t') afterWord = 0;
      MailNameByte((u8)text[in++], 0, out, &k, room);
      continue;
    }
    /* =?charset?X?encoded?= */
    for (q1 = in + 2; q1 < n && text[q1] != '?'; ++q1) {
    }
    b = q1 + 2 < n && text[q1 + 2] == '?' ? MailLower((u8)text[q1 + 1]) : 0;
    for (q2 = q1 + 3; q2 + 1 < n && !(text[q2] == '?' && text[q2 + 1] == '='); ++q2) {
    }
    if ((b != 'b' && b != 'q') || q2 + 1 >= n) {
      afterWord = 0;
      MailNameByte((u8)text[in++], 0, out, &k, room);
      continue;
    }
    latin1 = MailLatin1(text + in + 2, q1 - in - 2);
    if (afterWord) k = lastWordEnd; /* blanks between two encoded words */
    if (b == 'q') {
      for (i = q1 + 3; i < q2; ++i) {
        int hi, lo;
        if (text[i] == '_') {
          MailNameByte(' ', 0, out, &k, room);
        } else if (text[i] == '=' && i + 2 < q2 && (hi = MailHex((u8)text[i + 1])) >= 0 && (lo = MailHex((u8)text[i + 2])) >= 0) {
          MailNameByte((u8)(hi * 16 + lo), latin1, out, &k, room);
          i += 2;
        } else {
          MailNameByte((u8)text[i], latin1, out, &k, room);
        }
      }
    } else {
      u32 bits = 0, count = 0;
      for (i = q1 + 3; i < q2; ++i) {
        int v = MailSextet((u8)text[i]);
        if (v < 0) continue;
        bits = (bits << 6) | (u32)v;
        if (++count == 4) {
          MailNameByte((u8)(bits >> 16), latin1, out, &k, room);
          MailNameByte((u8)(bits >> 8), latin1, out, &k, room);
          MailNameByte((u8)bits, latin1, out, &k, room);
          bits = count = 0;
        }
      }
      if (count >= 2) MailNameByte((u8)(bits >> (count == 2 ? 4 : 10)), latin1, out, &k, room);
      if (count == 3) MailNameByte((u8)(bits >> 2), latin1, out, &k, room);
    }
    in = q2 + 2;
    lastWordEnd = k;
    afterWord = 1;
  }
  return k;
}

/* The value of a parameter (boundary, name, filename) of a header field into out, in each form mail
   writes it: name=token and name="quoted" (with `words`, RFC 2047 encoded words inside decoded),
   name*=charset''%XX of RFC 2231, and its continuations name*0=, name*0*=, name*1*= ... joined in their
   order. Control characters become "_". Returns: its length. */
static u32 MailParameter(const char* field, const char* name, int words, char* out, u32 room) {
  char attr[48], plain[MAIL_NAME];
  u32 k = (u32)strlen(name), n = 0, length, part, i;
  int quoted, latin1 = 0;
  const char* v;
  out[0] = '\0';
  if (k + 8 > sizeof attr || room < 2) return 0;
  memcpy(attr, name, k);
  attr[k] = '*';
  attr[k + 1] = '\0';
  if ((v = MailFindParameter(field, attr, &length, &quoted)) != 0) {
    MailAppendExtended(v, length, 1, &latin1, out, &n, room);
  } else {
    /* Continuations: name*0, name*1 ..., each extended (%XX) when its name ends in "*". */
    for (part = 0; part < 100; ++part) {
      u32 a = k + 1;
      if (part >= 10) attr[a++] = (char)('0' + part / 10);
      attr[a++] = (char)('0' + part % 10);
      attr[a] = '*';
      attr[a + 1] = '\0';
      if ((v = MailFindParameter(field, attr, &length, &quoted)) != 0) {
        MailAppendExtended(v, length, part == 0, &latin1, out, &n, room);
        continue;
      }
      attr[a] = '\0';
      if ((v = MailFindParameter(field, attr, &length, &quoted)) == 0) break;
      MailAppendPlain(v, length, quoted, out, &n, room);
    }
    if (part == 0) {
      u32 raw = 0;
      attr[k] = '\0';
      if ((v = MailFindParameter(field, attr, &length, &quoted)) == 0) return 0;
      if (!words) {
        MailAppendPlain(v, length, quoted, out, &n, room);
      } else {
        MailAppendPlain(v, length, quoted, plain, &raw, room < sizeof plain ? room : sizeof plain);
        n = MailDecodeWords(plain, raw, out, room);
      }
    }
  }
  for (i = 0; i < n; ++i)
    if ((u8)out[i] < 0x20 || out[i] == 0x7F) out[i] = '_';
  out[n] = '\0';
  return n;
}

/* Where a walk may go on: the start of a part's headers inside the open multiparts, or the line after a
   uuencoded block inside the text of a part (or of a bare uuencoded file). */
typedef struct {
  u32 valid;
  u32 message;  /* offset of the message it belongs to */
  u32 offset;   /* of the line that begins the part's headers, or that follows the block's "end" */
  u32 counter;  /* parts met before it */
  u32 depth;
  u32 inText;   /* the offset lies inside a text, whose own part (if any) is numbered before counter */
  char boundary[MAIL_DEPTH][MAIL_BOUNDARY];
} MailCheckpoint;

/* The walk over one message. */
typedef struct {
  MailReader in;
  MailSink out;
  char* line;
  char* field;
  u32 wanted;       /* number of the part to hand out */
  u32 counter;      /* parts met so far */
  int database;     /* the message is one of an mbox: "From " begins the next one, ">From " is quoted */
  u32 next;         /* mbox: offset of the next message, the end when there is none */
  const char* prefix; /* put before every entry name */
  int ended;        /* the message's end was met */
  int damaged;
  int pending;      /* a line read but not used yet */
  int pendingLength;
  int pendingWhole;
  u32 pendingOffset;
  char boundary[MAIL_DEPTH][MAIL_BOUNDARY];
  u32 depth;
  MailCheckpoint* checkpoint; /* 0: every walk starts at the message's start */
  u32 message;                /* offset of the message */
  int resumed;                /* the reader stands at the checkpoint */
} MailWalk;

/* The next line of the message. Returns: its length, -1 at the message's end. */
static int MailNext(MailWalk* w, int* whole) {
  u32 offset;
  int n;
  if (w->ended) return -1;
  if (w->pending) {
    w->pending = 0;
    *whole = w->pendingWhole;
    return w->pendingLength;
  }
  n = MailReadLine(&w->in, w->line, &offset, whole);
  if (n < 0) {
    w->ended = 1;
    return -1;
  }
  if (w->database && *whole && n >= 5 && memcmp(w->line, "From ", 5) == 0) {
    w->next = offset; /* the message ends before the next one */
    w->ended = 1;
    return -1;
  }
  return n;
}

/* Which boundary of the open multiparts the line is. Returns: its level + 1, 0 for none; *closing for
   the closing form "--boundary--". */
static u32 MailBoundaryLine(MailWalk* w, u32 n, int* closing) {
  u32 level, k;
  w->line[n] = '\0';
  if (n < 3 || w->line[0] != '-' || w->line[1] != '-') return 0;
  for (level = w->depth; level > 0; --level) {
    const char* b = w->boundary[level - 1];
    k = (u32)strlen(b);
    const char* rest = w->line + 2 + k;
    if (k == 0 || n < 2 + k || memcmp(w->line + 2, b, k) != 0) continue;
    *closing = rest[0] == '-' && rest[1] == '-';
    if (*closing) rest += 2;
    while (*rest == ' ' || *rest == '\t') ++rest;
    if (*rest) continue; /* a longer line that only begins like the boundary */
    return level;
  }
  return 0;
}

#define MAIL_RAW 0
#define MAIL_B64 1
#define MAIL_QP 2

typedef struct {
  int multipart;
  int encoding;
  char boundary[MAIL_BOUNDARY];
  char name[MAIL_NAME];
} MailEntity;

static void MailTakeField(const char* field, MailEntity* e) {
  char value[MAIL_NAME];
  if (MailStartsWith(field, "content-type:")) {
    const char* t = field + 13;
    while (*t == ' ' || *t == '\t') ++t;
    e->multipart = MailStartsWith(t, "multipart/");
    if (e->multipart) MailParameter(field, "boundary", 0, e->boundary, sizeof e->boundary);
    if (!e->name[0] && MailParameter(field, "name", 1, value, sizeof value)) memcpy(e->name, value, sizeof value);
  } else if (MailStartsWith(field, "content-disposition:")) {
    if (MailParameter(field, "filename", 1, value, sizeof value)) memcpy(e->name, value, sizeof value);
  } else if (MailStartsWith(field, "content-transfer-encoding:")) {
    const char* t = field + 26;
    while (*t == ' ' || *t == '\t') ++t;
    if (MailStartsWith(t, "base64")) e->encoding = MAIL_B64;
    else if (MailStartsWith(t, "quoted-printable")) e->encoding = MAIL_QP;
  }
}

/* The header fields of an entity, up to the empty line that ends them. Returns: 0 at the message's end. */
static int MailHeaders(MailWalk* w, MailEntity* e) {
  u32 used = 0;
  int whole, n;
  memset(e, 0, sizeof *e);
  while ((n = MailNext(w, &whole)) >= 0) {
    int folded = whole && n && (w->line[0] == ' ' || w->line[0] == '\t');
    if (!folded && used) {
      w->field[used] = '\0';
      MailTakeField(w->field, e);
      used = 0;
    }
    if (whole && n == 0) return 1;
    if (whole && !folded && !MailFieldName(w->line, (u32)n)) {
      /* No header at all: the entity starts with its body. */
      w->pending = 1;
      w->pendingLength = n;
      w->pendingWhole = whole;
      return 1;
    }
    if (used + (u32)n < MAIL_HEADER - 1) {
      memcpy(w->field + used, w->line, (u32)n);
      used += (u32)n;
    }
  }
  if (used) {
    w->field[used] = '\0';
    MailTakeField(w->field, e);
  }
  return 0;
}

/* Starts the part numbered `number` when it is the wanted one: its name, the engine's consent. Returns: 1
   when its data are to be written. */
static int MailBegin(MailWalk* w, u32 number, const char* name) {
  char full[512];
  u32 n = 0, k;
  if (number != w->wanted) return 0;
  k = (u32)strlen(w->prefix);
  memcpy(full, w->prefix, k);
  n = k;
  if (name && name[0]) {
    k = (u32)strlen(name);
    if (k > sizeof full - 1 - n) k = sizeof full - 1 - n;
    memcpy(full + n, name, k);
    n += k;
  } else {
    u32 v = number + 1, d = 1;
    memcpy(full + n, "part", 4);
    n += 4;
    while (v / d >= 10) d *= 10;
    for (; d; d /= 10) full[n++] = (char)('0' + v / d % 10);
  }
  ArcSetName(full, n);
  if (!_CheckExt(Area_Owner)) {
    ++w->wanted; /* skipped: the next part is wanted now */
    return 0;
  }
  return 1;
}

/* Keeps the walk's place at the line after the "end" of the uuencoded block just handed out (numbered
   counter - 1): the next call, which wants the part numbered counter, looks on from there. */
static void MailCheckpointKeep(MailWalk* w, u32 inText);
static void MailCheckpointSaveInText(MailWalk* w) {
  if (w->counter == w->wanted + 1) MailCheckpointKeep(w, 1);
}

/* The body of a leaf entity up to the boundary that ends it. Returns: 1 when the wanted part was written
   (the walk ends), 0 to go on; *boundaryLevel and *closing describe the line that ended the body. */
static int MailBody(MailWalk* w, const MailEntity* e, int asEntry, u32* boundaryLevel, int* closing) {
  int whole, n, writing = 0, uu = 0, uuBase64 = 0, uuWriting = 0;
  u32 number;
  *boundaryLevel = 0;
  if (asEntry) {
    number = w->counter++;
    writing = MailBegin(w, number, e->name);
  }
  while ((n = MailNext(w, &whole)) >= 0) {
    u32 level = w->depth && whole ? MailBoundaryLine(w, (u32)n, closing) : 0;
    const char* text = w->line;
    if (level) {
      *boundaryLevel = level;
      break;
    }
    if (w->database && whole && text[0] == '>') {
      u32 q = 0;
      while (text[q] == '>') ++q;
      if ((u32)n >= q + 5 && memcmp(text + q, "From ", 5) == 0) ++text, --n; /* ">From " quoting */
    }
    if (e->encoding == MAIL_B64) {
      if (writing) MailBase64(&w->out, text, (u32)n);
    } else {
      if (uu && whole) {
        if ((!uuBase64 && n == 3 && memcmp(text, "end", 3) == 0) || (uuBase64 && n == 4 && memcmp(text, "====", 4) == 0)) {
          uu = 0;
          if (uuWriting) {
            if (uuBase64) MailBase64End(&w->out);
            MailFlush(&w->out);
            MailCheckpointSaveInText(w);
            return 1;
          }
        } else if (uuWriting) {
          if (uuBase64) MailBase64(&w->out, text, (u32)n);
          else MailUuLine(&w->out, text, (u32)n);
        }
      } else if (whole) {
        u32 at = MailUuBegin(text, (u32)n, &uuBase64);
        if (at) {
          uu = 1;
          uuWriting = MailBegin(w, w->counter++, text + at);
        }
      }
      if (writing) {
        if (e->encoding == MAIL_QP) {
          MailQuotedPrintable(&w->out, text, (u32)n, whole);
        } else {
          u32 i;
          for (i = 0; i < (u32)n; ++i) MailPut(&w->out, (u8)text[i]);
          if (whole) MailPut(&w->out, '\n');
        }
      }
    }
    if (w->out.refused) return 1;
  }
  if (uuWriting) {
    w->damaged = 1; /* the uuencoded block has no end line */
    if (uuBase64) MailBase64End(&w->out);
    MailFlush(&w->out);
    return 1;
  }
  if (writing) {
    if (e->encoding == MAIL_B64 && MailBase64End(&w->out)) w->damaged = 1;
    MailFlush(&w->out);
    return 1;
  }
  return 0;
}

/* Keeps the walk's place before the headers of a part not beyond the wanted one. */
static void MailCheckpointSave(MailWalk* w) {
  if (w->counter <= w->wanted) MailCheckpointKeep(w, 0);
}

/* The walk's place now, at the start of a line, as the checkpoint (when the walk keeps one). */
static void MailCheckpointKeep(MailWalk* w, u32 inText) {
  MailCheckpoint* c = w->checkpoint;
  if (!c || w->ended || w->pending || !w->in.lineStart) return;
  c->valid = 1;
  c->message = w->message;
  c->offset = w->in.base + w->in.at;
  c->counter = w->counter;
  c->depth = w->depth;
  c->inText = inText;
  memcpy(c->boundary, w->boundary, sizeof c->boundary);
}

/* Opens the reader at the checkpoint when it belongs to the message and lies before the wanted part.
   Returns: 1 when the walk goes on from there (w->resumed), 0 when it must start at the message. */
static int MailWalkResume(MailWalk* w) {
  const MailCheckpoint* c = w->checkpoint;
  w->resumed = 0;
  if (!c || !c->valid || c->message != w->message || c->counter > w->wanted) return 0;
  MailReaderOpen(&w->in, w->in.buf, c->offset, File_Length);
  w->resumed = 1;
  return 1;
}

/* The checkpoint block of a procedure's state. Returns: it, 0 without memory (the walks then start at
   the message each time). */
static MailCheckpoint* MailCheckpointNew(void) {
  MailCheckpoint* c = (MailCheckpoint*)New(sizeof(MailCheckpoint));
  if (c) memset(c, 0, sizeof *c);
  return c;
}

/* Walks the message from the reader's position and writes the part numbered w->wanted. Returns: 1 when
   it was written, 0 when the message has no such part. headerless: the message is a bare uuencoded
   file, whose text is no part of its own. */
static int MailWalkMessage(MailWalk* w, int headerless) {
  MailEntity e;
  int more = 1;
  w->depth = 0;
  w->counter = 0;
  if (w->resumed) {
    const MailCheckpoint* c = w->checkpoint;
    w->depth = c->depth;
    w->counter = c->counter;
    memcpy(w->boundary, c->boundary, sizeof w->boundary);
    if (c->inText) {
      /* The rest of a text after a uuencoded block: its own part, if it is one, was met before, so it is
         walked as the text of a bare uuencoded file is. A text that holds uuencoded blocks is never
         base64, and the text itself is not written from here. */
      memset(&e, 0, sizeof e);
      headerless = 1;
    } else {
      more = MailHeaders(w, &e);
      headerless = 0;
    }
  } else if (headerless) {
    memset(&e, 0, sizeof e);
  } else {
    more = MailHeaders(w, &e);
  }
  for (;;) {
    u32 level = 0;
    int closing = 0;
    if (e.multipart && e.boundary[0] && w->depth < MAIL_DEPTH) {
      /* A multipart: its preamble is passed over up to its first boundary. */
      int whole, n;
      memcpy(w->boundary[w->depth++], e.boundary, sizeof e.boundary);
      while ((n = MailNext(w, &whole)) >= 0)
        if (whole && (level = MailBoundaryLine(w, (u32)n, &closing)) != 0) break;
      if (n < 0) {
        w->damaged = 1; /* the multipart has no parts or no end */
        return 0;
      }
    } else {
      if (!more) {
        /* Headers without a body: whole for a message, cut short for a part of a multipart. */
        if (w->depth) w->damaged = 1;
        return 0;
      }
      if (MailBody(w, &e, !headerless, &level, &closing)) return 1;
      if (!level) {
        if (w->depth) w->damaged = 1; /* the message ends inside a multipart */
        return 0;
      }
    }
    /* A boundary line: the next part begins, or its multipart ends and the epilogue is passed over. */
    while (closing) {
      int whole, n;
      w->depth = level - 1;
      if (w->depth == 0) return 0;
      level = 0;
      while ((n = MailNext(w, &whole)) >= 0)
        if (whole && (level = MailBoundaryLine(w, (u32)n, &closing)) != 0) break;
      if (n < 0) {
        w->damaged = 1;
        return 0;
      }
    }
    w->depth = level;
    MailCheckpointSave(w);
    more = MailHeaders(w, &e);
    headerless = 0;
  }
}

/* The work buffers of one call (the reader's piece, the sink's piece, a line and a header field).
   Returns: 1, or 0 when there is no memory for them. */
static int MailWalkOpen(MailWalk* w) {
  u8* block = (u8*)New(2 * ARC_PIECE + MAIL_LINE + MAIL_HEADER);
  memset(w, 0, sizeof *w);
  if (!block) return 0;
  w->in.buf = block;
  w->out.piece = block + ARC_PIECE;
  w->line = (char*)block + 2 * ARC_PIECE;
  w->field = w->line + MAIL_LINE;
  w->prefix = "";
  return 1;
}

static void MailWalkClose(MailWalk* w) { Delete(w->in.buf); }

/* Whether the bytes at the start of a file begin a mail message: header fields up to the empty line (or
   the end of what was read), at least two of them known to mail. */
static int MailLooksLikeHeaders(const u8* p, u32 n) {
  static const char* const known[] = {"from:", "to:", "subject:", "date:", "received:", "return-path:", "message-id:",
                                      "mime-version:", "content-type:", "delivered-to:", "reply-to:", "cc:", "x-mailer:", "sender:"};
  u32 at = 0, found = 0, lines = 0;
  while (at < n) {
    u32 end = at, k, field;
    while (end < n && p[end] != '\n') ++end;
    if (end == n && lines) break; /* a line cut by the end of what was read */
    k = end - at;
    if (k && p[at + k - 1] == '\r') --k;
    if (k == 0) break;
    if (p[at] == ' ' || p[at] == '\t') {
      if (!lines) return 0;
    } else {
      u32 i;
      field = MailFieldName((const char*)p + at, k);
      if (!field) return 0;
      for (i = 0; i < sizeof known / sizeof known[0]; ++i)
        if (field == strlen(known[i]) && MailStartsWith((const char*)p + at, known[i])) ++found;
    }
    ++lines;
    at = end + 1;
  }
  return found >= 2;
}

#endif
