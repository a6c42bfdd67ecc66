/* A small record procedure for the tool tests: answers "go to the second check". */
extern unsigned char Page_A[];
static int zor_demo_calls = 0;

int decode(void) {
  ++zor_demo_calls;
  return Page_A[0] == 0xE9 ? 2 : 0;
}

int cure(void) { return zor_demo_calls ? 1 : 4; }
