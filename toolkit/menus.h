#pragma once

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <string>
#include <vector>

#include "toolkit/forms.h"

// A menu item: a caption ("&" marks the accelerator letter), a click event and the
// items under it. The items of a main menu or popup menu hang under its root item
// (Items). Freeing an item frees nothing under it that another owner holds.
class TMenuItem : public QAction {
 public:
  explicit TMenuItem(TComponent* owner);
  ~TMenuItem() override;

  std::string Caption() const;
  void SetCaption(const std::string& caption);

  int Count() const { return static_cast<int>(items_.size()); }
  // The item at that index; EMenuError outside 0..Count-1.
  TMenuItem* Items(int index) const;
  int IndexOf(const TMenuItem* item) const;
  TMenuItem* Parent() const { return parent_; }

  // Adds the item as the last one under this item (taking it from its old parent).
  void Add(TMenuItem* item);
  // Takes the item at that index out (without freeing it); EMenuError outside the items.
  void Delete(int index);

  // As a user's click: OnClick runs with this item as sender.
  void Click();
  TNotifyEvent OnClick;

 private:
  friend class TPopupMenu;
  friend class TMainMenu;
  // A root item shows its items in that menu or menu bar.
  TMenuItem(TComponent* owner, QWidget* shown_in);
  QWidget* Container();
  void Remove(TMenuItem* item);

  QPointer<QWidget> container_;
  QMenu* own_menu_ = nullptr;
  std::vector<TMenuItem*> items_;
  TMenuItem* parent_ = nullptr;
};

// A menu that pops up where the program says.
class TPopupMenu : public QObject {
 public:
  explicit TPopupMenu(TComponent* owner);
  ~TPopupMenu() override;

  TMenuItem* Items() const { return items_; }
  // Pops the menu up at that screen position.
  void Popup(int x, int y);
  QMenu* Shown() const { return menu_; }

 private:
  QMenu* menu_;
  TMenuItem* items_;
};

// A form's menu bar; the form shows it once it is the form's Menu.
class TMainMenu : public QObject {
 public:
  explicit TMainMenu(TComponent* owner);
  ~TMainMenu() override;

  TMenuItem* Items() const { return items_; }
  QMenuBar* Bar() const { return bar_; }

 private:
  QPointer<QMenuBar> bar_;
  TMenuItem* items_;
};
