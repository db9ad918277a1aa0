/*
 * Drives Shell_NotifyIcon on a platform without a system tray, where icons show as buttons of a
 * window titled "Tray". The helpers look that window and its buttons up afresh by title and text
 * on each call. A click on a button turns into messages for the icon's window, which RecordingForm
 * stores once ProcessMessages has delivered them. Icons outlive the call that adds them, so a case
 * either deletes its icons at the end or frees their window.
 */
#include "toolkit/tray_icon.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QToolButton>
#include <cstring>
#include <vector>

#include "toolkit/application.h"

namespace {

// A window that records the messages it gets.
class RecordingForm : public TForm {
 public:
  // Stores a copy and does not call TForm::Dispatch, so the form's own handling does not run.
  void Dispatch(TMessage& message) override { received.push_back(message); }
  std::vector<TMessage> received;
};

// Sets message, icon and tip together; a case that wants only some of them narrows uFlags
// afterwards. A tip that does not fit is cut to the size of szTip less one.
NOTIFYICONDATA icon_of(TForm* window, unsigned message, const char* tip) {
  NOTIFYICONDATA data;
  data.hWnd = window;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = message;
  data.hIcon = ApplicationIcon();
  std::strncpy(data.szTip, tip, sizeof data.szTip - 1);
  return data;
}

// The toolkit's own "Tray" window, which stands in for a missing tray, while it is shown.
QWidget* tray_window() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // Qt lists hidden top-level widgets too, so the title alone would also find a tray window that
    // is not shown.
    if (window->windowTitle() == "Tray" && window->isVisible()) return window;
  }
  return nullptr;
}

// The buttons of the "Tray" window.
std::vector<QToolButton*> tray_buttons() {
  QWidget* window = tray_window();
  if (!window) return {};
  const QList<QToolButton*> found = window->findChildren<QToolButton*>();
  return {found.begin(), found.end()};
}

// The first match wins. The result is null both when no button has the text and when there is no
// tray window, so a null check after a removal covers either outcome.
QToolButton* button_with_text(const QString& text) {
  for (QToolButton* button : tray_buttons()) {
    if (button->text() == text) return button;
  }
  return nullptr;
}

TEST(TrayIcon, WithoutASystemTrayEachIconIsAButtonOfTheTrayWindow) {
  // An ASSERT, since with a real tray there would be no buttons for the rest of the case to find.
  ASSERT_FALSE(TrayIconsInSystemTray()) << "the offscreen platform has no tray";
  RecordingForm monitor;
  monitor.SetCaption("RS232 Monitor");
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, icon_of(&monitor, 0x8064, "RS232-Monitor - Quendel")));
  // A second add for the same window is refused, even though its tip differs.
  EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, icon_of(&monitor, 0x8064, "again")));

  QToolButton* button = button_with_text("RS232-Monitor - Quendel");
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->icon().isNull());
  EXPECT_FALSE(monitor.isVisible()) << "the window stays hidden until asked for";

  button->click();
  EXPECT_TRUE(monitor.received.empty()) << "the click arrives as posted messages";
  Application->ProcessMessages();
  ASSERT_EQ(monitor.received.size(), 2u);
  EXPECT_EQ(monitor.received[0].Msg, 0x8064u);
  EXPECT_EQ(monitor.received[0].WParam, 0u);
  EXPECT_EQ(monitor.received[0].LParam, WM_LBUTTONDOWN);
  EXPECT_EQ(monitor.received[1].LParam, WM_LBUTTONUP);

  // Emptied so that the counts and positions below belong to the right button alone.
  monitor.received.clear();
  // Emitting the signal takes the place of a real right click; one emission must give the down
  // message and then the up message.
  emit button->customContextMenuRequested(QPoint(1, 1));
  Application->ProcessMessages();
  ASSERT_EQ(monitor.received.size(), 2u);
  EXPECT_EQ(monitor.received[0].LParam, WM_RBUTTONDOWN);
  EXPECT_EQ(monitor.received[1].LParam, WM_RBUTTONUP);

  // The window is enough to find the icon: message 0 and the empty tip do not matter. The second
  // delete returns false because the icon is already gone.
  EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, icon_of(&monitor, 0, "")));
  EXPECT_EQ(button_with_text("RS232-Monitor - Quendel"), nullptr);
  EXPECT_FALSE(Shell_NotifyIcon(NIM_DELETE, icon_of(&monitor, 0, "")));
}

TEST(TrayIcon, ModifyChangesTheTipAndAnIconWithoutTipShowsItsWindowsCaption) {
  RecordingForm first;
  RecordingForm second;
  second.SetCaption("RS232 Monitor");
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, icon_of(&first, 0x8064, "erste")));
  NOTIFYICONDATA without_tip = icon_of(&second, 0x806E, "");
  // Without NIF_TIP the entry carries no tip, so its button falls back to the window's caption.
  without_tip.uFlags = NIF_MESSAGE | NIF_ICON;
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, without_tip));
  EXPECT_NE(button_with_text("erste"), nullptr);
  EXPECT_NE(button_with_text("RS232 Monitor"), nullptr);

  NOTIFYICONDATA tip_only = icon_of(&first, 0, "neu");
  // Only the tip is flagged, so the 0 in uCallbackMessage must not replace 0x8064; the click below
  // proves it.
  tip_only.uFlags = NIF_TIP;
  ASSERT_TRUE(Shell_NotifyIcon(NIM_MODIFY, tip_only));
  EXPECT_EQ(button_with_text("erste"), nullptr);
  QToolButton* renamed = button_with_text("neu");
  ASSERT_NE(renamed, nullptr);
  renamed->click();
  Application->ProcessMessages();
  ASSERT_EQ(first.received.size(), 2u);
  EXPECT_EQ(first.received[0].Msg, 0x8064u) << "the callback message stays as added";
  EXPECT_TRUE(second.received.empty());
  // No icon belongs to a null window, so there is nothing to modify.
  EXPECT_FALSE(Shell_NotifyIcon(NIM_MODIFY, icon_of(nullptr, 0, "")));
  Shell_NotifyIcon(NIM_DELETE, icon_of(&first, 0, ""));
  Shell_NotifyIcon(NIM_DELETE, icon_of(&second, 0, ""));
  EXPECT_TRUE(tray_buttons().empty()) << "the tray window goes with its last icon";
}

