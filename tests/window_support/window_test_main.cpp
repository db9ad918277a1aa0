// Main of the window test programs: starts the window system, which the toolkit's
// application object takes as its own, then runs the tests. Listing the tests needs no window
// system.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstring>

#include "toolkit/application.h"

int main(int argc, char** argv) {
  bool listing = false;
  for (int at = 1; at < argc; ++at)
    listing = listing || std::strcmp(argv[at], "--gtest_list_tests") == 0;
  testing::InitGoogleTest(&argc, argv);
  if (listing) return RUN_ALL_TESTS();
  QApplication application(argc, argv);
  Application->Initialize(argc, argv);
  return RUN_ALL_TESTS();
}
