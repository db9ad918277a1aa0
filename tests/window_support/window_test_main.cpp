// Main of the window test programs: starts the window system, which the toolkit's
// application object takes as its own, then runs the tests. Listing the tests needs no window
// system; without a display and without a chosen platform the tests run on Qt's offscreen
// platform, as under CTest.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <string>

#include "toolkit/application.h"

namespace {

// Qt warns on standard error without a private runtime folder, and death tests read that.
void give_qt_a_runtime_folder() {
  if (std::getenv("XDG_RUNTIME_DIR") != nullptr) return;
  const std::string folder = "/tmp/quendel-runtime-" + std::to_string(getuid());
  mkdir(folder.c_str(), 0700);
  chmod(folder.c_str(), 0700);
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

bool unset_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr || *value == '\0';
}

// Run by hand where no display is given, Qt would stop for want of a platform plugin.
void choose_offscreen_without_a_display() {
  if (std::getenv("QT_QPA_PLATFORM") != nullptr) return;
  if (unset_or_empty("DISPLAY") && unset_or_empty("WAYLAND_DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

}  // namespace

int main(int argc, char** argv) {
  give_qt_a_runtime_folder();
  choose_offscreen_without_a_display();
  bool listing = false;
  for (int at = 1; at < argc; ++at)
    listing = listing || std::strcmp(argv[at], "--gtest_list_tests") == 0;
  testing::InitGoogleTest(&argc, argv);
  if (listing) return RUN_ALL_TESTS();
  QApplication application(argc, argv);
  Application->Initialize(argc, argv);
  return RUN_ALL_TESTS();
}
