// The daily check: a stamp of today means the scanner ran today; any other day is re-stamped with
// today's date and the old time of day.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/dir_search.h"
#include "scanner/daily_check.h"
#include "scanner/run_state.h"
#include "startup_fixture.h"

namespace {

LocalDateTime gFakeToday;
LocalDateTime FakeToday() { return gFakeToday; }

uint16_t DosDate(int year, int month, int day) { return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day); }
uint16_t DosTime(int hour, int minute, int second) {
  return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

class DailyCheck : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    WriteFile("ZORDOS32", "program");
    SetDailyCheckClock(FakeToday);
    gFakeToday = LocalDateTime{2024, 3, 15, 9, 0, 0, 5};
  }
};

struct DayCase {
  uint16_t stampDate;
  bool startedToday;
  uint16_t dateAfter;
};

TEST_F(DailyCheck, SameDayIsNotedOtherDaysAreRestamped) {
  const uint16_t time = DosTime(23, 58, 40);
  const DayCase cases[] = {
      {DosDate(2024, 3, 15), true, DosDate(2024, 3, 15)},   // the same day, whatever the time
      {DosDate(2024, 3, 14), false, DosDate(2024, 3, 15)},  // yesterday
      {DosDate(2023, 3, 15), false, DosDate(2024, 3, 15)},  // same day and month, other year
      {DosDate(2024, 2, 15), false, DosDate(2024, 3, 15)},  // same day, other month
      {DosDate(2024, 3, 16), false, DosDate(2024, 3, 15)},  // a stamp in the future
  };
  for (const DayCase& c : cases) {
    SCOPED_TRACE(c.stampDate);
    gRun = RunState();
    ASSERT_TRUE(SetFileDateStamp("C:\\ZORDOS32", c.stampDate, time));
    RunDailyCheck("C:\\ZORDOS32");
    EXPECT_EQ(gRun.options.StartedToday, c.startedToday ? 1 : 0);
    uint16_t date = 0, timeAfter = 0;
    ASSERT_TRUE(GetFileDateStamp("C:\\ZORDOS32", date, timeAfter));
    EXPECT_EQ(date, c.dateAfter);
    EXPECT_EQ(timeAfter, time);  // the time of day is left as it was
  }
}

TEST_F(DailyCheck, SecondCheckOnTheNextDayFindsTheStamp) {
  ASSERT_TRUE(SetFileDateStamp("C:\\ZORDOS32", DosDate(2024, 3, 1), DosTime(8, 0, 0)));
  RunDailyCheck("C:\\ZORDOS32");
  EXPECT_EQ(gRun.options.StartedToday, 0);
  RunDailyCheck("C:\\ZORDOS32");  // later the same day
  EXPECT_EQ(gRun.options.StartedToday, 1);
  gRun = RunState();
  gFakeToday = LocalDateTime{2024, 3, 16, 0, 1, 0, 6};  // the next day
  RunDailyCheck("C:\\ZORDOS32");
  EXPECT_EQ(gRun.options.StartedToday, 0);
}

TEST_F(DailyCheck, MissingProgramFileChangesNothing) {
  RunDailyCheck("C:\\NOSUCH");
  EXPECT_EQ(gRun.options.StartedToday, 0);
  uint16_t date = 0, time = 0;
  EXPECT_FALSE(GetFileDateStamp("C:\\NOSUCH", date, time));
}

TEST(DailyCheckDate, DosDateOfLocalDay) {
  EXPECT_EQ(DosDateOf(LocalDateTime{1980, 1, 1, 0, 0, 0, 2}), 0x21);
  EXPECT_EQ(DosDateOf(LocalDateTime{2024, 12, 31, 0, 0, 0, 2}), DosDate(2024, 12, 31));
  EXPECT_TRUE(SameCalendarDay(DosDate(2024, 12, 31), LocalDateTime{2024, 12, 31, 23, 59, 59, 2}));
  EXPECT_FALSE(SameCalendarDay(DosDate(2024, 12, 31), LocalDateTime{2025, 1, 1, 0, 0, 0, 3}));
}

}  // namespace
