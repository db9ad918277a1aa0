/*
 * Resets the dialog seam around each test and turns the boxes shown into texts to compare.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/dialogs.h"

// Answers every error box with OK and keeps its text.
class BoxesAnswered : public testing::Test {
 protected:
  BoxesAnswered() {
    dialog_seam::Reset();
    dialog_seam::AnswerBoxes([](const dialog_seam::ShownBox&) { return mrOk; });
  }
  ~BoxesAnswered() override { dialog_seam::Reset(); }

  static std::vector<std::string> box_texts() {
    std::vector<std::string> texts;
    for (const auto& box : dialog_seam::ShownBoxes()) {
      // A box of another kind fails the test here, but its text is still returned.
      EXPECT_EQ(box.type, mtError);
      EXPECT_EQ(box.buttons, TMsgDlgButtons{mbOK});
      texts.push_back(box.text);
    }
    return texts;
  }
};
