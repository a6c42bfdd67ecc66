/* What base code sees of the engine: the work-area fields it exports as data, the services it exports
   as functions, and the work-area offsets of the fields that have no symbol of their own.

   Every C name here gets one leading underscore in the object code (Page_A is _Page_A, _Read is
   __Read), which is the name the engine exports. The services take the engine (Area_Owner) first. */
#ifndef ZOR_BASE_API_H
#define ZOR_BASE_API_H

typedef unsigned char u8;
typedef signed char s8;
typedef unsigned short u16;
typedef signed short s16;
typedef unsigned int u32;
typedef signed int s32;

#define ZOR_SMALL_PAGE 1024u   /* _Header, _Page_A, _Page_B, _Page_E */
#define ZOR_LARGE_PAGE 32768u  /* _Page_C */
#define ZOR_SECTOR 512u

/* Work-area fields (data exports). */
extern u8 Header[1024];   /* the engine reads the first 64 bytes of the file; the rest is ours */
extern u8 Page_A[1024];
extern u8 Page_B[1024];
extern u8 Page_E[1024];
extern u8 Page_C[32768];
extern char Full_Name[512];
extern char* Name;
extern char* Ext;
extern u16 Object_Type;
extern u8 Sub_Type;
extern u8 Disk;
extern u8 Drive;
extern u32 RFlags;
extern u32 File_Length;
extern void* Area_Owner;

/* Offsets inside the work area and the scanned-object record that base code reaches through _Header
   (offset 0 of the work area); they are part of the base format. */
#define ZOR_WA_FILE_LENGTH 0x9611u
#define ZOR_WA_CURRENT_OBJECT 0x9619u
#define ZOR_SO_MODE 4u

/* Object_Type values. */
#define ZOR_OBJECT_FILE 0
#define ZOR_OBJECT_MBR 17
#define ZOR_OBJECT_BOOT 18
#define ZOR_OBJECT_MEMORY 32

/* Services (function exports). Stream services answer 0 on failure and set IO_ERROR in RFlags. */
int Printf(const char* format, ...);
u32 Check_Sum(const void* data, u32 n);
int _DoJump(void* engine, const u8* code);
u32 _Read(void* engine, void* buffer, u32 count);
u32 _Write(void* engine, const void* buffer, u32 count);
int _Ch_Size(void* engine, u32 length);  /* the length becomes length: cut, or grown */
u32 _Seek(void* engine, u32 offset);
u32 _LSeek(void* engine, s32 offset, int origin);
int _Read_13(void* engine, u8 disk, u16 cylSector, u8 head, u16 count, void* buffer);
int _Read_25(void* engine, u8 drive, u32 first, u16 count, void* buffer);
int _Write_13(void* engine, u8 disk, u16 cylSector, u8 head, u16 count, void* buffer);
int _Write_26(void* engine, u8 drive, u32 first, u16 count, void* buffer);
/* A 512-byte standard sector image of the kind (16 master boot record, others boot sector), or null. */
const u8* Get_Sector_Image(u8 kind);
/* Real-mode memory at segment:offset during the memory scan: Peek reads four bytes (0 outside a memory
   scan), Poke writes the low count (1 to 4) bytes of value into the machine's memory. */
u32 Peek(u16 segment, u16 offset);
void Poke(u16 segment, u16 offset, u32 value, int count);

/* Containers (packers and archives, docs/archives.md). The P file is the packed file or the archive, the
   current file receives the image or the entry, the V file is a scratch stream for packers. Reads of P
   and V take at most 65535 bytes per call. */
extern u32 P_N;            /* 0 while the procedure decides whether the format is its own, 1 while it works */
extern u16 AFlags;         /* the archive procedure's own flags: 0 at the start of every archive, kept per level */
extern char Zip_Name[512]; /* the name of the entry being extracted, set by the archive procedure */
u32 _P_Read(void* engine, void* buffer, u16 count);
u32 _P_Seek(void* engine, s32 offset, int origin);  /* origin 0 start, 1 current, 2 end; the new position */
u32 _V_Read(void* engine, void* buffer, u16 count);
u32 _V_Write(void* engine, const void* buffer, u16 count);
u32 _V_Seek(void* engine, s32 offset, int origin);
int _Copy_P_File(void* engine);                     /* 0 success, 1 failure */
int _CheckExt(void* engine);                        /* 1 extract the entry named in Zip_Name, 0 skip it */
int _Rotate(void* engine, int busy);                /* 1 when the work must stop */
/* Multi-volume archives, top level only: opens the file named in Full_Name as the new P file (File_Length
   becomes its length, the object takes its name). Returns: 1, 0 when it cannot be opened. */
int _NextVolume(void* engine);
u32 _S_Save(void* engine, const void* buffer, u32 count);  /* pushes a copy; 0 out of memory */
u32 _S_Load(void* engine, void* buffer);            /* pops the newest block; its size, 0 when empty */
void* New(u32 size);                                /* freed at the end of the top-level object at the latest */
void Delete(void* block);

/* Exports of the kernel base itself, for the cure procedures of every base. */
u32 KernelEntryOffset(void);                  /* file offset of the current entry (its _Page_A) */
int KernelSectorPlace(u16* cylSector, u8* head);  /* ZOR_PLACE_* of the sector entry in _Page_A */

/* Little-endian field readers. */
static inline u16 ZorWord(const u8* p) { return (u16)(p[0] | (p[1] << 8)); }
static inline u32 ZorDword(const u8* p) { return (u32)p[0] | ((u32)p[1] << 8) | ((u32)p[2] << 16) | ((u32)p[3] << 24); }

#endif
