// The daily check (/D) on the executable's date stamp.
#include "scanner/daily_check.h"

#include "platform/clock.h"
#include "platform/dir_search.h"
#include "platform/file_access.h"
#include "scanner/run_state.h"

namespace {

TodayFn gToday = nullptr;

LocalDateTime Today() { return gToday ? gToday() : GetLocalDateTime(); }

}  // namespace

void SetDailyCheckClock(TodayFn today) { gToday = today; }

uint16_t DosDateOf(const LocalDateTime& day) {
  return static_cast<uint16_t>(((day.year - 1980) << 9) | (day.month << 5) | day.day);
}

bool SameCalendarDay(uint16_t dosDate, const LocalDateTime& today) { return dosDate == DosDateOf(today); }

void RunDailyCheck(const char* programPath) {
  // The running executable cannot be opened for writing on this host (the system refuses it while
  // the program runs), so the open only proves the file is there and readable; the stamp is then
  // changed by name, which fails quietly where the file may not be changed.
  FileHandle* file = FileCreate(programPath, ACCESS_READ, SHARE_READ_WRITE, nullptr, OPEN_EXISTING_FILE, 0, nullptr);
  if (file == INVALID_FILE_HANDLE) return;
  const LocalDateTime today = Today();
  uint16_t date = 0, time = 0;
  if (GetFileDateStamp(programPath, date, time)) {
    if (SameCalendarDay(date, today)) gRun.options.StartedToday = 1;
    else SetFileDateStamp(programPath, DosDateOf(today), time);
  }
  FileClose(file);
}
