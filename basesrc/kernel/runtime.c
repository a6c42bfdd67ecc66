/* The runtime module of the kernel base: the memory, string and 64-bit arithmetic helpers that the
   compiler may call from any base procedure. It is the first module of kernel.qbc, so every later
   module links against these publics. Built with -fno-builtin -fno-tree-loop-distribute-patterns, or
   the compiler would turn these loops back into calls to themselves. */

typedef __SIZE_TYPE__ size_t;
typedef unsigned long long u64;
typedef long long s64;

/* The memory helpers move four bytes a step or, forwards, use the processor's string moves, which
   modern processors run a cache line at a time: every entry of every file fills and clears its pages
   through them. Base code is called with the direction flag clear (cdecl). */
typedef unsigned int __attribute__((may_alias, aligned(1))) word_t;  /* a word at any address */

/* Splits n bytes at dest into up to three bytes first, then words, then the rest, so that the word
   moves store to aligned words: a string move that stores across word boundaries runs at two thirds
   of the speed. */
static inline void SplitAligned(const void* dest, size_t n, size_t* lead, size_t* words, size_t* rest) {
  size_t first = (0u - (size_t)dest) & 3u;
  if (first > n) first = n;
  n -= first;
  *lead = first;
  *words = n >> 2;
  *rest = n & 3;
}

void* memcpy(void* dest, const void* src, size_t n) {
  void* d = dest;
  size_t lead, words, rest;
  SplitAligned(dest, n, &lead, &words, &rest);
  __asm__ volatile("rep movsb\n\tmovl %3, %%ecx\n\trep movsl\n\tmovl %4, %%ecx\n\trep movsb"
                   : "+D"(d), "+S"(src), "+c"(lead)
                   : "r"(words), "r"(rest)
                   : "memory");
  return dest;
}

void* memmove(void* dest, const void* src, size_t n) {
  unsigned char* d = (unsigned char*)dest;
  const unsigned char* s = (const unsigned char*)src;
  if (d <= s || d >= s + n) return memcpy(dest, src, n); /* a forward copy reads each byte before it is overwritten */
  /* The destination overlaps the end of the source: backwards, each word read before its place is written. */
  d += n;
  s += n;
  for (; n & 3; --n) *--d = *--s;
  for (; n; n -= 4) {
    d -= 4;
    s -= 4;
    *(word_t*)d = *(const word_t*)s;
  }
  return dest;
}

void* memset(void* dest, int value, size_t n) {
  void* d = dest;
  unsigned int pattern = (unsigned char)value * 0x01010101u;
  /* Aligned word stores, as in memcpy: the page tails an entry clears start wherever its data ended. */
  size_t lead, words, rest;
  SplitAligned(dest, n, &lead, &words, &rest);
  __asm__ volatile("rep stosb\n\tmovl %3, %%ecx\n\trep stosl\n\tmovl %4, %%ecx\n\trep stosb"
                   : "+D"(d), "+c"(lead)
                   : "a"(pattern), "r"(words), "r"(rest)
                   : "memory");
  return dest;
}

int memcmp(const void* a, const void* b, size_t n) {
  const unsigned char* x = (const unsigned char*)a;
  const unsigned char* y = (const unsigned char*)b;
  for (; n >= 4 && *(const word_t*)x == *(const word_t*)y; n -= 4, x += 4, y += 4) {
  }
  for (; n; --n, ++x, ++y)
    if (*x != *y) return *x < *y ? -1 : 1;
  return 0;
}

size_t strlen(const char* s) {
  const char* p = s;
  while (*p) ++p;
  return (size_t)(p - s);
}

/* Unsigned 64-bit division by shift and subtract, with only the 64-bit operations i386 code does
   inline (shifts, compares, subtraction). Division by zero answers all ones and leaves the dividend
   as the remainder instead of trapping inside the scanner. */
u64 __udivmoddi4(u64 n, u64 d, u64* rem) {
  u64 q = 0, r = 0;
  int bit;
  if (d == 0) {
    if (rem) *rem = n;
    return ~(u64)0;
  }
  for (bit = 63; bit >= 0; --bit) {
    r = (r << 1) | ((n >> bit) & 1);
    if (r >= d) {
      r -= d;
      q |= (u64)1 << bit;
    }
  }
  if (rem) *rem = r;
  return q;
}

u64 __udivdi3(u64 n, u64 d) { return __udivmoddi4(n, d, 0); }

u64 __umoddi3(u64 n, u64 d) {
  u64 r;
  __udivmoddi4(n, d, &r);
  return r;
}

/* Signed forms: the quotient truncates toward zero, the remainder takes the sign of the dividend. */
s64 __divmoddi4(s64 a, s64 b, s64* rem) {
  int negA = a < 0, negB = b < 0;
  u64 ua = negA ? 0 - (u64)a : (u64)a;
  u64 ub = negB ? 0 - (u64)b : (u64)b;
  u64 r;
  u64 q = __udivmoddi4(ua, ub, &r);
  if (rem) *rem = negA ? -(s64)r : (s64)r;
  return negA != negB ? -(s64)q : (s64)q;
}

s64 __divdi3(s64 a, s64 b) { return __divmoddi4(a, b, 0); }

s64 __moddi3(s64 a, s64 b) {
  s64 r;
  __divmoddi4(a, b, &r);
  return r;
}
