/*
 * Checks how menu items are linked, looked up by index, taken out, freed and clicked, and where a
 * popup opens. Each case builds its own popup on the stack, hangs items under the root item
 * through add_item, and compares the item tree with the actions of the Qt menu behind it.
 */
#include "toolkit/menus.h"

#include <gtest/gtest.h>

#include <QMenu>

#include "toolkit/exceptions.h"

namespace {

// Owner and parent are separate: the constructor gets the owner, while Add gives the item its
// place in the menu. A0 in the first case is owned by root but hangs under a.
TMenuItem* add_item(TMenuItem* parent, TMenuItem* owner, const char* caption) {
  auto* item = new TMenuItem(owner);
  item->SetCaption(caption);
  parent->Add(item);
  return item;
}

TEST(Menus, ItemsHangUnderTheirParentInOrder) {
  TPopupMenu menu(nullptr);
  TMenuItem* root = menu.Items();
  TMenuItem* a = add_item(root, root, "&A");
  TMenuItem* b = add_item(root, root, "&B");
  TMenuItem* a0 = add_item(a, root, "A0");
  EXPECT_EQ(root->Count(), 2);
  EXPECT_EQ(root->Items(0), a);
  EXPECT_EQ(root->Items(1), b);
  EXPECT_EQ(a->Items(0), a0);
  EXPECT_EQ(a0->Parent(), a);
  EXPECT_EQ(root->IndexOf(b), 1);
  EXPECT_EQ(root->IndexOf(a0), -1);
  EXPECT_EQ(menu.Shown()->actions().size(), 2);
  EXPECT_EQ(a->menu()->actions().size(), 1) << "an item with items opens them as a menu";
  EXPECT_EQ(a->Caption(), "&A");
}

TEST(Menus, IndexesOutsideTheItemsRaiseTheMenuError) {
  TPopupMenu menu(nullptr);
  TMenuItem* root = menu.Items();
  EXPECT_THROW(root->Items(0), EMenuError);
  add_item(root, root, "A");
  EXPECT_THROW(root->Items(-1), EMenuError);
  EXPECT_THROW(root->Items(1), EMenuError);
  // With one item the only valid index is 0, so 1, equal to Count, is the first one past the end.
  EXPECT_THROW(root->Delete(1), EMenuError);
  EXPECT_EQ(root->Count(), 1);
}

TEST(Menus, DeleteTakesAnItemOutWithoutFreeingIt) {
  TPopupMenu menu(nullptr);
  TMenuItem* root = menu.Items();
  TMenuItem* a = add_item(root, root, "A");
  root->Delete(0);
  EXPECT_EQ(root->Count(), 0);
  EXPECT_EQ(a->Parent(), nullptr);
  EXPECT_TRUE(menu.Shown()->actions().isEmpty());
  EXPECT_EQ(a->Caption(), "A");
}

TEST(Menus, FreeingAnItemTakesItOutOfItsParent) {
  TPopupMenu menu(nullptr);
  TMenuItem* root = menu.Items();
  TMenuItem* a = add_item(root, root, "A");
  // A0 hangs under a but is owned by root, so a is freed while it still has an item.
  add_item(a, root, "A0");
  delete a;
  EXPECT_EQ(root->Count(), 0);
}

TEST(Menus, ClickingAnItemRunsItsClickEvent) {
  TPopupMenu menu(nullptr);
  TMenuItem* root = menu.Items();
  TMenuItem* show = add_item(root, root, "&Show monitor");
  TObject* sender = nullptr;
  show->OnClick = [&](TObject* from) { sender = from; };
  show->trigger();
  EXPECT_EQ(sender, show);
  // Cleared so that the check after Click cannot pass on what trigger left behind.
  sender = nullptr;
  show->Click();
  EXPECT_EQ(sender, show);
}

TEST(Menus, PopupShowsTheMenuAtTheScreenPosition) {
  TPopupMenu menu(nullptr);
  add_item(menu.Items(), menu.Items(), "&Show monitor");
  menu.Popup(100, 120);
  EXPECT_TRUE(menu.Shown()->isVisible());
  EXPECT_EQ(menu.Shown()->pos(), QPoint(100, 120));
  menu.Shown()->hide();
}

}  // namespace
