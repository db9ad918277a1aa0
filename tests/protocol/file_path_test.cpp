/*
 * Checks how a file name as typed becomes a path. A leading tilde is replaced first, the result is
 * then kept if it names something that exists, and only otherwise do its backslashes turn into
 * slashes. file_path_for takes the profile folder from the environment and looks at the real disk,
 * so its tests set variables and create files. path_for_name gets the home folder and the
 * existence check as arguments, which lets the rule be tested without either.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "protocol/file_names.h"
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
  // USERPROFILE wins over HOME when both have a value, as the fourth row shows. With neither, the
  // tilde stays but the backslash still turns. A tilde that is not the first character is an
  // ordinary one.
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
    // Both variables are set anew on each pass and last only for that pass, so no case sees the
    // values of another.
    ScopedEnv userprofile("USERPROFILE", c.userprofile);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(file_path_for(c.name), c.path) << c.name;
  }
  EXPECT_EQ(file_path_for(nullptr), "");
}

// A name that names a file as written is taken as written, backslash and all; the reading of
// backslashes as separators serves only names that name no file.
TEST(FilePathTest, NameThatExistsAsWrittenIsTakenAsWritten) {
  TempDir folder;
  const std::string dir = folder.path().string();
  std::filesystem::create_directory(dir + "/pump");
  // The first name creates a file directly in the folder whose own name contains a backslash; the
  // second creates converted.inc inside pump. The cases below need both kinds.
  for (const char* name : {"pump\\table.inc", "pump/converted.inc"}) folder.Write(name, "x");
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

namespace {

// The rule as a table, over a made-up set of existing files.
TEST(FileNameRuleTest, TildeThenTheNameAsWrittenThenBackslashesAsSeparators) {
  const std::set<std::string> existing = {"/home/u/pump\\table.inc", "logs\\day.log",
                                          "/opt/bin/scan\\data.inc"};
  // Stands in for the disk, so only the three names above exist, whatever the machine holds.
  const auto names_a_file = [&existing](const std::string& path) {
    return existing.count(path) > 0;
  };
  struct RuleCase {
    const char* home;
    const char* name;
    const char* path;
  };
  // In the second row the tilde gives /home/u/pump\table.inc, which is in the set, so its
  // backslash stays. In the seventh the name as written is not in the set, so both backslashes
  // turn, although turning just the first would have hit an existing name: there is no trying of
  // mixed forms.
  const RuleCase cases[] = {
      {"/home/u", "~\\tables\\pump.inc", "/home/u/tables/pump.inc"},
      {"/home/u", "~/pump\\table.inc", "/home/u/pump\\table.inc"},
      {"", "~\\pump.inc", "~/pump.inc"},
      {"/home/u", "logs\\day.log", "logs\\day.log"},
      {"/home/u", "logs\\week.log", "logs/week.log"},
      {"/home/u", "/opt/bin/scan\\data.inc", "/opt/bin/scan\\data.inc"},
      {"/home/u", "/opt/bin\\scan\\data.inc", "/opt/bin/scan/data.inc"},
      {"/home/u", "..\\scan_data.inc", "../scan_data.inc"},
      {"/home/u", "", ""},
  };
  for (const RuleCase& c : cases) {
    EXPECT_EQ(path_for_name(c.name, c.home, names_a_file), c.path) << c.name;
  }
}

// A name below the profile folder that holds a backslash is found there as written.
TEST(FileNameRuleTest, TildeIsExpandedBeforeTheNameIsLookedUp) {
  TempDir home;
  home.Write("pump\\table.inc", "x");
  ScopedEnv userprofile("USERPROFILE", nullptr);
  ScopedEnv home_variable("HOME", home.path().c_str());
  // Looked up with the tilde still in place, this name would not be found and its backslash would
  // wrongly become a separator.
  EXPECT_EQ(file_path_for("~/pump\\table.inc"), home.File("pump\\table.inc"));
  EXPECT_EQ(file_path_for("~\\pump\\other.inc"), home.File("pump/other.inc"));
}

}  // namespace
