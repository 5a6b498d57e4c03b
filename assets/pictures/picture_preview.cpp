// picture_preview PICTURES_DIR OUT_DIR
//
// Shows the title and credits screens as the game puts them together, for
// reviewing the art: title.png (the background with the name drawn over it,
// colour 2 left out), credits.png (the credits on black at x 15) and
// fades.png (each screen a quarter, half and three quarters into its fades:
// in from black, and for the credits out to white). Colours pass through the
// adapter's 6 bits as on the screen; every picture is shown twice enlarged.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/display.h"

namespace {

constexpr int kScreenW = 320;
constexpr int kScreenH = 200;
constexpr int kZoom = 2;
constexpr std::uint8_t kNoKey = 255;

using Palette = std::array<std::uint8_t, 768>;
using Screen = std::vector<std::uint8_t>;

bool ReadFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Draws a sprite image as the game's copy with a colour key does.
void Put(Screen& screen, int x0, int y0, const std::vector<std::uint8_t>& sprite, std::uint8_t key) {
  const int w = sprite[0] << 8 | sprite[1];
  const int h = sprite[2] << 8 | sprite[3];
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint8_t p = sprite[static_cast<std::size_t>(4 + y * w + x)];
      if (key != kNoKey && p == key) continue;
      screen[static_cast<std::size_t>((y0 + y) * kScreenW + x0 + x)] = p;
    }
  }
}

// The fades move every component one unit a frame towards the target.
Palette Faded(const Palette& from, const Palette& to, int frames) {
  Palette out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int a = from[i], b = to[i];
    out[i] = static_cast<std::uint8_t>(a < b ? std::min(b, a + frames) : std::max(b, a - frames));
  }
  return out;
}

std::uint32_t Level(std::uint8_t eight_bit) {
  const std::uint32_t six = eight_bit >> 2;
  return (six * 255 + 31) / 63;
}

// Pastes a screen into the picture at (px, py), enlarged.
void Show(pc::Picture& picture, int px, int py, const Screen& screen, const Palette& pal) {
  for (int y = 0; y < kScreenH * kZoom; ++y) {
    for (int x = 0; x < kScreenW * kZoom; ++x) {
      const std::size_t c = screen[static_cast<std::size_t>((y / kZoom) * kScreenW + x / kZoom)] * 3u;
      picture.pixels[static_cast<std::size_t>((py + y) * picture.width + px + x)] =
          Level(pal[c]) << 16 | Level(pal[c + 1]) << 8 | Level(pal[c + 2]);
    }
  }
}

pc::Picture Blank(int screens_across, int screens_down) {
  pc::Picture p;
  p.width = screens_across * kScreenW * kZoom;
  p.height = screens_down * kScreenH * kZoom;
  p.pixels.assign(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height), 0);
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: picture_preview PICTURES_DIR OUT_DIR\n");
    return 2;
  }
  const std::string in = std::string(argv[1]) + "/";
  const std::string out = std::string(argv[2]) + "/";
  std::vector<std::uint8_t> background, name, credits, sld_pal, credits_pal;
  for (const auto& [file, bytes] : {std::pair<const char*, std::vector<std::uint8_t>*>{"SLD.DAT", &background},
                                    {"SLD2.DAT", &name},
                                    {"SLD1.DAT", &credits},
                                    {"sld_pal.pal", &sld_pal},
                                    {"credits_pal.pal", &credits_pal}}) {
    if (!ReadFile(in + file, *bytes) || bytes->size() < 4) {
      std::fprintf(stderr, "picture_preview: cannot read %s%s\n", in.c_str(), file);
      return 1;
    }
  }
  Palette title_colours{}, credits_colours{}, black{}, white{};
  if (sld_pal.size() != 768 || credits_pal.size() != 768) {
    std::fprintf(stderr, "picture_preview: a palette is not 768 bytes\n");
    return 1;
  }
  std::copy(sld_pal.begin(), sld_pal.end(), title_colours.begin());
  std::copy(credits_pal.begin(), credits_pal.end(), credits_colours.begin());
  white.fill(255);

  Screen title_back(kScreenW * kScreenH, 0);
  Put(title_back, 0, 0, background, kNoKey);
  Screen title = title_back;
  Put(title, 4, 70, name, 2);
  Screen credit_screen(kScreenW * kScreenH, 0);
  Put(credit_screen, 15, 0, credits, kNoKey);

  pc::Picture picture = Blank(1, 1);
  Show(picture, 0, 0, title, title_colours);
  bool ok = pc::write_png(out + "title.png", picture);
  Show(picture, 0, 0, credit_screen, credits_colours);
  ok = ok && pc::write_png(out + "credits.png", picture);

  // The name only appears once the background has faded in.
  pc::Picture fades = Blank(3, 3);
  for (int i = 0; i < 3; ++i) {
    const int frames = 64 * (i + 1);
    const int x = i * kScreenW * kZoom;
    Show(fades, x, 0, title_back, Faded(black, title_colours, frames));
    Show(fades, x, kScreenH * kZoom, credit_screen, Faded(black, credits_colours, frames));
    Show(fades, x, 2 * kScreenH * kZoom, credit_screen, Faded(credits_colours, white, frames));
  }
  ok = ok && pc::write_png(out + "fades.png", fades);
  if (!ok) {
    std::fprintf(stderr, "picture_preview: cannot write into %s\n", out.c_str());
    return 1;
  }
  return 0;
}
