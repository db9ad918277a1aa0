/*
 * Checks that program_folder() is an absolute path ending in a slash, to which the binary's name,
 * necessarily platform_tests, can be appended.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file_access.h"

namespace {

TEST(ProgramPathTest, ProgramFolderHoldsTheRunningProgram) {
  const std::string folder = program_folder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.front(), '/');
  EXPECT_EQ(folder.back(), '/');
  EXPECT_EQ(program_path(), folder + "platform_tests");
  EXPECT_TRUE(std::filesystem::is_regular_file(folder + "platform_tests"));
}

}  // namespace
