// Tests of DOS time packing and the BIOS tick count.
#include <gtest/gtest.h>

#include "platform/clock.h"

namespace {

TEST(Clock, DosDateAndTimeRoundTripThroughHostTime) {
  struct { uint16_t date, time; } cases[] = {
      {(0 << 9) | (1 << 5) | 1, 0},                           // 1980-01-01 00:00:00
      {(41 << 9) | (6 << 5) | 15, (10 << 11) | (20 << 5) | 15},  // 2021-06-15 10:20:30
      {(44 << 9) | (2 << 5) | 29, (23 << 11) | (59 << 5) | 29},  // 2024-02-29 23:59:58
  };
  for (const auto& c : cases) {
    uint16_t date = 0, time = 0;
    HostTimeToDos(DosTimeToHost(c.date, c.time), date, time);
    EXPECT_EQ(date, c.date);
    EXPECT_EQ(time, c.time);
  }
  uint16_t date = 0, time = 0;
  HostTimeToDos(0, date, time);  // 1970 has no DOS date: the earliest one stands for it
  EXPECT_EQ(date, (1 << 5) | 1);
  EXPECT_EQ(time, 0);
}

TEST(Clock, TicksStayWithinOneBiosDay) {
  EXPECT_LT(BiosTickCount(), 0x1800B0u);
  LocalDateTime now = GetLocalDateTime();
  EXPECT_GE(now.year, 2020);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12 && now.dayOfWeek >= 0 && now.dayOfWeek <= 6);
}

}  // namespace
