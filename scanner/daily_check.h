// The daily check (/D): the executable's date stamp records the day of the last run, so that a
// batch file run at every start of the machine scans only once a day.
#pragma once
#include <cstdint>

struct LocalDateTime;

// Where the check takes "today" from; the local clock unless a test installs another.
using TodayFn = LocalDateTime (*)();
void SetDailyCheckClock(TodayFn today);  // null puts the local clock back

// Looks at the date stamp of the file at programPath (a DOS path): when it names today's calendar
// day, sets gRun.options.StartedToday; otherwise stamps the file with today's date, keeping its
// time of day. Nothing happens when the file cannot be opened.
void RunDailyCheck(const char* programPath);

// True when a DOS date stamp names the same calendar day as today.
bool SameCalendarDay(uint16_t dosDate, const LocalDateTime& today);
// The DOS date of a local date.
uint16_t DosDateOf(const LocalDateTime& day);
