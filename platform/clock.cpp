// Host time as DOS and the BIOS see it, from the C library's local time.
#include "platform/clock.h"

#include <ctime>

// Calendar and time-of-day values here pass through localtime_r or mktime, so they follow the
// host's time zone; MillisecondTicks alone reads the monotonic clock.
LocalDateTime GetLocalDateTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return LocalDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                       local.tm_min,         local.tm_sec,     local.tm_wday};
}

uint32_t BiosTickCount() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  std::time_t seconds = now.tv_sec;
  std::tm local{};
  localtime_r(&seconds, &local);
  // The BIOS timer runs at 1193180 / 65536 Hz; count from local midnight.
  uint64_t msSinceMidnight = (static_cast<uint64_t>(local.tm_hour) * 3600 + local.tm_min * 60 +
                              static_cast<uint64_t>(local.tm_sec)) * 1000 +
                             static_cast<uint64_t>(now.tv_nsec / 1000000);
  // Multiplying first keeps the fraction and needs 64 bits: noon, 43200000 ms, gives 786520.
  uint64_t ticks = msSinceMidnight * 1193180 / (65536ull * 1000);
  // The day's last two milliseconds compute to 0x1800B0 itself, so they are held one tick lower.
  return static_cast<uint32_t>(ticks < 0x1800B0 ? ticks : 0x1800AF);
}

uint32_t MillisecondTicks() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Wraps after about 49.7 days; unsigned subtraction still gives shorter intervals correctly.
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000 +
                               static_cast<uint64_t>(now.tv_nsec / 1000000));
}

void HostTimeToDos(int64_t hostTime, uint16_t& date, uint16_t& time) {
  std::time_t seconds = static_cast<std::time_t>(hostTime);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr || local.tm_year < 80) {
    date = (1 << 5) | 1;  // 1980-01-01
    time = 0;
    return;
  }
  int year = local.tm_year - 80;
  // Unclamped, 2108 would shift out of the 16 bits and read as 1980; month and day are kept.
  if (year > 127) year = 127;  // the DOS date ends with 2107
  date = static_cast<uint16_t>((year << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  // Five bits hold seconds in twos: 31 is stored as 15 and reads back as 30.
  time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

int64_t DosTimeToHost(uint16_t date, uint16_t time) {
  std::tm local{};
  local.tm_year = ((date >> 9) & 0x7F) + 80;
  // A zero month becomes -1, which mktime normalises to December of the year before.
  local.tm_mon = ((date >> 5) & 0x0F) - 1;
  local.tm_mday = date & 0x1F;
  local.tm_hour = (time >> 11) & 0x1F;
  local.tm_min = (time >> 5) & 0x3F;
  local.tm_sec = (time & 0x1F) * 2;
  // Lets mktime decide whether daylight saving applied on that date.
  local.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&local));
}
