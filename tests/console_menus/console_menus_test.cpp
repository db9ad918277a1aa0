/*
 * Checks the menu helper classes through the place each click reports. A click on an item, by
 * Click or by the Qt trigger, ends in the procedure given to SetHandlerProc; here that is record,
 * which appends the item, its top-level index and its sub-item index to the shared reports vector.
 * The fixture empties that vector before each test, and cases that click repeatedly clear it
 * themselves. The other tests cover where items are attached, what deletion leaves alive and who
 * owns the menus.
 */
#include "units/console_menus.h"

#include <gtest/gtest.h>

#include <QMenuBar>
#include <tuple>
#include <vector>

#include "toolkit/dialogs.h"
#include "toolkit/exceptions.h"

namespace {

using Report = std::tuple<TMenuItem*, int, int>;

std::vector<Report> reports;

void record(TMenuItem* item, int index, int sub_index) {
  reports.emplace_back(item, index, sub_index);
}

class MenuHelpers : public testing::Test {
 protected:
  void SetUp() override { reports.clear(); }
  void TearDown() override { dialog_seam::Reset(); }

  TForm form;
};

TEST_F(MenuHelpers, ClicksReportTheItemsPlaceAtTwoLevels) {
  TPopUpMenuClass menu(&form);
  menu.SetHandlerProc(record);
  TMenuItem* a = menu.AddItem("A", true);
  TMenuItem* a0 = menu.AddItem("A0", false);
  TMenuItem* a1 = menu.AddItem("A1", false);
  TMenuItem* b = menu.AddItem("B", true);
  TMenuItem* third = menu.AddToItem("x", a0);

  // An index of -1 means "not at this level": A is top-level item 0 and reports (0, -1), while A1
  // is the second item under A and reports (0, 1).
  const std::vector<std::pair<TMenuItem*, Report>> cases = {
      {a, {a, 0, -1}},  {a1, {a1, 0, 1}},         {b, {b, 1, -1}},
      {a0, {a0, 0, 0}}, {third, {third, -1, -1}},  // a third level is searched by neither level
  };
  for (const auto& [clicked, expected] : cases) {
    reports.clear();
    clicked->Click();
    ASSERT_EQ(reports.size(), 1u) << clicked->Caption();
    EXPECT_EQ(reports[0], expected) << clicked->Caption();
  }

  reports.clear();
  b->trigger();  // as the user picks it from the shown menu
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], Report(b, 1, -1));
}

TEST_F(MenuHelpers, AddItemGoesUnderTheNewestTopLevelItem) {
  TPopUpMenuClass menu(&form);
  TMenuItem* a = menu.AddItem("A", true);
  TMenuItem* b = menu.AddItem("B", true);
  // The sub-item lands under B because B was added last; its QObject parent is still the root, so
  // menu nesting and ownership are separate relations.
  TMenuItem* x = menu.AddItem("x", false);
  EXPECT_EQ(a->Count(), 0);
  ASSERT_EQ(b->Count(), 1);
  EXPECT_EQ(b->Items(0), x);
  EXPECT_EQ(x->Caption(), "x");
  EXPECT_EQ(x->parent(), menu.Root()) << "items are owned by the root item";
}

TEST_F(MenuHelpers, ASubItemWithoutTopLevelItemRaisesAndAddsNothing) {
  TPopUpMenuClass menu(&form);
  EXPECT_THROW(menu.AddItem("x", false), EMenuError);
  EXPECT_EQ(menu.Root()->Count(), 0);
  // Count sees only attached items, so the child search also rules out an item created before the
  // exception and left behind.
  EXPECT_TRUE(menu.Root()->findChildren<TMenuItem*>().isEmpty());
}

TEST_F(MenuHelpers, DeleteOutOfRangeChangesNothing) {
  TPopUpMenuClass menu(&form);
  TMenuItem* a = menu.AddItem("A", true);
  // With one item only index 0 is valid; once that is deleted, 0 is out of range as well.
  EXPECT_FALSE(menu.Delete(-1));
  EXPECT_FALSE(menu.Delete(1));
  EXPECT_EQ(menu.Root()->Count(), 1);
  EXPECT_TRUE(menu.Delete(0));
  EXPECT_EQ(menu.Root()->Count(), 0);
  EXPECT_EQ(a->Caption(), "A") << "a deleted item is taken out, not freed";
  EXPECT_FALSE(menu.Delete(0));
}

TEST_F(MenuHelpers, WithoutHandlerAClickDoesNothing) {
  TPopUpMenuClass menu(&form);
  TMenuItem* a = menu.AddItem("A", true);
  a->Click();
  menu.SetHandlerProc(record);
  menu.SetHandlerProc(nullptr);
  a->Click();
  EXPECT_TRUE(reports.empty());
}

TEST_F(MenuHelpers, ASenderThatIsNoMenuItemRaisesTheInvalidCast) {
  TPopUpMenuClass menu(&form);
  menu.SetHandlerProc(record);
  menu.AddItem("A", true);
  QObject stranger;
  EXPECT_THROW(menu.MenuHandler(&stranger), EInvalidCast);
  EXPECT_TRUE(reports.empty());
}

TEST_F(MenuHelpers, MainMenuClassGivesTheFormItsMenu) {
  auto* menu = new TMainMenuClass(&form);
  menu->SetHandlerProc(record);
  TMenuItem* file = menu->AddItem("&Datei", true);
  ASSERT_NE(form.Menu(), nullptr);
  EXPECT_EQ(form.Menu()->Items(), menu->Root());
  EXPECT_EQ(form.menuBar()->actions().size(), 1);
  // Deleting the helper leaves the form's menu usable, so the later click must not reach record
  // through the destroyed helper.
  delete menu;  // the menu and its items stay with the form
  EXPECT_EQ(form.Menu()->Items()->Count(), 1);
  file->Click();
  EXPECT_TRUE(reports.empty()) << "an item that outlives its menu class reports nothing";
}

TEST_F(MenuHelpers, PopUpMenuClassOwnsItsPopupMenuWhichIsNotTheFormsOwn) {
  auto* menu = new TPopUpMenuClass(&form);
  TMenuItem* show = menu->AddItem("&Show monitor", true);
  bool shown = false;
  show->OnClick = [&](TObject*) { shown = true; };  // as the monitors bind their own handler
  show->trigger();
  EXPECT_TRUE(shown);
  EXPECT_EQ(form.Menu(), nullptr);
  // QPointer becomes null when its object is destroyed, which lets the last check avoid touching
  // freed memory.
  QPointer<TPopupMenu> popup(menu->Popup());
  EXPECT_EQ(popup->Shown()->actions().size(), 1);
  delete menu;
  EXPECT_TRUE(popup.isNull());
}

}  // namespace
