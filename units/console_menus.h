#pragma once

#include <QPointer>
#include <memory>
#include <string>

#include "toolkit/forms.h"
#include "toolkit/menus.h"

// The clicked item; Index its place among the root's items, or, one level below, its
// parent's place; SubIndex its place under that parent, -1 for a top-level item. An
// item found at neither level comes as (-1, -1).
using TMenuHandlerProc = void (*)(TMenuItem* item, int index, int sub_index);

// Builds menu items under a root item and reports every click on them, with the clicked
// item's place, to one handler procedure.
class TBasicMenuClass {
 public:
  explicit TBasicMenuClass(TMenuItem* root_item);
  virtual ~TBasicMenuClass();
  TBasicMenuClass(const TBasicMenuClass&) = delete;
  TBasicMenuClass& operator=(const TBasicMenuClass&) = delete;

  // Nil switches the reports off.
  void SetHandlerProc(TMenuHandlerProc proc) { HandlerProc = proc; }
  // A new item owned by the root item, added as the last one under parent; its clicks
  // go to MenuHandler.
  TMenuItem* AddToItem(const std::string& caption, TMenuItem* parent);
  // A new top-level item, or a new item under the newest top-level item; the latter
  // raises EMenuError, adding nothing, while there is no top-level item.
  TMenuItem* AddItem(const std::string& caption, bool new_top_level);
  // Takes the top-level item at that index out of the root; false outside the items.
  bool Delete(int index);
  // The click event of the items: reports the sender's place to the handler procedure;
  // a sender that is no menu item raises EInvalidCast.
  void MenuHandler(TObject* sender);

  TMenuItem* Root() const { return RootItem; }

 protected:
  TMenuItem* RootItem;
  TMenuHandlerProc HandlerProc = nullptr;

 private:
  // Cleared when this object goes, so that an item that outlives it reports nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Puts a new main menu on the form and builds under it; the menu stays with the form.
class TMainMenuClass : public TBasicMenuClass {
 public:
  explicit TMainMenuClass(TForm* form);
};

// Creates a popup menu for the form (not the form's own: the caller pops it up) and
// builds under it; the popup menu goes with this object.
class TPopUpMenuClass : public TBasicMenuClass {
 public:
  explicit TPopUpMenuClass(TForm* form);
  ~TPopUpMenuClass() override;

  TPopupMenu* Popup() const { return PopupMenu; }

 private:
  explicit TPopUpMenuClass(TPopupMenu* menu);

  QPointer<TPopupMenu> PopupMenu;
};
