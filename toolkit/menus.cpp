/*
 * Keeps menus as a tree of actions: items_ and parent_ hold order and links, and a Qt menu or bar
 * shows them. Root items get their container from TPopupMenu or TMainMenu; other items make a
 * QMenu when Add first needs one. Add and Remove change list and container together, so the two
 * stay in step.
 */
#include "toolkit/menus.h"

#include <QMenu>
#include <QMenuBar>
#include <algorithm>

#include "toolkit/application.h"
#include "toolkit/exceptions.h"

TMenuItem::TMenuItem(TComponent* owner) : QAction(owner) {
  connect(this, &QAction::triggered, this, [this] { Click(); });
}

TMenuItem::TMenuItem(TComponent* owner, QWidget* shown_in) : QAction(owner), container_(shown_in) {}

TMenuItem::~TMenuItem() {
  // Children outlive this item, and a stale parent_ would make their destructors call Remove on
  // freed memory.
  for (TMenuItem* item : items_) item->parent_ = nullptr;
  if (parent_) parent_->Remove(this);
  if (own_menu_) {
    setMenu(static_cast<QMenu*>(nullptr));
    delete own_menu_;
  }
}

std::string TMenuItem::Caption() const { return text().toStdString(); }

void TMenuItem::SetCaption(const std::string& caption) { setText(QString::fromStdString(caption)); }

TMenuItem* TMenuItem::Items(int index) const {
  if (index < 0 || index >= Count()) throw EMenuError();
  return items_[static_cast<size_t>(index)];
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
  const auto at = std::find(items_.begin(), items_.end(), item);
  return at == items_.end() ? -1 : static_cast<int>(at - items_.begin());
}

QWidget* TMenuItem::Container() {
  if (!container_) {
    // An item with items under it opens them as a menu; opening it counts as a click.
    own_menu_ = new QMenu;
    connect(own_menu_, &QMenu::aboutToShow, this, [this] { Click(); });
    setMenu(own_menu_);
    container_ = own_menu_;
  }
  return container_;
}

void TMenuItem::Add(TMenuItem* item) {
  if (!item) return;
  // Leaving the old parent first keeps an item in one list at a time; adding A again to [A, B]
  // gives [B, A].
  if (item->parent_) item->parent_->Remove(item);
  Container()->addAction(item);
  items_.push_back(item);
  item->parent_ = this;
}

// Items throws on a bad index before anything has changed.
void TMenuItem::Delete(int index) { Remove(Items(index)); }

void TMenuItem::Remove(TMenuItem* item) {
  const auto at = std::find(items_.begin(), items_.end(), item);
  if (at == items_.end()) return;
  items_.erase(at);
  item->parent_ = nullptr;
  // The container may already be gone, for example a menu bar deleted with its form; the QPointer
  // is then null.
  if (container_) container_->removeAction(item);
}

void TMenuItem::Click() {
  if (OnClick) Application->Guarded([this] { OnClick(this); });
}

// menu_ is declared before items_ and so exists when the root item takes it as container.
TPopupMenu::TPopupMenu(TComponent* owner)
    : QObject(owner), menu_(new QMenu), items_(new TMenuItem(this, menu_)) {}

TPopupMenu::~TPopupMenu() {
  delete items_;
  delete menu_;
}

void TPopupMenu::Popup(int x, int y) { menu_->popup(QPoint(x, y)); }

TMainMenu::TMainMenu(TComponent* owner)
    : QObject(owner), bar_(new QMenuBar), items_(new TMenuItem(this, bar_)) {}

TMainMenu::~TMainMenu() {
  delete items_;
  // A form that shows the bar owns it; otherwise it is still ours.
  if (bar_ && !bar_->parent()) delete bar_.data();
}
