/* A module linked after basic.c: it calls a public that basic.c defined and shares its common block. */
extern int CallTwice(void);
int shared_block[4] __attribute__((common));

int jmp(void) { return CallTwice() + shared_block[2]; }
