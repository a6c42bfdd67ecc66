// The per-object scratch the engine keeps beside the work area: stop flag, budgets, prefix tables, _New blocks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct Base;
struct CachedFile;

constexpr int PREFIX_TABLE_SIZE = 257;        // _Check_Sum of the first n bytes of a page, n = 0..256
constexpr size_t TEMP_FOLDER_SIZE = 512;
constexpr uint32_t MEMORY_IMAGE_SIZE = 0x110000;  // 1,114,112 bytes of real-mode memory

// A block base code took with _New.
struct NewBlock {
  void* data;
  uint32_t size;
};

// One process-wide instance, allocated with the engine and freed with it.
struct MatchContext {
  // Prefix tables for _Header, _Page_A and _Page_B, filled on demand: a table stands for its page as it was
  // when the entry asked for it (prefixPage keeps those bytes), and its entries are summed only as far as
  // a check asks (most entries of most files never ask at all).
  uint32_t prefix[3][PREFIX_TABLE_SIZE] = {};
  uint8_t prefixPage[3][PREFIX_TABLE_SIZE - 1] = {};  // the page's first 256 bytes when its table was asked for
  uint16_t prefixFilled[3] = {};                    // entries of each table summed so far (entry 0 and on)
  unsigned prefixValid = 0;                         // PREFIX_* bits of the tables asked for this entry
  uint8_t bestWarningWeight = 0;               // longest first check of a warning in this search series
  char tempFolder[TEMP_FOLDER_SIZE] = {};      // the temporary folder of the current object
  char tempRoot[4] = {};                       // its drive root ("C:\")
  bool tempChosen = false;                     // tempFolder holds this object's choice (made at first use)
  int stopFlag = 0;                            // nonzero: leave every loop
  int diskFull = 0;                            // less than 2 MB left on the temporary drive
  int32_t mailBombBudget = 0;                  // 0 unlimited, >0 bytes still allowed, <0 spent
  uint32_t bytesSinceFreeCheck = 0;            // written since the last free-space query
  std::vector<NewBlock> newBlocks;             // blocks base code took with _New for this object
  Base* currentBase = nullptr;                 // the base whose record is being tried
  CachedFile* currentFile = nullptr;           // the stream being scanned
  int32_t savePagesCounter = -1;               // _SavePages dump index, counts down
  bool pageCOwed = false;                      // _Page_C still owes the zeros of the object's start
  std::vector<uint32_t> candidates;            // file records an entry search tries (kept to avoid allocating)
  uint8_t* memoryImage = nullptr;              // image of real-mode memory while the memory scan holds one
  const uint8_t* frontEndImage = nullptr;      // the last sector image the front end gave base code
  CachedFile* volumeFile = nullptr;            // the stream __NextVolume opened (the engine closes it)
  int jumpNesting = 0;                         // __DoJump calls from base code now under way
  uint32_t memoryWrites = 0;                   // writes into the machine's memory since a memory cure began
  uint32_t memoryWritesRefused = 0;            // those the machine did not take
};

// Null while no engine exists.
extern MatchContext* TheMatch;

// A block pushed by __S_Save; the work area's save stack points at the newest.
struct SaveBlock {
  SaveBlock* prev;  // the block pushed before, or null
  uint32_t size;    // bytes in data
  uint8_t data[1];  // size bytes follow
};

// Chooses the current object's temporary folder at its first use (most objects never need one, and the
// choice costs file-system look-ups on every object). Returns: its drive root ("" when there is none).
const char* ObjectTempRoot();

// Zeroes _Page_C when the object's start left it to the kernel's _GetFirstEntry and something else is
// about to see it (base code, a record check, the redundant scan).
void SettlePageC();
inline void SettlePageCIfOwed() {
  if (TheMatch && TheMatch->pageCOwed) SettlePageC();
}

// Frees every block of the work area's save stack.
void EmptySaveStack();
// Frees every block left in the _New list.
void FreeNewBlocks();
// Closes the stream __NextVolume opened, unless it is keep (null: close it whatever it is).
void CloseVolumeStream(const CachedFile* keep);
