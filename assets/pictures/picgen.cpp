// picgen OUT_DIR
//
// Draws the game's three large pictures and their two palettes, and writes
// into OUT_DIR the pictures as 256-colour BMPs carrying their palettes, the
// sources that the build's PIXCARVE turns into the game's data:
//   title.bmp    the title background, 320 x 200, in sld_pal;
//   name.bmp     the name, 309 x 129, drawn over the background with colour
//                2 left out, in sld_pal;
//   credits.bmp  the credits, 294 x 200, drawn on black, in credits_pal;
// and, to check the converter's work against, the same as picgen means them:
//   SLD.DAT, SLD2.DAT, SLD1.DAT  the three as sprite images;
//   sld_pal.pal, credits_pal.pal  the palette blocks, 768 bytes each.
// A file that already holds its bytes is left alone, so that a change to one
// picture converts only that one again.
//
// Everything is computed from fixed tables and a hash, so every run writes
// the same bytes. Colours come in ramps (runs of palette entries from dark to
// light); a picture is drawn as a brightness per pixel, and an ordered dither
// picks between the two nearest entries of its ramp.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "asset_file.h"
#include "font_8x16.inc"  // kFont8x16, the console font the platform build converts

namespace {

// ---------------------------------------------------------------- palettes

struct Rgb {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};
using Palette = std::array<Rgb, 256>;

// The entries the game fixes: black and white in both palettes, and the
// colour key of the name picture.
constexpr std::uint8_t kBlack = 0;
constexpr std::uint8_t kWhite = 1;
constexpr std::uint8_t kKey = 2;
constexpr Rgb kKeyGreen = {0, 255, 18};

struct Ramp {
  int first = 0;
  int count = 0;
};

// Lays `count` entries from `next` on along the stops, evenly spaced.
Ramp AddRamp(Palette& palette, int& next, std::initializer_list<Rgb> stops, int count) {
  const std::vector<Rgb> s(stops);
  const Ramp ramp{next, count};
  for (int i = 0; i < count; ++i) {
    const double at = static_cast<double>(i) * static_cast<double>(s.size() - 1) / (count - 1);
    const std::size_t seg = std::min(static_cast<std::size_t>(at), s.size() - 2);
    const double f = at - static_cast<double>(seg);
    auto mix = [f](std::uint8_t a, std::uint8_t b) {
      return static_cast<std::uint8_t>(std::lround(a + (b - a) * f));
    };
    palette[static_cast<std::size_t>(next++)] = {mix(s[seg].red, s[seg + 1].red), mix(s[seg].green, s[seg + 1].green),
                                                 mix(s[seg].blue, s[seg + 1].blue)};
  }
  return ramp;
}

// The materials' colours, dark to light. Each ramp warms as it brightens,
// so that lit parts look lit by the gold and shadows stay cool.
constexpr std::initializer_list<Rgb> kWallStops = {
    {4, 4, 12}, {16, 16, 34}, {36, 34, 56}, {70, 60, 72}, {118, 96, 88}, {170, 140, 112}};
constexpr std::initializer_list<Rgb> kBrickStops = {
    {22, 4, 6}, {72, 14, 12}, {138, 32, 20}, {192, 66, 34}, {236, 122, 70}, {255, 196, 148}};
constexpr std::initializer_list<Rgb> kStoneStops = {
    {8, 8, 14}, {52, 54, 66}, {112, 114, 126}, {176, 176, 184}, {236, 234, 236}};
constexpr std::initializer_list<Rgb> kWoodStops = {
    {18, 8, 4}, {64, 34, 14}, {122, 74, 34}, {180, 122, 64}, {228, 180, 118}};
constexpr std::initializer_list<Rgb> kRopeStops = {
    {26, 18, 8}, {96, 78, 44}, {176, 152, 100}, {238, 222, 176}};
constexpr std::initializer_list<Rgb> kGoldStops = {
    {34, 14, 2}, {104, 46, 4}, {186, 96, 8}, {240, 160, 24}, {255, 212, 70}, {255, 240, 150}, {255, 255, 232}};
constexpr std::initializer_list<Rgb> kDepthStops = {
    {14, 4, 10}, {52, 14, 20}, {98, 30, 24}, {146, 58, 30}};
constexpr std::initializer_list<Rgb> kSilverStops = {
    {20, 24, 40}, {70, 82, 112}, {136, 150, 178}, {200, 210, 226}, {250, 252, 255}};

struct Ramps {
  Ramp wall, brick, stone, wood, rope, gold, depth, silver;
};

Palette MakeTitlePalette(Ramps& ramps) {
  Palette palette{};
  palette[kBlack] = {0, 0, 0};
  palette[kWhite] = {255, 255, 255};
  palette[kKey] = kKeyGreen;
  int next = 3;
  ramps.wall = AddRamp(palette, next, kWallStops, 32);
  ramps.brick = AddRamp(palette, next, kBrickStops, 32);
  ramps.stone = AddRamp(palette, next, kStoneStops, 24);
  ramps.wood = AddRamp(palette, next, kWoodStops, 20);
  ramps.rope = AddRamp(palette, next, kRopeStops, 16);
  ramps.gold = AddRamp(palette, next, kGoldStops, 40);
  ramps.depth = AddRamp(palette, next, kDepthStops, 24);
  ramps.silver = AddRamp(palette, next, kSilverStops, 24);
  return palette;
}

Palette MakeCreditsPalette(Ramps& ramps) {
  Palette palette{};
  palette[kBlack] = {0, 0, 0};
  palette[kWhite] = {255, 255, 255};
  // Entry 2 is free here: the credits have no colour key.
  int next = 2;
  ramps.wall = AddRamp(palette, next, kWallStops, 24);
  ramps.brick = AddRamp(palette, next, kBrickStops, 32);
  ramps.stone = AddRamp(palette, next, kStoneStops, 24);
  ramps.wood = AddRamp(palette, next, kWoodStops, 20);
  ramps.rope = AddRamp(palette, next, kRopeStops, 16);
  ramps.gold = AddRamp(palette, next, kGoldStops, 40);
  ramps.depth = AddRamp(palette, next, kDepthStops, 24);
  ramps.silver = AddRamp(palette, next, kSilverStops, 32);
  return palette;
}

// ------------------------------------------------------------ drawing base

struct Image {
  int width;
  int height;
  std::vector<std::uint8_t> pixels;

