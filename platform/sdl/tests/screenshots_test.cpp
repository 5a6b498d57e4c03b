// The window's own files take their names as they are made: two taken in
// one second (by two windows, say) never share one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/sdl/screenshots.h"
#include "support/temp_dir.h"

namespace {

TEST(Screenshots, EachNameTakenInOneSecondIsItsOwn) {
  const TempDir dir("pictures");
  ::setenv("XDG_PICTURES_DIR", dir.path().c_str(), 1);
  const std::string first = pc::dated_path(".png");
  const std::string second = pc::dated_path(".png");
  ::unsetenv("XDG_PICTURES_DIR");
  EXPECT_NE(first, second);
  EXPECT_EQ(std::filesystem::path(first).parent_path(), dir.path());
  EXPECT_TRUE(std::filesystem::exists(first)) << "the name was not taken";
  EXPECT_TRUE(std::filesystem::exists(second)) << "the name was not taken";
}

}  // namespace
