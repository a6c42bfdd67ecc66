/* A record procedure for the engine load test: reads the work area, publishes one helper. */
extern unsigned char Page_A[];
static int zor_probe_seen = 0;

int zor_fmt_probe_public(void) { return 0x5A; }

int decode(void) {
  zor_probe_seen = Page_A[0];
  return zor_probe_seen == 0xE9 ? 1 : 0;
}