  Image(int w, int h, std::uint8_t fill)
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill) {}
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  std::uint8_t& At(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
  std::uint8_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// A yes/no per pixel: where a shape is, where something casts a shadow.
struct Mask {
  int width;
  int height;
  std::vector<std::uint8_t> bits;

  Mask(int w, int h) : width(w), height(h), bits(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0) {}
  bool At(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && bits[static_cast<std::size_t>(y * width + x)] != 0;
  }
  void Set(int x, int y, bool on = true) {
    if (x >= 0 && y >= 0 && x < width && y < height) bits[static_cast<std::size_t>(y * width + x)] = on ? 1 : 0;
  }
};

// A stable pseudo-random value in [0, 1) for a position and a seed.
double Noise(int x, int y, std::uint32_t seed) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8DA6B343u ^ static_cast<std::uint32_t>(y) * 0xD8163841u ^
                    seed * 0xCB1AB31Fu;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return static_cast<double>(h >> 8) / 16777216.0;
}

// 4 x 4 ordered dither: the ramp's steps blend instead of banding.
constexpr std::array<std::uint8_t, 16> kBayer = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

std::uint8_t Shade(Ramp ramp, double level, int x, int y) {
  const double threshold = (kBayer[static_cast<std::size_t>((y & 3) * 4 + (x & 3))] + 0.5) / 16.0;
  const double at = std::clamp(level, 0.0, 1.0) * (ramp.count - 1) + threshold;
  const int step = std::clamp(static_cast<int>(std::floor(at)), 0, ramp.count - 1);
  return static_cast<std::uint8_t>(ramp.first + step);
}

struct Glow {
  double x;
  double y;
  double strength;
  double radius;
};

// How much light falls on a point: a little everywhere, more from above,
// and a warm pool around each heap of gold.
struct Lighting {
  double ambient;
  double from_top;  // added at the top edge, fading out by `top_reach`
  double top_reach;
  std::vector<Glow> glows;

