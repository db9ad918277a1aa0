/*
 * Checks the path and file helpers of the simulator against real files in a temporary folder and
 * against a few Linux devices. The first tests treat names as plain text: finding the extension
 * and replacing a leading tilde. The later ones open, measure, read and write files, where opening
 * for reading also applies the tilde and backslash rules and writing leaves the tilde alone.
 * Environment variables are changed only through scoped objects.
 */
#include "tools/busmimic/file_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/scan_table_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

// Only the last name of the path counts, after either kind of slash, so a dot in a folder is
// ignored. A dot at the very front starts a hidden name, not an extension, while a dot at the end
// gives ".". A null name gives an empty text.
TEST(FileExtension, TailFromTheLastDotOfTheLastName) {
  struct Case {
    const char* name;
    const char* extension;
  };
  const Case cases[] = {
      {"trace.log", ".log"},
      {"day.2016.LOG", ".LOG"},
      {"..\\scan_data.inc", ".inc"},
      {"dir.d\\file", ""},
      {"dir.d/file", ""},
      {".log", ""},
      {"x.", "."},
      {"noext", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(file_extension(c.name), c.extension) << c.name;
  }
  EXPECT_STREQ(file_extension(nullptr), "");
  const char* name = "a/b";
  // Compares addresses, not text: the result points into the name that was passed, here at its
  // closing zero, so it stays valid only as long as that name.
  EXPECT_EQ(file_extension(name), name + 3) << "the empty tail is the end of the name";
}

// Only the tilde itself is replaced, and the slash after it stays. A tilde further inside the path
// is an ordinary character.
TEST(ExpandHome, ReplacesALeadingTildeByTheProfileFolder) {
  ScopedEnv profile("USERPROFILE", "/home/pump");
  char path[64] = "~/logs/a.log";
  expand_home(path, sizeof path);
  EXPECT_STREQ(path, "/home/pump/logs/a.log");

  char inner[64] = "logs/~a.log";
  expand_home(inner, sizeof inner);
  EXPECT_STREQ(inner, "logs/~a.log");
}

TEST(ExpandHome, FallsBackToHomeAndKeepsAPathThatWouldNotFit) {
  // A null value stands for an unset variable, which is what makes HOME the one to be used.
  ScopedEnv profile("USERPROFILE", nullptr);
  ScopedEnv home("HOME", "/root/folder");
  char path[32] = "~/x";
  expand_home(path, sizeof path);
  EXPECT_STREQ(path, "/root/folder/x");

  // The folder's 12 characters take the place of the tilde, 11 others stay, and the closing zero
  // makes 24, more than the 14 bytes here. The path is then left as it was, not cut short.
  char tight[14] = "~/abcdefghij";  // 12 characters; the expansion needs 24
  expand_home(tight, sizeof tight);
  EXPECT_STREQ(tight, "~/abcdefghij");
}

class FileHelpersTest : public testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(FileHelpersTest, RegularFileTest) {
  const std::string file = dir_.Write("plain", "x");
  EXPECT_TRUE(is_regular_file(file.c_str()));
  EXPECT_FALSE(is_regular_file(dir_.path().c_str()));
  EXPECT_FALSE(is_regular_file(dir_.File("none").c_str()));
  // Exists and can be opened, but it is a device, so it does not count as a regular file.
  EXPECT_FALSE(is_regular_file("/dev/null"));
  EXPECT_FALSE(is_regular_file(nullptr));
}

TEST_F(FileHelpersTest, OpenForReadExpandsTildeUnderTheProfile) {
  dir_.Write("logged.log", "content");
  ScopedEnv profile("USERPROFILE", dir_.path().c_str());
  std::FILE* file = open_for_read("~/logged.log");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file_size(file), 7u);
  std::fclose(file);
  // On Linux, fopen can open a folder for reading, so this needs a check of its own.
  EXPECT_EQ(open_for_read(dir_.path().c_str()), nullptr) << "a folder is no file";
}

