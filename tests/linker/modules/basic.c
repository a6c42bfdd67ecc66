/* A module that uses every kind of symbol and relocation the linker handles: host data (32-bit
   address), a host function (32-bit displacement), a common block, .bss, .data, a directive and a
   debug section, and both entries. */
extern int Host_Value;
extern int Host_Add(int a, int b);

int shared_block[4] __attribute__((common));
char scratch[8];      /* no initialiser: .bss, which reads as 0x30 */
int counter = 5;      /* .data */
int* counter_address = &counter; /* a 32-bit address inside .data itself */

__attribute__((noinline)) int Twice(int x) { return 2 * x + counter - 5; }

int ReadScratch(void) { return (unsigned char)scratch[0] | ((unsigned char)scratch[7] << 8); }
int CallHost(void) { return Host_Add(Host_Value, counter); }
int CallTwice(void) { return Twice(21); }
int WriteShared(void) {
  shared_block[2] = 77;
  return shared_block[2];
}
int ReadShared(void) { return shared_block[2]; }
__declspec(dllexport) int Exported(void) { return 1; }
__attribute__((section(".debug$S"), used)) const char debug_blob[16] = "debug";

int decode(void) { return 11; }
int cure(void) { return 3; }
