// The start banner of the scanner.
#include "scanner/start_banner.h"

#include "scanner/console_output.h"

namespace {

// The double-line box characters of the text screen, as the host terminal shows them.
constexpr const char* kTopLeft = "\u2554";
constexpr const char* kTopRight = "\u2557";
constexpr const char* kBottomLeft = "\u255A";
constexpr const char* kBottomRight = "\u255D";
constexpr const char* kHorizontal = "\u2550";
constexpr const char* kVertical = "\u2551";

std::string Repeat(const char* piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

}  // namespace

std::string CentredText(const std::string& text, int width) {
  if (static_cast<int>(text.size()) >= width) return text.substr(0, static_cast<size_t>(width));
  const int left = (width - static_cast<int>(text.size())) / 2;
  const int right = width - static_cast<int>(text.size()) - left;
  return std::string(static_cast<size_t>(left), ' ') + text + std::string(static_cast<size_t>(right), ' ');
}

std::string BannerText() {
  static const char* const kLines[] = {
      "ZorDos32 - Virus Scanner for DOS",
      "Copyright (C) Zor Software Laboratory",
      "Version 3.0 build 135",
      "",
  };
  std::string text = std::string(kTopLeft) + Repeat(kHorizontal, BANNER_INNER_WIDTH) + kTopRight + "\n";
  for (const char* line : kLines) text += std::string(kVertical) + CentredText(line, BANNER_INNER_WIDTH) + kVertical + "\n";
  text += std::string(kBottomLeft) + Repeat(kHorizontal, BANNER_INNER_WIDTH) + kBottomRight;
  return text;
}

void ShowStartBanner() {
  // Every line after a line feed starts with a blank in the normal attribute; the carriage return
  // in front gives the first line the same blank, so the corners stand above the sides.
  ColorText(("\r" + BannerText()).c_str(), BANNER_ATTRIBUTE);
  ConsoleText("\n\r");
}
