// The start banner: product, maker and version in a double-line frame, bright white on red.
#pragma once
#include <cstdint>
#include <string>

// Width of the frame's inside, in columns, and the version the banner names.
constexpr int BANNER_INNER_WIDTH = 53;
constexpr const char* PRODUCT_VERSION = "3.0 build 135";
constexpr uint8_t BANNER_ATTRIBUTE = 0x4F;

// The frame as text: six lines separated by "\n" (no line end after the last), box characters
// in UTF-8, the three texts and an empty fourth line centred inside.
std::string BannerText();

// Writes the banner in BANNER_ATTRIBUTE, every line one column in (behind a blank in the normal
// attribute), then "\n\r" in the normal attribute.
void ShowStartBanner();

// text centred in width columns (extra blank on the right); longer texts are cut.
std::string CentredText(const std::string& text, int width);
