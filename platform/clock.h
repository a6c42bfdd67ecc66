// Host time as DOS and the BIOS give it: local date and time, the BIOS tick count, a millisecond tick.
#pragma once
#include <cstdint>

struct LocalDateTime {
  int year;       // e.g. 2024
  int month;      // 1..12
  int day;        // 1..31
  int hour;       // 0..23
  int minute;     // 0..59
  int second;     // 0..59
  int dayOfWeek;  // 0 = Sunday .. 6
};

LocalDateTime GetLocalDateTime();
// Ticks since local midnight at the BIOS rate (1193180 / 65536, about 18.2 per second); below 0x1800B0.
uint32_t BiosTickCount();
// Milliseconds from an arbitrary start (monotonic); for speed measurements only.
uint32_t MillisecondTicks();
// Packs a host time (seconds since 1970) as local DOS date and time; years before 1980 give 1980-01-01.
void HostTimeToDos(int64_t hostTime, uint16_t& date, uint16_t& time);
// Host time (seconds since 1970) of a local DOS date and time.
int64_t DosTimeToHost(uint16_t date, uint16_t time);
