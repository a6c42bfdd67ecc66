/* The entry model of the kernel base: the bits _IsProgram answers, the _Sub_Type bit of each kind of
   entry, the jump methods of _DoStdJump and the cure methods of the records. Records of every base
   rely on these numbers (docs/entry_model.md); the header holds only constants, so host code and
   tests may include it as well. */
#ifndef ZOR_ENTRY_MODEL_H
#define ZOR_ENTRY_MODEL_H

/* _IsProgram answer bits. */
#define ZOR_PROG_CONTENT 0x01u  /* a program by its content: MZ/ZM, leading jump or call, driver header */
#define ZOR_PROG_KNOWN 0x02u    /* content the bases know although it is no program (test file, archives, documents) */
#define ZOR_PROG_BY_NAME 0x04u  /* a program by its extension only */

/* _Sub_Type bits of file entries: one kind per entry. */
#define ZOR_SUB_COM 0x01u        /* a COM-style program: its start, and the jumps followed from it */
#define ZOR_SUB_MZ_ENTRY 0x02u   /* the CS:IP entry of an MZ program, and the jumps followed from it */
#define ZOR_SUB_DRIVER 0x04u     /* a device driver: its header, its strategy and interrupt routines */
#define ZOR_SUB_NEW_EXE 0x08u    /* the new-style header (NE, PE, LE, LX) behind an MZ stub */
#define ZOR_SUB_DATA 0x10u       /* not a program: the start of the file, the only entry */
#define ZOR_SUB_MZ_HEADER 0x20u  /* the start of an MZ file: its header */

/* _Sub_Type bits of sector entries. */
#define ZOR_SUB_MBR 0x10u          /* the master boot record */
#define ZOR_SUB_BOOT 0x20u         /* a boot sector of a hard-disk partition or DOS drive */
#define ZOR_SUB_FLOPPY_BOOT 0x40u  /* the boot sector of a diskette drive (A: or B:) */

/* _DoStdJump methods. The jump starts at the code bytes given (inside _Page_A or _Page_C of the current
   entry); P1 is the offset of the operand in those bytes, P2 the instruction length. */
#define ZOR_JUMP_REL16 1u     /* IP + P2 + the signed word at P1 (E9 jmp near, E8 call) */
#define ZOR_JUMP_REL8 2u      /* IP + P2 + the signed byte at P1 (EB jmp short) */
#define ZOR_JUMP_ABS16 3u     /* the word at P1 plus P2 is the new IP in the same segment (mov reg,imm; jmp reg) */
#define ZOR_JUMP_FILE_OFFS 4u /* P1 | P2 << 16 is the file offset of the target (for jump procedures) */

/* Jumps followed from one entry point, and entries one object may present at most. */
#define ZOR_MAX_HOPS 4u
#define ZOR_MAX_ENTRIES 16u

/* _CureStdFile methods (the record's cure field; parameters P1..P5 follow it). "The entry" is the file
   offset of the entry the record matched at, where the kernel presented the virus body. */
#define ZOR_CURE_APPENDED 1u   /* copy P2 bytes saved at entry + P1 back to file offset 0; cut the file at entry - P3 */
#define ZOR_CURE_PREPENDED 2u  /* remove the first P1 bytes of the file */
#define ZOR_CURE_OVERWRITTEN 5u /* cannot be cured: the virus overwrote what it infected */

/* _CureStdSector methods (the low four bits of a sector record's cure selector; P1, P2 u16, P3 u8). */
#define ZOR_SECTOR_SAVED_COPY 1u  /* the virus saved the original: BIOS sector at CX = P1, DH = P2 of the same
                                     disk (master boot records), or logical sector P1 | P2 << 16 of the same
                                     drive (boot sectors; for a partition's boot sector reached through the
                                     master boot record the BIOS place comes from its parameter block's
                                     geometry and hidden sectors); it must end with 55 AA and is written
                                     over the infected one */
#define ZOR_SECTOR_STANDARD 2u    /* replace by the standard image (_Get_Sector_Image), keeping the disk's
                                     own partition table or parameter block */

/* Kinds of standard sector image (_Get_Sector_Image). */
#define ZOR_IMAGE_MBR 16u   /* a master boot record loader */
#define ZOR_IMAGE_BOOT 0u   /* a DOS boot sector with a FAT loader (every kind but 16) */

/* Where the sector in _Page_A was read (KernelSectorPlace). */
#define ZOR_PLACE_NONE 0     /* no sector entry */
#define ZOR_PLACE_BIOS 1     /* __Read_13 of Disk at a cylinder/sector and head */
#define ZOR_PLACE_LOGICAL 2  /* __Read_25 of Drive, logical sector 0 */

/* Sector layout: the partition table of a master boot record, the parameter block of a boot sector. */
#define ZOR_PARTITION_TABLE 0x1BEu
#define ZOR_PARTITION_TABLE_END 0x1FEu
#define ZOR_BOOT_PARAMS 0x03u      /* OEM name, BIOS parameter block and its extension */
#define ZOR_BOOT_PARAMS_END 0x3Eu

/* Answers of cure procedures (record cure entries and the standard cures). */
#define ZOR_CURED 3
#define ZOR_CURE_USE_STANDARD 4  /* a record's procedure asks for the standard cure with the record's parameters */
#define ZOR_CURE_IMPOSSIBLE 5
#define ZOR_CURE_FAILED 12

#endif