  double At(int x, int y) const {
    const double px = x + 0.5;
    const double py = y + 0.5;
    double light = ambient;
    if (py < top_reach) {
      const double f = 1.0 - py / top_reach;
      light += from_top * f * f;
    }
    for (const Glow& g : glows) {
      const double d2 = ((px - g.x) * (px - g.x) + (py - g.y) * (py - g.y)) / (g.radius * g.radius);
      light += g.strength / (1.0 + d2);
    }
    return light;
  }
};

// A picture being built from things in front (with what they cover, for
// the shadows they cast on the wall behind).
struct Layer {
  Image image;
  Mask solid;
  Layer(int w, int h) : image(w, h, kBlack), solid(w, h) {}
  void Put(int x, int y, std::uint8_t colour) {
    if (!image.Inside(x, y)) return;
    image.At(x, y) = colour;
    solid.Set(x, y);
  }
  void Clear(int x, int y) { solid.Set(x, y, false); }
};

struct Rect {
  int x0, y0, x1, y1;  // x1, y1 one past the end
};

// ------------------------------------------------------------- the things

// Back wall: big dim stone blocks in running bond.
void DrawWall(Layer& layer, const Ramps& ramps, const Lighting& light, double dim, std::uint32_t seed) {
  constexpr int kW = 24;
  constexpr int kH = 12;
  for (int y = 0; y < layer.image.height; ++y) {
    for (int x = 0; x < layer.image.width; ++x) {
      if (layer.solid.At(x, y)) continue;
      const int course = y / kH;
      const int ry = y % kH;
      const int shifted = x + (course % 2) * (kW / 2) + 7;
      const int block = shifted / kW;
      const int rx = shifted % kW;
      double level;
      if (ry == kH - 1 || rx == kW - 1) {
        level = 0.18;
      } else {
        level = 0.52 + 0.22 * (Noise(block, course, seed) - 0.5);
        if (ry == 0) level += 0.14;
        if (rx == 0) level += 0.08;
        if (ry == kH - 2) level -= 0.12;
        if (rx == kW - 2) level -= 0.08;
        level += 0.10 * (Noise(x, y, seed + 1) - 0.5);
        if (Noise(x / 2, y / 2, seed + 2) < 0.04) level -= 0.14;
      }
      level *= dim * light.At(x, y);
      // Whatever stands in front shadows the wall down and to the right.
      if (layer.solid.At(x - 3, y - 3)) level *= 0.45;
      layer.image.At(x, y) = Shade(ramps.wall, level, x, y);
    }
  }
}

// The game's bricks: two courses of 15 x 7 with a line of mortar.
void DrawBricks(Layer& layer, const Ramps& ramps, const Lighting& light, Rect r, std::uint32_t seed) {
  for (int y = r.y0; y < r.y1; ++y) {
    for (int x = r.x0; x < r.x1; ++x) {
      const int row = y - r.y0;
      const int course = row / 8;
      const int ry = row % 8;
      const int shifted = x + (course % 2) * 8;
      const int brick = shifted / 16;
      const int rx = shifted % 16;
      const double lit = light.At(x, y);
      if (ry == 7 || rx == 15) {
        layer.Put(x, y, Shade(ramps.stone, 0.16 * lit, x, y));
        continue;
      }
      double level = 0.56 + 0.16 * (Noise(brick, course + r.y0, seed) - 0.5);
      if (ry == 0) level += 0.20;
      if (ry == 1) level += 0.06;
      if (rx == 0) level += 0.10;
      if (ry == 6) level -= 0.20;
      if (rx == 14) level -= 0.12;
      level += 0.08 * (Noise(x, y, seed + 1) - 0.5);
      if (Noise(x, y, seed + 2) < 0.03) level -= 0.18;
      layer.Put(x, y, Shade(ramps.brick, level * lit, x, y));
    }
  }
}

// Concrete: riveted grey slabs, lit from the top left, as the game's own.
void DrawConcrete(Layer& layer, const Ramps& ramps, const Lighting& light, Rect r, int bw, int bh,
                  std::uint32_t seed) {
  for (int y = r.y0; y < r.y1; ++y) {
    for (int x = r.x0; x < r.x1; ++x) {
      const int lx = (x - r.x0) % bw;
      const int ly = (y - r.y0) % bh;
      double level = 0.58 + 0.08 * (Noise(x, y, seed) - 0.5);
      if (lx < 2 || ly < 2) level += 0.22;
      if (lx >= bw - 2 || ly >= bh - 2) level -= 0.22;
      if (lx == bw - 1 || ly == bh - 1) level = 0.12;
      const bool rivet_x = lx == 4 || lx == 5 || lx == bw - 6 || lx == bw - 5;
      const bool rivet_y = ly == 4 || ly == 5 || ly == bh - 6 || ly == bh - 5;
      if (rivet_x && rivet_y) {
        const bool first = (lx == 4 || lx == bw - 6) && (ly == 4 || ly == bh - 6);
        level = first ? 0.95 : 0.22;
      }
      layer.Put(x, y, Shade(ramps.stone, level * light.At(x, y), x, y));
    }
  }
}

// A wooden ladder, 20 wide: two round rails and a flat rung every 9 rows.
void DrawLadder(Layer& layer, const Ramps& ramps, const Lighting& light, int x0, int y0, int y1,
                std::uint32_t seed) {
  constexpr std::array<double, 3> kRail = {0.86, 0.62, 0.34};
  for (int y = y0; y < y1; ++y) {
    const int ry = (y - y0 + 900) % 9;
    for (int i = 0; i < 20; ++i) {
      const int x = x0 + i;
      double level;
      if (i < 3) {
        level = kRail[static_cast<std::size_t>(i)];
      } else if (i >= 17) {
        level = kRail[static_cast<std::size_t>(i - 17)] - 0.06;
      } else if (ry == 4 || ry == 5) {
        level = ry == 4 ? 0.80 : 0.44;
      } else {
        continue;
      }
      level += 0.10 * (Noise(x, y / 3, seed) - 0.5);
      layer.Put(x, y, Shade(ramps.wood, level * light.At(x, y), x, y));
    }
  }
}

// A twisted rope from x0 to x1, sagging a little in the middle.
void DrawRope(Layer& layer, const Ramps& ramps, const Lighting& light, int x0, int x1, int y, double sag) {
  constexpr std::array<double, 4> kTwist = {0.92, 0.74, 0.50, 0.32};
  const double mid = (x0 + x1) / 2.0;
  const double half = (x1 - x0) / 2.0;
  for (int x = x0; x < x1; ++x) {
    const double t = (x + 0.5 - mid) / half;
    const int yc = y + static_cast<int>(std::lround(sag * (1.0 - t * t)));
    for (int dy = -1; dy <= 1; ++dy) {
      double level = kTwist[static_cast<std::size_t>((x - 2 * dy + 64) % 4)];
      level += dy < 0 ? 0.08 : dy > 0 ? -0.14 : 0.0;
      layer.Put(x, yc + dy, Shade(ramps.rope, level * light.At(x, yc), x, yc + dy));
    }
  }
}

// A star of light: a white heart and fading arms.
void DrawSparkle(Image& image, Ramp gold, int cx, int cy, int arm) {
  for (int d = 1; d <= arm; ++d) {
    const double level = 1.0 - 0.5 * d / arm;
    for (const auto [dx, dy] : {std::array{d, 0}, std::array{-d, 0}, std::array{0, d}, std::array{0, -d}}) {
      if (image.Inside(cx + dx, cy + dy)) image.At(cx + dx, cy + dy) = Shade(gold, level, cx + dx, cy + dy);
    }
  }
  for (const auto [dx, dy] : {std::array{1, 1}, std::array{-1, 1}, std::array{1, -1}, std::array{-1, -1}}) {
    if (image.Inside(cx + dx, cy + dy)) image.At(cx + dx, cy + dy) = Shade(gold, 0.80, cx + dx, cy + dy);
  }
  if (image.Inside(cx, cy)) image.At(cx, cy) = kWhite;
}

// A heap of gold coins standing on y = base, lit from the top left, with a
// few coins spilled beside it.
void DrawGoldHeap(Layer& layer, const Ramps& ramps, int cx, int base, int half_w, int h, std::uint32_t seed) {
  const double lx = -0.55, ly = 0.62, lz = 0.56;  // towards the light; y up
  for (int y = base - h; y <= base; ++y) {
    for (int x = cx - half_w; x <= cx + half_w; ++x) {
      const double u = (x + 0.5 - cx) / half_w;
      const double v = (base + 1.0 - (y + 0.5)) / h;
      const double r2 = u * u + v * v;
      if (r2 > 1.0) continue;
      const double nz = std::sqrt(1.0 - r2);
      double level = 0.22 + 0.72 * std::max(0.0, u * lx + v * ly + nz * lz);
      const double n = Noise(x, y, seed);
      if (n < 0.16) level += 0.24;        // a coin's rim catching the light
      else if (n > 0.88) level -= 0.22;   // the gap between two coins
      layer.Put(x, y, Shade(ramps.gold, level, x, y));
    }
  }
  for (const int dx : {-half_w - 4, -half_w - 1, half_w + 2, half_w + 5}) {
    if (Noise(cx + dx, base, seed + 1) < 0.35) continue;
    layer.Put(cx + dx, base, Shade(ramps.gold, 0.55, cx + dx, base));
    layer.Put(cx + dx + 1, base, Shade(ramps.gold, 0.40, cx + dx + 1, base));
    layer.Put(cx + dx, base - 1, Shade(ramps.gold, 0.90, cx + dx, base - 1));
  }
  DrawSparkle(layer.image, ramps.gold, cx - half_w / 3, base - h + 2, 3);
}

// ---------------------------------------------------------------- the name

struct Point {
  double x;
  double y;
};

// A convex outline, added to its letter or cut out of it.
struct Shape {
  bool cut;
  std::vector<Point> points;
};

struct Letter {
  double width;
  std::vector<Shape> shapes;
};

// The letters in design units: 80 high, stems 15 wide, bars 13 high, outer
// corners cut at 45 degrees by 6. Drawn leaning forward.
constexpr double kCapHeight = 80;
constexpr double kStem = 15;
constexpr double kBar = 13;
constexpr double kCorner = 6;
constexpr double kGap = 5;
constexpr double kLean = 0.12;  // x per unit of height

Shape Add(std::initializer_list<Point> p) { return {false, p}; }
Shape Cut(std::initializer_list<Point> p) { return {true, p}; }

std::vector<Letter> ZindrelLetters() {
  constexpr double H = kCapHeight, S = kStem, B = kBar, C = kCorner;
  std::vector<Letter> letters;
  {  // Z
    constexpr double w = 40;
    letters.push_back({w,
                       {Add({{C, 0}, {w - C, 0}, {w, C}, {w, B}, {0, B}, {0, C}}),
                        Add({{w - 21, B}, {w, B}, {21, H - B}, {0, H - B}}),
                        Add({{0, H - B}, {w, H - B}, {w, H - C}, {w - C, H}, {C, H}, {0, H - C}})}});
  }
  {  // I
    constexpr double w = 16;
    letters.push_back({w, {Add({{C, 0}, {w - C, 0}, {w, C}, {w, H - C}, {w - C, H}, {C, H}, {0, H - C}, {0, C}})}});
  }
  {  // N: the diagonal runs from corner to corner, leaving two triangles
    constexpr double w = 46, d = 18;
    letters.push_back({w,
                       {Add({{C, 0}, {S, 0}, {S, H}, {C, H}, {0, H - C}, {0, C}}),
                        Add({{w - S, 0}, {w - C, 0}, {w, C}, {w, H - C}, {w - C, H}, {w - S, H}}),
                        Add({{C, 0}, {d, 0}, {w - C, H}, {w - d, H}})}});
  }
  {  // D
    constexpr double w = 42;
    letters.push_back({w,
                       {Add({{C, 0}, {w - 14, 0}, {w, 14}, {w, H - 14}, {w - 14, H}, {C, H}, {0, H - C}, {0, C}}),
                        Cut({{S, B}, {w - S - 7, B}, {w - S, B + 7}, {w - S, H - B - 7}, {w - S - 7, H - B}, {S, H - B}})}});
  }
  {  // R
    constexpr double w = 42, bowl = 46;
    letters.push_back({w,
                       {Add({{C, 0}, {w - 12, 0}, {w, 12}, {w, bowl - 12}, {w - 12, bowl}, {0, bowl}, {0, C}}),
                        Cut({{S, B}, {w - S - 6, B}, {w - S, B + 6}, {w - S, bowl - B - 6}, {w - S - 6, bowl - B}, {S, bowl - B}}),
                        Add({{0, 10}, {S, 10}, {S, H}, {C, H}, {0, H - C}}),
                        Add({{15, bowl - 4}, {35, bowl - 4}, {w, H}, {w - 20, H}})}});
  }
  {  // E
    constexpr double w = 36;
    const double m0 = H / 2 - B / 2 - 1, m1 = H / 2 + B / 2 - 1;
    letters.push_back({w,
                       {Add({{C, 0}, {S, 0}, {S, H}, {C, H}, {0, H - C}, {0, C}}),
                        Add({{S, 0}, {w - C, 0}, {w, C}, {w, B}, {S, B}}),
                        Add({{S, m0}, {w - 9, m0}, {w - 5, m0 + 4}, {w - 5, m1 - 4}, {w - 9, m1}, {S, m1}}),
                        Add({{S, H - B}, {w, H - B}, {w, H - C}, {w - C, H}, {S, H}})}});
  }
  {  // L
    constexpr double w = 34;
    letters.push_back({w,
                       {Add({{C, 0}, {S, 0}, {S, H}, {C, H}, {0, H - C}, {0, C}}),
                        Add({{S, H - B}, {w, H - B}, {w, H - C}, {w - C, H}, {S, H}})}});
  }
  return letters;
}

bool InsideConvex(const std::vector<Point>& poly, double x, double y) {
  bool negative = false, positive = false;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const Point a = poly[i];
    const Point b = poly[(i + 1) % poly.size()];
    const double cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    if (cross < 0) negative = true;
    if (cross > 0) positive = true;
  }
  return !(negative && positive);
}

