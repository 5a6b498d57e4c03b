// A freshly powered machine with the screen as the drawing target.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/machine.h"
#include "platform/vga.h"
#include "screen.h"

inline std::int8_t* ScreenBytes() { return reinterpret_cast<std::int8_t*>(pc::video_memory()); }

class LibTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::power_on_for_test();
    libDisplayMode = 0;
    SetVirScreen(ScreenBytes());
  }
  void TearDown() override { SetVirScreen(ScreenBytes()); }
};

// A sprite image of the given size: header high byte first, then the pixels.
inline std::vector<std::int8_t> MakeSprite(int width, int height, const std::vector<int>& pixels) {
  std::vector<std::int8_t> image = {static_cast<std::int8_t>(width >> 8), static_cast<std::int8_t>(width),
                                    static_cast<std::int8_t>(height >> 8), static_cast<std::int8_t>(height)};
  for (const int p : pixels) image.push_back(static_cast<std::int8_t>(p));
  return image;
}
