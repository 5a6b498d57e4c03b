// The sprites the game is built with, as the build made them from the grids:
// well-formed images in the allowed colours, and the few properties the game's
// drawing relies on (a blank cell, a dig that only ever takes pixels away,
// frames that move, mirrored facings, tiles that join their neighbours).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "game/sprites.inc"

namespace {

using Image = std::array<std::int8_t, 85>;
constexpr int kSide = 9;

std::uint8_t At(const Image& image, int row, int col) {
  return static_cast<std::uint8_t>(image[static_cast<std::size_t>(4 + row * kSide + col)]);
}

int Drawn(const Image& image) {
  int n = 0;
  for (int r = 0; r < kSide; ++r) {
    for (int c = 0; c < kSide; ++c) n += At(image, r, c) != 0;
  }
  return n;
}

bool RowDrawn(const Image& image, int row) {
  for (int c = 0; c < kSide; ++c) {
    if (At(image, row, c) != 0) return true;
  }
  return false;
}

std::string_view NameOf(const Image& image) {
  for (const sprites::Named& s : sprites::kAll) {
    if (s.image == &image) return s.name;
  }
  return "?";
}

TEST(SpritesTest, EveryNameOnce) {
  const std::set<std::string_view> wanted = {
      "wall",     "beton",    "lestn",    "kanat",     "gold",     "wall1",    "wall2",    "wall3",    "wall4",
      "wall5",    "Empty_Spr", "man_lft", "man_lft1",  "man_lft2", "man_rgh",  "man_rgh1", "man_rgh2", "man_up1",
      "man_up2",  "man_up3",  "manknt1l", "manknt2l",  "manknt3l", "manknt1r", "manknt2r", "manknt3r", "mandown",
      "bad_lft",  "bad_rgh",  "bad_lft1", "bad_lft2",  "bad_rgh1", "bad_rgh2", "bad_up1",  "bad_up2",  "bad_up3",
      "bad_knt1l", "badknt1r", "badknt2l", "badknt2r", "badknt3l", "badknt3r",
  };
  std::multiset<std::string_view> have;
  for (const sprites::Named& s : sprites::kAll) have.insert(s.name);
  EXPECT_EQ(have, std::multiset<std::string_view>(wanted.begin(), wanted.end()));
}

TEST(SpritesTest, NineByNineInTheAllowedColours) {
  const std::set<int> allowed = {0, 2, 3, 4, 8, 9, 11, 12, 14, 15};
  for (const sprites::Named& s : sprites::kAll) {
    SCOPED_TRACE(std::string(s.name));
    EXPECT_EQ((std::array<std::int8_t, 4>{(*s.image)[0], (*s.image)[1], (*s.image)[2], (*s.image)[3]}),
              (std::array<std::int8_t, 4>{0, 9, 0, 9}));
    for (std::size_t i = 4; i < s.image->size(); ++i) {
      EXPECT_EQ(allowed.count((*s.image)[i]), 1u) << "pixel " << i - 4 << " is colour " << int{(*s.image)[i]};
    }
    if (s.image != &sprites::Empty_Spr) {
      EXPECT_GT(Drawn(*s.image), 0) << "nothing drawn";
    }
  }
}

TEST(SpritesTest, EmptyCellIsAllBackground) { EXPECT_EQ(Drawn(sprites::Empty_Spr), 0); }

// The dig plays these forward; the refill plays them backward with colour 0
// left out, so each stage must keep only pixels of the one before, and the
// hole must open from the top: in each column, background above what is left.
TEST(SpritesTest, DigEatsTheBrickFromTheTop) {
  const std::array<const Image*, 6> stages = {&sprites::wall,  &sprites::wall1, &sprites::wall2,
                                              &sprites::wall3, &sprites::wall4, &sprites::wall5};
  EXPECT_EQ(Drawn(sprites::wall), kSide * kSide) << "the whole brick is drawn over what the hole held";
  for (std::size_t k = 1; k < stages.size(); ++k) {
    const Image& before = *stages[k - 1];
    const Image& stage = *stages[k];
    SCOPED_TRACE(std::string(NameOf(stage)));
    EXPECT_LT(Drawn(stage), Drawn(before));
    EXPECT_GT(Drawn(stage), 0) << "a stage still shows some brick";
    for (int c = 0; c < kSide; ++c) {
      bool reached_brick = false;
      for (int r = 0; r < kSide; ++r) {
        const std::uint8_t pixel = At(stage, r, c);
        if (pixel != 0) {
          EXPECT_EQ(pixel, At(before, r, c)) << "row " << r << ", column " << c;
          reached_brick = true;
        } else {
          EXPECT_FALSE(reached_brick) << "a gap under brick at row " << r << ", column " << c;
        }
      }
    }
  }
}

TEST(SpritesTest, AnimatedFramesDiffer) {
  using Set = std::array<const Image*, 3>;
  const Set sets[] = {
      {&sprites::man_lft, &sprites::man_lft1, &sprites::man_lft2},
      {&sprites::man_rgh, &sprites::man_rgh1, &sprites::man_rgh2},
      {&sprites::man_up1, &sprites::man_up2, &sprites::man_up3},
      {&sprites::manknt1l, &sprites::manknt2l, &sprites::manknt3l},
      {&sprites::manknt1r, &sprites::manknt2r, &sprites::manknt3r},
      {&sprites::bad_lft, &sprites::bad_lft1, &sprites::bad_lft2},
      {&sprites::bad_rgh, &sprites::bad_rgh1, &sprites::bad_rgh2},
      {&sprites::bad_up1, &sprites::bad_up2, &sprites::bad_up3},
      {&sprites::bad_knt1l, &sprites::badknt2l, &sprites::badknt3l},
      {&sprites::badknt1r, &sprites::badknt2r, &sprites::badknt3r},
  };
  for (const Set& set : sets) {
    for (std::size_t i = 0; i < set.size(); ++i) {
      for (std::size_t j = i + 1; j < set.size(); ++j) {
        EXPECT_NE(*set[i], *set[j]) << NameOf(*set[i]) << " and " << NameOf(*set[j]);
      }
    }
  }
}

// Facing right is facing left seen in a mirror; climbing swaps arms and legs
// the same way between its first and last frames.
TEST(SpritesTest, MirroredFrames) {
  struct Pair {
    const Image* left;
    const Image* right;
  };
  const Pair pairs[] = {
      {&sprites::man_lft, &sprites::man_rgh},     {&sprites::man_lft1, &sprites::man_rgh1},
      {&sprites::man_lft2, &sprites::man_rgh2},   {&sprites::manknt1l, &sprites::manknt1r},
      {&sprites::manknt2l, &sprites::manknt2r},   {&sprites::manknt3l, &sprites::manknt3r},
      {&sprites::man_up1, &sprites::man_up3},     {&sprites::bad_lft, &sprites::bad_rgh},
      {&sprites::bad_lft1, &sprites::bad_rgh1},   {&sprites::bad_lft2, &sprites::bad_rgh2},
      {&sprites::bad_knt1l, &sprites::badknt1r},  {&sprites::badknt2l, &sprites::badknt2r},
      {&sprites::badknt3l, &sprites::badknt3r},   {&sprites::bad_up1, &sprites::bad_up3},
  };
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(std::string(NameOf(*pair.left)) + " and " + std::string(NameOf(*pair.right)));
    EXPECT_NE(*pair.left, *pair.right) << "a mirror of itself shows no facing";
    for (int r = 0; r < kSide; ++r) {
      for (int c = 0; c < kSide; ++c) {
        EXPECT_EQ(At(*pair.left, r, c), At(*pair.right, r, kSide - 1 - c)) << "row " << r << ", column " << c;
      }
    }
  }
}

