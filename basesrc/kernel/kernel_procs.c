/* The kernel procedures of the kernel base, in their first, minimal form: they link and answer
   safely (no entries, no cure) so that the engine runs with a loaded kernel base; the entry model
   of docs/linker.md replaces them procedure by procedure. */

typedef unsigned char u8;
typedef unsigned short u16;

/* Programs by their first bytes: MZ/ZM executables, and COM images that start with a jump or call. */
int IsProgram(const u8* area, const char* ext) {
  (void)ext;
  if ((area[0] == 'M' && area[1] == 'Z') || (area[0] == 'Z' && area[1] == 'M')) return 1;
  if (area[0] == 0xE9 || area[0] == 0xE8 || area[0] == 0xEB) return 1;
  return 0;
}

int DoStdJump(const u8* code, u8 method, u16 p1, u16 p2, u16 p3) {
  (void)code, (void)method, (void)p1, (void)p2, (void)p3;
  return 0;
}

int GetFirstEntry(void) { return 0; }
int GetNextEntry(void) { return 0; }

int CureStdFile(u8 method, u16 p1, u16 p2, u16 p3, u16 p4, u16 p5) {
  (void)method, (void)p1, (void)p2, (void)p3, (void)p4, (void)p5;
  return 5; /* cure impossible: no method is implemented yet */
}

int CureStdSector(u8 method, u16 p1, u16 p2, u8 p3) {
  (void)method, (void)p1, (void)p2, (void)p3;
  return 0;
}