TEST_F(FileHelpersTest, OpenForReadTakesBackslashesAsSeparators) {
  std::filesystem::create_directory(dir_.path() / "sub");
  dir_.Write("sub/table.inc", "t");
  // No file has this name as written, so the open succeeds only by trying the backslashes as
  // separators.
  const std::string windows_path = dir_.path().string() + "\\sub\\table.inc";
  std::FILE* file = open_for_read(windows_path.c_str());
  ASSERT_NE(file, nullptr);
  std::fclose(file);
}

TEST_F(FileHelpersTest, LongPathIsNotExpanded) {
  // A path of 200 characters or more is used as it stands.
  std::string name(190, 'n');
  dir_.Write(name, "x");
  ScopedEnv profile("USERPROFILE", dir_.path().c_str());
  // Each "./" stays in the same folder, so this names the same file as the short form and differs
  // only in length: 12 characters and 190 make 202. If it were expanded, the open would succeed.
  const std::string long_tilde = "~/./././././" + name;  // 202 characters
  ASSERT_GE(long_tilde.size(), 200u);
  EXPECT_EQ(open_for_read(long_tilde.c_str()), nullptr);
  const std::string short_tilde = "~/" + name;
  std::FILE* file = open_for_read(short_tilde.c_str());
  ASSERT_NE(file, nullptr);
  std::fclose(file);
}

TEST_F(FileHelpersTest, WriteFileTakesTheTildeLiterally) {
  // Were the tilde expanded, the write would go to a folder that does not exist and fail.
  ScopedEnv profile("USERPROFILE", "/nonexistent-profile");
  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  const bool written = write_file("~written", "abc", 3);
  // The current folder belongs to the whole process, so it is put back before anything is checked.
  std::filesystem::current_path(old);
  EXPECT_TRUE(written);
  EXPECT_TRUE(std::filesystem::exists(dir_.path() / "~written"));
}

// Zero bytes are a valid write and leave an empty file, but a null buffer is refused even with
// size 0. /dev/full can be opened and then fails each write for lack of space, so a good open is
// not enough for success.
TEST_F(FileHelpersTest, WriteFileResults) {
  const std::string path = dir_.File("w.bin");
  EXPECT_TRUE(write_file(path.c_str(), "", 0));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  EXPECT_FALSE(write_file(path.c_str(), nullptr, 0));
  EXPECT_FALSE(write_file(dir_.File("no/such/folder").c_str(), "x", 1));
  EXPECT_FALSE(write_file("/dev/full", "x", 1)) << "a device that takes nothing";
}

TEST_F(FileHelpersTest, FileSizeLeavesTheFileAtItsStart) {
  const std::string path = dir_.Write("sized", "0123456789");
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  // Moves away from the start, so the test shows that the size is that of the whole file, 10 and
  // not the 6 bytes left, and that reading then begins at '0' and not at '4'.
  std::fseek(file, 4, SEEK_SET);
  EXPECT_EQ(file_size(file), 10u);
  EXPECT_EQ(std::fgetc(file), '0');
  std::fclose(file);
  EXPECT_EQ(file_size(nullptr), 0u);
}

TEST_F(FileHelpersTest, ShortReadFreesTheBuffer) {
  const std::string path = dir_.Write("short", "12345");
  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[8]);
  // Asks for 8 bytes of a file that has 5. The failure clears both buffer and size, so a caller
  // cannot take the partial data for a full read.
  std::uint32_t size = 8;
  EXPECT_FALSE(read_file_chunks(file, buffer, size));
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(size, 0u);

  // The short read ran into the end of the file; rewind goes back to the start and clears the end
  // mark. Buffer and size were cleared as well and have to be set anew.
  std::rewind(file);
  buffer.reset(new std::uint8_t[5]);
  size = 5;
  EXPECT_TRUE(read_file_chunks(file, buffer, size));
  EXPECT_EQ(std::memcmp(buffer.get(), "12345", 5), 0);
  std::fclose(file);
}

}  // namespace
