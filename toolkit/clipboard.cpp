/*
 * Passes text between UTF-8 strings and Qt's clipboard through one shared object; the
 * QGuiApplication must exist before its methods are called.
 */
#include "toolkit/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

void TClipboard::Clear() { QGuiApplication::clipboard()->clear(); }

void TClipboard::SetAsText(const std::string& text) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

std::string TClipboard::AsText() const {
  return QGuiApplication::clipboard()->text().toStdString();
}

TClipboard* Clipboard() {
  static TClipboard clipboard;
  return &clipboard;
}