double NameWidth(const std::vector<Letter>& letters) {
  double w = 0;
  for (const Letter& l : letters) w += l.width;
  return w + kGap * static_cast<double>(letters.size() - 1) + kLean * kCapHeight;
}

struct NameStyle {
  double scale;
  int depth;        // how far the letters stand out from the wall
  double bevel;     // width of the chamfered rim
  double outline;   // black around everything
};

// Where the name lies in an image: the top left of its (leaning) box.
struct NamePlace {
  double left;
  double top;
  double scale;
};

// A point of the image in design units, and whether a letter covers it.
struct DesignPoint {
  double x;
  double y;
  bool inside;
};

DesignPoint ToDesign(const std::vector<Letter>& letters, NamePlace place, double px, double py) {
  const double y = (py - place.top) / place.scale;
  double x = (px - place.left) / place.scale - (kCapHeight - y) * kLean;
  DesignPoint d{x, y, false};
  if (y < 0 || y > kCapHeight) return d;
  for (const Letter& l : letters) {
    if (x >= 0 && x < l.width) {
      bool in = false;
      for (const Shape& s : l.shapes) {
        if (!s.cut && InsideConvex(s.points, x, y)) in = true;
      }
      for (const Shape& s : l.shapes) {
        if (s.cut && InsideConvex(s.points, x, y)) in = false;
      }
      d.inside = in;
      return d;
    }
    x -= l.width + kGap;
  }
  return d;
}