// Persons on their feet reach the bottom row, where the ground below begins.
TEST(SpritesTest, UprightPersonsStandOnTheBottomRow) {
  const std::array<const Image*, 18> upright = {
      &sprites::man_lft, &sprites::man_lft1, &sprites::man_lft2, &sprites::man_rgh,  &sprites::man_rgh1,
      &sprites::man_rgh2, &sprites::man_up1, &sprites::man_up2,  &sprites::man_up3,  &sprites::bad_lft,
      &sprites::bad_lft1, &sprites::bad_lft2, &sprites::bad_rgh, &sprites::bad_rgh1, &sprites::bad_rgh2,
      &sprites::bad_up1, &sprites::bad_up2,  &sprites::bad_up3,
  };
  for (const Image* person : upright) EXPECT_TRUE(RowDrawn(*person, kSide - 1)) << NameOf(*person);
}

// A hanging person's hands lie on the rope: some of his pixels cover the rope's.
TEST(SpritesTest, HangingHandsMeetTheRope) {
  const std::array<const Image*, 12> hanging = {
      &sprites::manknt1l, &sprites::manknt2l, &sprites::manknt3l,  &sprites::manknt1r,
      &sprites::manknt2r, &sprites::manknt3r, &sprites::bad_knt1l, &sprites::badknt2l,
      &sprites::badknt3l, &sprites::badknt1r, &sprites::badknt2r,  &sprites::badknt3r,
  };
  for (const Image* person : hanging) {
    SCOPED_TRACE(std::string(NameOf(*person)));
    int gripped = 0;
    for (int r = 0; r < kSide; ++r) {
      for (int c = 0; c < kSide; ++c) gripped += At(sprites::kanat, r, c) != 0 && At(*person, r, c) != 0;
    }
    EXPECT_GE(gripped, 2) << "both hands on the rope";
  }
}

// Side by side, rope cells run on without a break: each row of the rope that
// is drawn at all reaches both edges of the cell, and the rope keeps to the top.
TEST(SpritesTest, RopeJoinsItsNeighbours) {
  int rows = 0;
  for (int r = 0; r < kSide; ++r) {
    if (!RowDrawn(sprites::kanat, r)) continue;
    ++rows;
    EXPECT_LT(r, 3) << "the rope hangs at the top of its cell";
    EXPECT_TRUE(At(sprites::kanat, r, 0) != 0 && At(sprites::kanat, r, kSide - 1) != 0) << "row " << r;
  }
  EXPECT_GT(rows, 0);
  for (int c = 0; c < kSide; ++c) {
    bool drawn = false;
    for (int r = 0; r < kSide; ++r) drawn = drawn || At(sprites::kanat, r, c) != 0;
    EXPECT_TRUE(drawn) << "a break at column " << c;
  }
}

// Stacked, ladder cells keep their rails in place and their rungs evenly
// spaced across the joins.
TEST(SpritesTest, LadderStacksEvenly) {
  const Image& ladder = sprites::lestn;
  for (int c = 0; c < kSide; ++c) EXPECT_EQ(At(ladder, 0, c), At(ladder, kSide - 1, c)) << "column " << c;
  std::vector<int> rungs;  // rows of two stacked cells drawn all the way between the rails
  for (int r = 0; r < 2 * kSide; ++r) {
    int drawn = 0;
    for (int c = 0; c < kSide; ++c) drawn += At(ladder, r % kSide, c) != 0;
    if (drawn >= kSide - 2) rungs.push_back(r);
  }
  ASSERT_GE(rungs.size(), 4u);
  for (std::size_t i = 2; i < rungs.size(); ++i) {
    EXPECT_EQ(rungs[i] - rungs[i - 1], rungs[1] - rungs[0]) << "rung at row " << rungs[i];
  }
}

}  // namespace
