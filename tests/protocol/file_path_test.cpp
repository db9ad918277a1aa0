#include "protocol/file_path.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/scoped_env.h"

namespace {

struct PathCase {
  const char* userprofile;
  const char* home;
  const char* name;
  const char* path;
};

TEST(FilePathTest, BackslashesSeparateAndALeadingTildeIsTheProfileFolder) {
  const PathCase cases[] = {
      {nullptr, "/home/u", "..\\scan_data.inc", "../scan_data.inc"},
      {nullptr, "/home/u", "~\\tables\\pump.inc", "/home/u/tables/pump.inc"},
      {nullptr, "/home/u", "~/pump.inc", "/home/u/pump.inc"},
      {"/profile", "/home/u", "~\\pump.inc", "/profile/pump.inc"},
      {nullptr, nullptr, "~\\pump.inc", "~/pump.inc"},
      {nullptr, "/home/u", "a~b\\~c", "a~b/~c"},
      {nullptr, "/home/u", "/abs/path.inc", "/abs/path.inc"},
      {nullptr, "/home/u", "", ""},
  };
  for (const PathCase& c : cases) {
    ScopedEnv userprofile("USERPROFILE", c.userprofile);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(native_path(c.name), c.path) << c.name;
  }
  EXPECT_EQ(native_path(nullptr), "");
}

}  // namespace