// Directions to look for the edge in, as small whole steps so that no
// angle needs a sine.
constexpr std::array<std::array<int, 2>, 16> kAround = {{{1, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 1}, {-1, 2}, {-1, 1}, {-2, 1},
                                                          {-1, 0}, {-2, -1}, {-1, -1}, {-1, -2}, {0, -1}, {1, -2}, {1, -1}, {2, -1}}};

// The nearest edge seen from a point of a letter: how far (up to the cap)
// and which way, a unit vector pointing out.
struct Rim {
  double distance;
  Point out;
};

// Measured on the letters' true outlines rather than their pixels, so that
// the rim of a leaning stroke shades evenly instead of in steps; where two
// edges are equally near, the rims meet in a sharp mitre as on cut metal.
Rim NearestEdge(const std::vector<Letter>& letters, NamePlace place, double x, double y, double cap) {
  auto exit = [&](Point d, double limit) {
    if (ToDesign(letters, place, x + d.x * limit, y + d.y * limit).inside) return limit;
    double in = 0.0, out = limit;
    for (int i = 0; i < 10; ++i) {
      const double mid = (in + out) / 2;
      (ToDesign(letters, place, x + d.x * mid, y + d.y * mid).inside ? in : out) = mid;
    }
    return out;
  };
  auto unit = [](double dx, double dy) {
    const double len = std::sqrt(dx * dx + dy * dy);
    return Point{dx / len, dy / len};
  };
  Rim best{cap, {0, 0}};
  for (const auto& [ix, iy] : kAround) {
    const Point d = unit(ix, iy);
    const double at = exit(d, best.distance);
    if (at < best.distance) best = {at, d};
  }
  if (best.distance >= cap) return best;
  // Narrow the way down between the best direction and its neighbours by
  // halving the angle, twice.
  double spread = 1.0;
  for (int round = 0; round < 3; ++round) {
    spread *= 0.5;
    const Point side = unit(-best.out.y, best.out.x);
    for (const double sign : {-1.0, 1.0}) {
      const Point d = unit(best.out.x + sign * spread * side.x, best.out.y + sign * spread * side.y);
      const double at = exit(d, std::min(cap, best.distance + 1.0));
      if (at < best.distance) best = {at, d};
    }
  }
  return best;
}

// The face's metal: bright at the top, darkening to a horizon just below
// the middle, then rising again, as polished gold reflects sky and floor.
double FaceLevel(double t) {
  constexpr double kHorizon = 0.54;
  if (t < kHorizon) return 0.94 - 0.42 * (t / kHorizon);
  return 0.30 + 0.58 * ((t - kHorizon) / (1.0 - kHorizon));
}

// Draws ZINDREL into the image: gold faces with a bevelled rim, a dark
// extrusion down and to the right, a black outline. Pixels outside the
// name are left as they are.
void DrawName(Image& image, const Ramps& ramps, NamePlace place, const NameStyle& style) {
  const std::vector<Letter> letters = ZindrelLetters();
  const int w = image.width;
  const int h = image.height;
  Mask face(w, h);
  std::vector<double> face_t(static_cast<std::size_t>(w * h), 0.0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const DesignPoint d = ToDesign(letters, place, x + 0.5, y + 0.5);
      if (!d.inside) continue;
      face.Set(x, y);
      face_t[static_cast<std::size_t>(y * w + x)] = d.y / kCapHeight;
    }
  }

  auto rim = [&](double x, double y) { return NearestEdge(letters, place, x, y, style.bevel); };

  // The extrusion: every place the face covers when pushed 1..depth pixels
  // down and to the right, and the step at which it is first reached.
  std::vector<int> depth_at(static_cast<std::size_t>(w * h), 0);
  Mask body = face;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (face.At(x, y)) continue;
      for (int s = 1; s <= style.depth; ++s) {
        if (face.At(x - s, y - s)) {
          depth_at[static_cast<std::size_t>(y * w + x)] = s;
          body.Set(x, y);
          break;
        }
      }
    }
  }

  // Outline: close to the body but not in it.
  const int oreach = static_cast<int>(std::ceil(style.outline));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (body.At(x, y)) continue;
      bool near = false;
      for (int dy = -oreach; dy <= oreach && !near; ++dy) {
        for (int dx = -oreach; dx <= oreach && !near; ++dx) {
          near = body.At(x + dx, y + dy) && dx * dx + dy * dy <= style.outline * style.outline;
        }
      }
      if (near) image.At(x, y) = kBlack;
    }
  }

  // The extrusion's sides: under a bottom edge they catch some light,
  // beside a right edge they are in shade, between the two in between;
  // the way an edge faces is taken from the letter's true outline where the
  // side begins, so a leaning edge gives one even plane.
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int s = depth_at[static_cast<std::size_t>(y * w + x)];
      if (s == 0) continue;
      const double qx = x - s + 0.5, qy = y - s + 0.5;  // the face pixel this one extends
      const Point n = rim(qx, qy).out;
      const double down = std::abs(n.x) + std::abs(n.y) > 0 ? std::max(0.0, n.y) / (std::abs(n.x) + std::abs(n.y)) : 0.5;
      double level = 0.40 + 0.34 * down - 0.12 * (s - 1) / std::max(1, style.depth - 1);
      // A thin dark seam where face and extrusion meet keeps the rim crisp.
      if (s == 1 && (face.At(x - 1, y) || face.At(x, y - 1))) level = 0.06;
      image.At(x, y) = Shade(ramps.depth, level, x, y);
    }
  }

  // The face, its rim lit from the top left.
  const double lx = -0.62, ly = -0.70, lz = 0.36;  // towards the light; y down
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (!face.At(x, y)) continue;
      // A 45-degree chamfer along the edge, flat beyond it.
      const Rim r = rim(x + 0.5, y + 0.5);
      const double lit = r.distance < style.bevel ? (r.out.x * lx + r.out.y * ly + lz) / std::sqrt(2.0) : lz;
      const double t = face_t[static_cast<std::size_t>(y * w + x)];
      double level = FaceLevel(t) + 0.85 * (lit - lz);
      image.At(x, y) = Shade(ramps.gold, level, x, y);
    }
  }
}

