// The engine's work area: the pages and object fields that base code and base records address by offset.
#pragma once
#include <cstddef>
#include <cstdint>

struct CachedFile;
struct ScanObject;
struct Engine;
struct SaveBlock;

static_assert(sizeof(void*) == 4, "the work area carries 32-bit pointers: the engine is built for i386 only");

constexpr size_t PAGE_SMALL_SIZE = 1024;   // _Header, _Page_A, _Page_B, _Page_E
constexpr size_t PAGE_LARGE_SIZE = 32768;  // _Page_C
constexpr size_t HEADER_READ_SIZE = 64;    // bytes of the file read into _Header
constexpr size_t FULL_NAME_SIZE = 512;
constexpr uint8_t SUB_TYPE_UNSET = 255;    // _Sub_Type at the start of every pass

#pragma pack(push, 1)
// Zeroed at the start of every top-level object; exported field by field to base code.
struct WorkArea {
  uint8_t Header[PAGE_SMALL_SIZE];   // _Header: first 64 bytes of the file, the rest free for base code
  uint8_t Page_A[PAGE_SMALL_SIZE];   // _Page_A: sector image or the page chosen by _GetFirstEntry
  uint8_t Page_B[PAGE_SMALL_SIZE];   // _Page_B
  uint8_t Page_E[PAGE_SMALL_SIZE];   // _Page_E
  uint8_t Free1[PAGE_SMALL_SIZE];    // free for base code
  uint8_t Page_C[PAGE_LARGE_SIZE];   // _Page_C: the large page, the redundant scan's window
  uint8_t Disk;                      // _Disk: copy of ScanObject::Disk
  uint8_t Drive;                     // _Drive: copy of ScanObject::Drive
  uint16_t Object_Type;              // _Object_Type: copy of ScanObject::Object_Type
  uint8_t Sub_Type;                  // _Sub_Type: kind of the current entry, SUB_TYPE_UNSET at a pass start
  char Full_Name[FULL_NAME_SIZE];    // _Full_Name: full path or display text
  char* Name;                        // _Name: name part of Full_Name
  char* Ext;                         // _Ext: last "." of the name part, or its end
  CachedFile* Current_File;          // stream being scanned
  uint32_t File_Length;              // _File_Length: length of the current stream
  uint32_t RFlags;                   // _RFlags: result flags of the current step
  ScanObject* Current_Object;        // the ScanObject being processed
  Engine* Area_Owner;                // _Area_Owner: first argument of every service
  uint32_t P_N;                      // _P_N: 0 while a procedure tests its format, 1 while it unpacks
  CachedFile* P_File;                // source stream while unpacking or extracting
  CachedFile* V_File;                // second temporary stream for unpackers
  SaveBlock* Save_Stack;             // blocks pushed by __S_Save
  uint8_t Unused[2];                 // not used by the engine
  char Zip_Name[FULL_NAME_SIZE];     // _Zip_Name: archive entry being extracted
  uint16_t Disk_Max_CX;              // _Disk_Max_CX: cylinder/sector word of the disk geometry
  uint8_t Disk_Max_DH;               // _Disk_Max_DH: highest head number
  uint16_t AFlags;                   // _AFlags: archive procedures' flags, kept across nested entries
};
#pragma pack(pop)

static_assert(offsetof(WorkArea, Header) == 0x0000, "WorkArea layout");
static_assert(offsetof(WorkArea, Page_A) == 0x0400, "WorkArea layout");
static_assert(offsetof(WorkArea, Page_B) == 0x0800, "WorkArea layout");
static_assert(offsetof(WorkArea, Page_E) == 0x0C00, "WorkArea layout");
static_assert(offsetof(WorkArea, Free1) == 0x1000, "WorkArea layout");
static_assert(offsetof(WorkArea, Page_C) == 0x1400, "WorkArea layout");
static_assert(offsetof(WorkArea, Disk) == 0x9400, "WorkArea layout");
static_assert(offsetof(WorkArea, Drive) == 0x9401, "WorkArea layout");
static_assert(offsetof(WorkArea, Object_Type) == 0x9402, "WorkArea layout");
static_assert(offsetof(WorkArea, Sub_Type) == 0x9404, "WorkArea layout");
static_assert(offsetof(WorkArea, Full_Name) == 0x9405, "WorkArea layout");
static_assert(offsetof(WorkArea, Name) == 0x9605, "WorkArea layout");
static_assert(offsetof(WorkArea, Ext) == 0x9609, "WorkArea layout");
static_assert(offsetof(WorkArea, Current_File) == 0x960D, "WorkArea layout");
static_assert(offsetof(WorkArea, File_Length) == 0x9611, "WorkArea layout");
static_assert(offsetof(WorkArea, RFlags) == 0x9615, "WorkArea layout");
static_assert(offsetof(WorkArea, Current_Object) == 0x9619, "WorkArea layout");
static_assert(offsetof(WorkArea, Area_Owner) == 0x961D, "WorkArea layout");
static_assert(offsetof(WorkArea, P_N) == 0x9621, "WorkArea layout");
static_assert(offsetof(WorkArea, P_File) == 0x9625, "WorkArea layout");
static_assert(offsetof(WorkArea, V_File) == 0x9629, "WorkArea layout");
static_assert(offsetof(WorkArea, Save_Stack) == 0x962D, "WorkArea layout");
static_assert(offsetof(WorkArea, Unused) == 0x9631, "WorkArea layout");
static_assert(offsetof(WorkArea, Zip_Name) == 0x9633, "WorkArea layout");
static_assert(offsetof(WorkArea, Disk_Max_CX) == 0x9833, "WorkArea layout");
static_assert(offsetof(WorkArea, Disk_Max_DH) == 0x9835, "WorkArea layout");
static_assert(offsetof(WorkArea, AFlags) == 0x9836, "WorkArea layout");
static_assert(sizeof(WorkArea) == 38968, "WorkArea size");
