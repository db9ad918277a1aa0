#include "protocol/file_path.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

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

// A name that names a file as written is taken as written, backslash and all; the reading of
// backslashes as separators serves only names that name no file.
TEST(FilePathTest, NameThatExistsAsWrittenIsTakenAsWritten) {
  TempDir folder;
  const std::string dir = folder.path().string();
  std::filesystem::create_directory(dir + "/pump");
  for (const char* name : {"/pump\\table.inc", "/pump/converted.inc"}) {
    std::ofstream(dir + name) << "x";
  }
  struct ExistingCase {
    std::string name;
    std::string path;
  };
  const ExistingCase cases[] = {
      {dir + "/pump\\table.inc", dir + "/pump\\table.inc"},
      {dir + "\\pump\\converted.inc", dir + "/pump/converted.inc"},
      {dir + "/pump\\missing.inc", dir + "/pump/missing.inc"},
      {dir + "/pump", dir + "/pump"},
  };
  for (const ExistingCase& c : cases) EXPECT_EQ(file_path_for(c.name.c_str()), c.path) << c.name;
  EXPECT_EQ(file_path_for(nullptr), "");
  EXPECT_EQ(file_path_for(""), "");
}

}  // namespace