// Pixel position of a design point of letter `index`.
Point FromDesign(const std::vector<Letter>& letters, NamePlace place, std::size_t index, Point p) {
  double x = p.x;
  for (std::size_t i = 0; i < index; ++i) x += letters[i].width + kGap;
  return {place.left + place.scale * (x + (kCapHeight - p.y) * kLean), place.top + place.scale * p.y};
}

// ---------------------------------------------------------------- text

// The console font's glyph rows, `scale` times enlarged.
Mask TextMask(std::string_view text, int scale) {
  Mask mask(static_cast<int>(text.size()) * 8 * scale, 16 * scale);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto ch = static_cast<std::uint8_t>(text[i]);
    for (int row = 0; row < 16; ++row) {
      const std::uint8_t bits = kFont8x16[static_cast<std::size_t>(ch) * 16 + static_cast<std::size_t>(row)];
      for (int col = 0; col < 8; ++col) {
        if (((bits >> (7 - col)) & 1) == 0) continue;
        for (int sy = 0; sy < scale; ++sy) {
          for (int sx = 0; sx < scale; ++sx) {
            mask.Set((static_cast<int>(i) * 8 + col) * scale + sx, row * scale + sy);
          }
        }
      }
    }
  }
  return mask;
}

// Rows of the font that hold a lowercase letter's body, for the gradient.
constexpr int kTextTop = 3;
constexpr int kTextBottom = 13;

struct TextStyle {
  Ramp ramp;
  double top;     // brightness at the top of the letters
  double bottom;  // and at their foot
  bool outline;   // a black ring, for text over a picture
  double shadow;  // brightness of the drop shadow, in the same ramp; < 0: none
};

void DrawText(Image& image, int x, int y, std::string_view text, int scale, const TextStyle& style) {
  const Mask mask = TextMask(text, scale);
  for (int my = -1; my <= mask.height; ++my) {
    for (int mx = -1; mx <= mask.width; ++mx) {
      const int px = x + mx;
      const int py = y + my;
      if (!image.Inside(px, py)) continue;
      if (mask.At(mx, my)) {
        const double t = std::clamp((my / static_cast<double>(scale) - kTextTop) / (kTextBottom - kTextTop), 0.0, 1.0);
        image.At(px, py) = Shade(style.ramp, style.top + (style.bottom - style.top) * t, px, py);
        continue;
      }
      if (style.shadow >= 0 && mask.At(mx - 1, my - 1)) {
        image.At(px, py) = Shade(style.ramp, style.shadow, px, py);
      } else if (style.outline) {
        bool near = false;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) near = near || mask.At(mx + dx, my + dy);
        }
        if (near || mask.At(mx - 1, my - 1)) image.At(px, py) = kBlack;
      }
    }
  }
}

int TextWidth(std::string_view text, int scale) { return static_cast<int>(text.size()) * 8 * scale; }

// ----------------------------------------------------------- the pictures

constexpr int kTitleW = 320, kTitleH = 200;
constexpr int kNameW = 309, kNameH = 129;
constexpr int kCreditsW = 294, kCreditsH = 200;

