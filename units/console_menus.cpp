/*
 * Builds menu items whose clicks all end in one handler procedure. An item's click event calls
 * MenuHandler, which looks for the sender among the root's items and one level below them. The
 * place is searched anew at each click, so it stays right after Delete has shifted the items
 * behind the removed one.
 */
#include "units/console_menus.h"

#include "toolkit/exceptions.h"

TBasicMenuClass::TBasicMenuClass(TMenuItem* root_item) : RootItem(root_item) {}

TBasicMenuClass::~TBasicMenuClass() { *alive_ = false; }

TMenuItem* TBasicMenuClass::AddToItem(const std::string& caption, TMenuItem* parent) {
  auto* item = new TMenuItem(RootItem);
  item->SetCaption(caption);
  // The lambda holds its own share of the flag, so it can test it even when this object is gone.
  item->OnClick = [this, alive = alive_](TObject* sender) {
    if (*alive) MenuHandler(sender);
  };
  parent->Add(item);
  return item;
}

TMenuItem* TBasicMenuClass::AddItem(const std::string& caption, bool new_top_level) {
  TMenuItem* parent = new_top_level ? RootItem : RootItem->Items(RootItem->Count() - 1);
  return AddToItem(caption, parent);
}

bool TBasicMenuClass::Delete(int index) {
  if (index < 0 || index >= RootItem->Count()) return false;
  RootItem->Delete(index);
  return true;
}

void TBasicMenuClass::MenuHandler(TObject* sender) {
  if (!HandlerProc) return;
  auto* item = dynamic_cast<TMenuItem*>(sender);
  // A null sender passes this test and is reported as a null item at (-1, -1).
  if (sender && !item) throw EInvalidCast();
  for (int index = 0; index < RootItem->Count(); ++index) {
    TMenuItem* top = RootItem->Items(index);
    if (top == item) {
      HandlerProc(item, index, -1);
      return;
    }
    for (int sub_index = 0; sub_index < top->Count(); ++sub_index) {
      if (top->Items(sub_index) == item) {
        HandlerProc(item, index, sub_index);
        return;
      }
    }
  }
  HandlerProc(item, -1, -1);
}

namespace {

// A free function, because the menu must exist before the base class receives its root item.
TMenuItem* new_main_menu(TForm* form) {
  auto* menu = new TMainMenu(form);
  form->SetMenu(menu);
  return menu->Items();
}

}  // namespace

TMainMenuClass::TMainMenuClass(TForm* form) : TBasicMenuClass(new_main_menu(form)) {}

TPopUpMenuClass::TPopUpMenuClass(TForm* form) : TPopUpMenuClass(new TPopupMenu(form)) {}

TPopUpMenuClass::TPopUpMenuClass(TPopupMenu* menu)
    : TBasicMenuClass(menu->Items()), PopupMenu(menu) {}

// The QPointer is null if the menu was already destroyed, for example with its owner, and the
// delete then does nothing.
TPopUpMenuClass::~TPopUpMenuClass() { delete PopupMenu.data(); }
