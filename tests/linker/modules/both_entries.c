/* Defines both detect entries; the later one in the symbol table wins. */
int decode(void) { return 21; }
int jmp(void) { return 22; }