// The title's scene: a brick floor under a wall of stone, a concrete pillar
// on the left with a rope from it to a ladder, gold waiting on the floor, a
// hole freshly dug, and a ladder down to a lower floor at the bottom. The
// lower part stays dark and calm: the name goes there.
Image DrawTitle(const Ramps& ramps) {
  constexpr int kFloorTop = 54, kFloorBottom = 70;
  constexpr int kLowFloor = 191;
  struct Heap {
    int cx, base, half_w, h;
  };
  constexpr std::array<Heap, 5> kHeaps = {{{64, kFloorTop - 1, 11, 9},
                                           {170, kFloorTop - 1, 12, 10},
                                           {306, kFloorTop - 1, 9, 7},
                                           {30, kLowFloor - 1, 10, 8},
                                           {250, kLowFloor - 1, 10, 8}}};
  Lighting light{0.42, 0.55, 90.0, {}};
  for (const Heap& hp : kHeaps) {
    light.glows.push_back({hp.cx + 0.5, hp.base - hp.h / 2.0, hp.base > 100 ? 0.55 : 0.8, 26.0});
  }

  Layer layer(kTitleW, kTitleH);
  // The upper floor, with concrete at its ends; a hole dug into it, and a
  // shaft where the lower ladder passes through.
  DrawBricks(layer, ramps, light, {0, kFloorTop, kTitleW, kFloorBottom}, 11);
  DrawConcrete(layer, ramps, light, {0, kFloorTop, 32, kFloorBottom}, 16, 16, 12);
  DrawConcrete(layer, ramps, light, {304, kFloorTop, kTitleW, kFloorBottom}, 16, 16, 13);
  for (int y = kFloorTop; y < kFloorBottom; ++y) {
    const int left = 112 + (Noise(0, y, 14) < 0.5 ? 0 : 1);
    const int right = 128 - (Noise(1, y, 14) < 0.5 ? 0 : 1);
    for (int x = left; x < right; ++x) layer.Clear(x, y);
    for (int x = 270; x < 294; ++x) layer.Clear(x, y);
  }
  // Crumbs of the dug brick on the hole's rim.
  for (const auto [x, y] : {std::array{110, 53}, std::array{111, 53}, std::array{129, 53}, std::array{127, 52}}) {
    layer.Put(x, y, Shade(ramps.brick, 0.5 * light.At(x, y), x, y));
  }
  DrawBricks(layer, ramps, light, {0, kLowFloor, kTitleW, kTitleH}, 21);
  DrawConcrete(layer, ramps, light, {0, kLowFloor, 16, kTitleH}, 16, 16, 22);
  DrawConcrete(layer, ramps, light, {304, kLowFloor, kTitleW, kTitleH}, 16, 16, 23);

  DrawConcrete(layer, ramps, light, {0, 0, 24, kFloorTop}, 24, 18, 31);
  DrawLadder(layer, ramps, light, 240, 0, kFloorTop, 41);
  DrawLadder(layer, ramps, light, 272, kFloorTop - 4, kLowFloor, 42);
  DrawRope(layer, ramps, light, 24, 240, 22, 4.0);
  for (const Heap& hp : kHeaps) DrawGoldHeap(layer, ramps, hp.cx, hp.base, hp.half_w, hp.h, 51u + static_cast<std::uint32_t>(hp.cx));

  DrawWall(layer, ramps, light, 0.62, 61);
  return layer.image;
}

Image DrawNamePicture(const Ramps& ramps) {
  Image image(kNameW, kNameH, kKey);
  const double width = NameWidth(ZindrelLetters());
  const NameStyle style{1.0, 6, 4.0, 2.0};
  const NamePlace place{std::floor((kNameW - width - style.depth) / 2.0), 6.0, 1.0};
  DrawName(image, ramps, place, style);
  const std::vector<Letter> letters = ZindrelLetters();
  for (const auto& [index, p, arm] : {std::tuple{std::size_t{0}, Point{9, 4}, 6}, std::tuple{std::size_t{4}, Point{29, 3}, 5},
                                      std::tuple{std::size_t{6}, Point{31, 69}, 4}}) {
    const Point at = FromDesign(letters, place, index, p);
    DrawSparkle(image, ramps.gold, static_cast<int>(at.x), static_cast<int>(at.y), arm);
  }
  // The game waits for a key here; say which.
  constexpr std::string_view kPrompt = "PRESS SPACE";
  DrawText(image, (kNameW - TextWidth(kPrompt, 1)) / 2, 101, kPrompt, 1, {ramps.silver, 1.0, 0.55, true, -1});
  return image;
}

// Four arrows, pointing up, for the cursor keys' caps (turned for the others).
constexpr std::array<std::string_view, 7> kArrowUp = {
    "...#...", "..###..", ".#####.", "#######", "..###..", "..###..", "..###..",
};

enum class Arrow { Left, Up, Right, Down };

// A key cap: a light top on a darker body, a black rim.
void DrawKey(Image& image, const Ramps& ramps, Rect r) {
  for (int y = r.y0; y < r.y1; ++y) {
    for (int x = r.x0; x < r.x1; ++x) {
      const bool rim = x == r.x0 || x == r.x1 - 1 || y == r.y0 || y == r.y1 - 1;
      const bool corner = (x == r.x0 || x == r.x1 - 1) && (y == r.y0 || y == r.y1 - 1);
      if (corner) continue;
      double level;
      if (rim) level = 0.12;
      else if (y >= r.y1 - 4) level = 0.40;              // the cap's front side
      else if (y == r.y0 + 1 || x == r.x0 + 1) level = 0.98;  // light on its top edges
      else if (x == r.x1 - 2) level = 0.55;
      else level = 0.80 - 0.12 * (y - r.y0) / (r.y1 - r.y0);
      image.At(x, y) = Shade(ramps.stone, level, x, y);
    }
  }
}

void DrawArrow(Image& image, const Ramps& ramps, int x0, int y0, Arrow dir) {
  for (int r = 0; r < 7; ++r) {
    for (int c = 0; c < 7; ++c) {
      // Where cell (r, c) of the turned arrow comes from in the upward one.
      int sr = r, sc = c;
      if (dir == Arrow::Down) sr = 6 - r;
      if (dir == Arrow::Left) { sr = c; sc = r; }
      if (dir == Arrow::Right) { sr = 6 - c; sc = r; }
      if (kArrowUp[static_cast<std::size_t>(sr)][static_cast<std::size_t>(sc)] != '#') continue;
      image.At(x0 + c, y0 + r) = Shade(ramps.stone, 0.12, x0 + c, y0 + r);
    }
  }
}

