// TTimeView: the clock at the right end of the menu row, eight characters of the time of day. It
// lies on the menu bar, which covers the whole row.
#pragma once
#include <string>

#include <final/final.h>

class TTimeView final : public finalcut::FWidget {
 public:
  explicit TTimeView(finalcut::FWidget* parent);
  // Takes the time of day and redraws only when its text changed.
  void update();
  const std::string& shownText() const { return lastTime_; }

 protected:
  void draw() override;
  void onTimer(finalcut::FTimerEvent* ev) override;

 private:
  std::string lastTime_;
};

// "hh:mm:ss" of a time of day.
std::string TimeOfDayText(int hour, int minute, int second);