// Where a tray would be: the screen's bottom-right corner, clear of the program's windows,
// which open at the top left. It keeps the corner as icons come, grow and go.
TEST(TrayIcon, TheTrayWindowKeepsToTheScreensBottomRightCorner) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  RecordingForm main_window;
  main_window.SetCaption("Quendel");
  main_window.setGeometry(0, 0, 400, 300);
  main_window.show();
  RecordingForm first;
  RecordingForm second;
  // A failed ASSERT inside the lambda leaves only the lambda, and the case goes on; the step text
  // tells which call failed. The window is fetched anew at each step.
  const auto expect_in_corner = [&](const char* step) {
    QWidget* window = tray_window();
    ASSERT_NE(window, nullptr) << step;
    const QRect frame = window->frameGeometry();
    EXPECT_EQ(frame.bottomRight(), area.bottomRight()) << step;
    EXPECT_TRUE(area.contains(frame)) << step;
    EXPECT_FALSE(frame.intersects(main_window.frameGeometry())) << step;
    EXPECT_GE(frame.width(), window->sizeHint().width()) << step << ": every button shows";
  };

  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, icon_of(&first, 0x8064, "RS232 Monitor")));
  expect_in_corner("one icon");
  // Both icons have the same text but different windows, so each gets its own button.
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, icon_of(&second, 0x8064, "RS232 Monitor")));
  expect_in_corner("two icons");
  // Kept as the height with two buttons, to compare with once one of them has gone.
  const int two_high = tray_window()->frameGeometry().height();
  NOTIFYICONDATA longer = icon_of(&second, 0, "RS232-Monitor - Optoprobe_Init, a longer tip");
  longer.uFlags = NIF_TIP;
  ASSERT_TRUE(Shell_NotifyIcon(NIM_MODIFY, longer));
  expect_in_corner("a longer tip");
  ASSERT_TRUE(Shell_NotifyIcon(NIM_DELETE, icon_of(&first, 0, "")));
  expect_in_corner("one icon left");
  EXPECT_LT(tray_window()->frameGeometry().height(), two_high) << "it shrinks to its buttons";
  Shell_NotifyIcon(NIM_DELETE, icon_of(&second, 0, ""));
}

// Without a system tray, a form placed at the screen's bottom opens above the "Tray" window
// instead of under it; a form that leaves the tray window free keeps its place.
TEST(TrayIcon, AFormShownWhereTheTrayWindowIsOpensAboveIt) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  RecordingForm monitor;
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, icon_of(&monitor, 0x8064, "RS232 Monitor")));
  QWidget* tray = tray_window();
  ASSERT_NE(tray, nullptr);
  const QRect tray_place = tray->frameGeometry();

  // QRect's right and bottom are the last pixels inside. In an area of 800 by 800 at the origin
  // both are 799, so this rectangle starts at (299, 699) and ends at (746, 904), past the bottom
  // edge. The next line makes sure that it really meets the tray window, or the case would prove
  // nothing.
  const QRect designed(area.right() - 500, area.bottom() - 100, 448, 206);
  ASSERT_TRUE(designed.intersects(tray_place));
  RecordingForm low;
  low.SetBounds(designed.x(), designed.y(), designed.width(), designed.height());
  low.Show();
  EXPECT_TRUE(area.contains(low.frameGeometry()));
  EXPECT_FALSE(low.frameGeometry().intersects(tray_place));
  // As bottom is the last row inside, top - 1 means touching without overlap: a tray window that
  // starts at row 770 puts the form's last row at 769.
  EXPECT_EQ(low.frameGeometry().bottom(), tray_place.top() - 1);
  EXPECT_EQ(low.geometry().left(), area.right() - 500) << "moved up, not sideways";

  RecordingForm high;
  high.SetBounds(area.left() + 10, area.top() + 10, 300, 100);
  high.Show();
  EXPECT_EQ(high.geometry(), QRect(area.left() + 10, area.top() + 10, 300, 100));
  Shell_NotifyIcon(NIM_DELETE, icon_of(&monitor, 0, ""));
}

TEST(TrayIcon, AnIconGoesWithItsWindow) {
  // On the heap, so that the form can be freed while its icon is still there; no NIM_DELETE
  // follows.
  auto* window = new RecordingForm;
  ASSERT_TRUE(Shell_NotifyIcon(NIM_ADD, icon_of(window, 0x8064, "kurz")));
  QToolButton* button = button_with_text("kurz");
  ASSERT_NE(button, nullptr);
  delete window;
  EXPECT_EQ(button_with_text("kurz"), nullptr);
}

}  // namespace