// Credits: the name, the project, the keys and the aim, framed by two
// ladders standing on a strip of the game's floor with gold on it.
Image DrawCredits(const Ramps& ramps) {
  Layer page(kCreditsW, kCreditsH);
  Image& image = page.image;
  constexpr int kFloor = 184;
  const Lighting lamp{0.34, 0.0, 1.0, {{36.0, 178.0, 0.7, 30.0}, {258.0, 178.0, 0.7, 30.0}}};
  DrawLadder(page, ramps, lamp, 4, 0, kFloor, 81);
  DrawLadder(page, ramps, lamp, kCreditsW - 24, 0, kFloor, 82);
  DrawBricks(page, ramps, lamp, {0, kFloor, kCreditsW, kCreditsH}, 71);
  DrawConcrete(page, ramps, lamp, {0, kFloor, 16, kCreditsH}, 16, 16, 72);
  DrawConcrete(page, ramps, lamp, {kCreditsW - 16, kFloor, kCreditsW, kCreditsH}, 16, 16, 73);
  DrawGoldHeap(page, ramps, 36, kFloor - 1, 9, 7, 74);
  DrawGoldHeap(page, ramps, 258, kFloor - 1, 9, 7, 75);

  const std::vector<Letter> letters = ZindrelLetters();
  const NameStyle style{0.5, 3, 2.2, 1.0};
  const double width = NameWidth(letters) * style.scale;
  DrawName(image, ramps, {std::floor((kCreditsW - width - style.depth) / 2.0), 6.0, style.scale}, style);

  const TextStyle silver{ramps.silver, 1.0, 0.55, false, 0.18};
  const TextStyle dim{ramps.silver, 0.72, 0.42, false, 0.12};
  const TextStyle gold{ramps.gold, 1.0, 0.62, false, 0.08};
  auto centred = [&](int y, std::string_view text, const TextStyle& s) {
    DrawText(image, (kCreditsW - TextWidth(text, 1)) / 2, y, text, 1, s);
  };
  centred(53, "A Zindrel project", silver);
  centred(69, "rebuilt for today's Linux", dim);

  // A rope to part the page, tied off with gold at both ends.
  const Lighting even{0.95, 0.0, 1.0, {}};
  DrawRope(page, ramps, even, 42, 252, 91, 2.0);
  DrawSparkle(image, ramps.gold, 40, 92, 3);
  DrawSparkle(image, ramps.gold, 253, 92, 3);

  constexpr int kKeysX = 34, kLabelX = 104, kCap = 17;
  // The cursor keys, in the usual inverted T.
  constexpr int kArrowsY = 101;
  DrawKey(image, ramps, {kKeysX + kCap + 2, kArrowsY, kKeysX + 2 * kCap + 2, kArrowsY + kCap});
  DrawArrow(image, ramps, kKeysX + kCap + 7, kArrowsY + 4, Arrow::Up);
  for (int i = 0; i < 3; ++i) {
    const int x = kKeysX + i * (kCap + 2);
    DrawKey(image, ramps, {x, kArrowsY + kCap + 2, x + kCap, kArrowsY + 2 * kCap + 2});
    DrawArrow(image, ramps, x + 5, kArrowsY + kCap + 6, i == 0 ? Arrow::Left : i == 1 ? Arrow::Down : Arrow::Right);
  }
  DrawText(image, kLabelX, kArrowsY + 10, "move, climb, hang", 1, silver);

  const TextStyle cap_label{ramps.stone, 0.10, 0.16, false, -1};
  constexpr int kRowY = 142;
  DrawKey(image, ramps, {kKeysX, kRowY, kKeysX + 3 * kCap + 4, kRowY + kCap});
  DrawText(image, kKeysX + 8, kRowY, "Space", 1, cap_label);
  DrawText(image, kLabelX, kRowY + 1, "dig", 1, silver);
  constexpr int kEscX = 170;
  DrawKey(image, ramps, {kEscX, kRowY, kEscX + 30, kRowY + kCap});
  DrawText(image, kEscX + 3, kRowY, "Esc", 1, cap_label);
  DrawText(image, kEscX + 38, kRowY + 1, "quit", 1, silver);

  centred(162, "Take the gold, climb out", gold);
  return image;
}

// ---------------------------------------------------------------- files

// The game's sprite image: width and height high byte first, then the rows.
std::vector<std::uint8_t> SpriteBytes(const Image& image) {
  std::vector<std::uint8_t> b;
  for (const int v : {image.width, image.height}) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
  }
  b.insert(b.end(), image.pixels.begin(), image.pixels.end());
  return b;
}

asset_file::Palette PaletteBlock(const Palette& palette) {
  asset_file::Palette block{};
  for (std::size_t i = 0; i < palette.size(); ++i) {
    block[3 * i] = palette[i].red;
    block[3 * i + 1] = palette[i].green;
    block[3 * i + 2] = palette[i].blue;
  }
  return block;
}

std::vector<std::uint8_t> PaletteBytes(const Palette& palette) {
  const asset_file::Palette block = PaletteBlock(palette);
  return std::vector<std::uint8_t>(block.begin(), block.end());
}

std::vector<std::uint8_t> BmpBytes(const Image& image, const Palette& palette) {
  return asset_file::Bmp256(image.width, image.height, image.pixels, PaletteBlock(palette));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: picgen OUT_DIR\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";

  Ramps title_ramps;
  const Palette sld_pal = MakeTitlePalette(title_ramps);
  Ramps credits_ramps;
  const Palette credits_pal = MakeCreditsPalette(credits_ramps);

  const Image title = DrawTitle(title_ramps);
  const Image name = DrawNamePicture(title_ramps);
  const Image credits = DrawCredits(credits_ramps);

  const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files = {
      {"title.bmp", BmpBytes(title, sld_pal)},
      {"name.bmp", BmpBytes(name, sld_pal)},
      {"credits.bmp", BmpBytes(credits, credits_pal)},
      {"SLD.DAT", SpriteBytes(title)},
      {"SLD1.DAT", SpriteBytes(credits)},
      {"SLD2.DAT", SpriteBytes(name)},
      {"sld_pal.pal", PaletteBytes(sld_pal)},
      {"credits_pal.pal", PaletteBytes(credits_pal)},
  };
  for (const auto& [file, bytes] : files) {
    if (!asset_file::WriteIfChanged(dir + file, bytes)) {
      std::fprintf(stderr, "picgen: cannot write %s%s\n", dir.c_str(), file.c_str());
      return 1;
    }
  }
  return 0;
}
