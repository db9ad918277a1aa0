#include "toolkit/forms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMenuBar>

#include "toolkit/ansi_text.h"
#include "toolkit/application.h"
#include "toolkit/clipboard.h"
#include "toolkit/controls.h"
#include "toolkit/menus.h"
#include "toolkit/screen_area.h"
#include "toolkit/timer.h"

namespace {

class CountingForm : public TForm {
 public:
  using TForm::TForm;
  // Keeps the message and doesn't pass it on to TForm. The 7 is what SendMessage hands back to its
  // caller, which shows that the result comes from here.
  void Dispatch(TMessage& message) override {
    last = message;
    message.Result = 7;
    ++count;
  }
  TMessage last;
  int count = 0;
};

TEST(Forms, ControlsKeepTheirPixelPlacesAndTexts) {
  TForm form;
  form.SetCaption("Initialisierung des opt. Interfaces testen");
  form.SetBounds(757, 864, 448, 206);
  TLabel label(form.ClientArea(), 24, 40, "Schnittstelle f\xc3\xbcr optisches Interface");
  TComboBox ports(form.ClientArea(), 296, 36, 121, {"COM1", "COM2", "COM3"});
  TButton open(form.ClientArea(), 296, 80, 121, 25, "Verbinden");
  TEdit text(form.ClientArea(), 24, 130, 257);
  text.SetText("$0d $00 $0d $01 $00 $0b $00 $00 $00 $00");

  EXPECT_EQ(form.Caption(), "Initialisierung des opt. Interfaces testen");
  EXPECT_EQ(form.Left(), 757);
  EXPECT_EQ(form.Top(), 864);
  EXPECT_EQ(form.Width(), 448);
  EXPECT_EQ(form.Height(), 206);
  EXPECT_EQ(label.Left(), 24);
  EXPECT_EQ(label.Top(), 40);
  // The label is given no size, so only a lower limit is checked, while the combo box and the edit
  // come out at fixed heights of 22 and 21.
  EXPECT_GE(label.Height(), 13);
  EXPECT_EQ(label.Caption(), "Schnittstelle f\xc3\xbcr optisches Interface");
  EXPECT_EQ(ports.geometry(), QRect(296, 36, 121, 22));
  EXPECT_EQ(open.geometry(), QRect(296, 80, 121, 25));
  EXPECT_EQ(open.Caption(), "Verbinden");
  EXPECT_EQ(text.geometry(), QRect(24, 130, 257, 21));
  EXPECT_EQ(text.Text(), "$0d $00 $0d $01 $00 $0b $00 $00 $00 $00");
}

TEST(Forms, AMissingFontBecomesASansSerifOfTheSamePixelHeight) {
  TForm form;
  // A negative height is the size of the letters in pixels, so -11 asks for 11.
  form.SetFormFont("MS Sans Serif", -11);
  const QFontInfo used(form.font());
  EXPECT_EQ(used.pixelSize(), 11);
  EXPECT_FALSE(used.fixedPitch());
}

// Holds whatever fonts the machine has: what it expects follows QFontDatabase::families().
TEST(Forms, AMissingFixedPitchFontBecomesDejaVuSansMonoWhereInstalled) {
  // With a real Fixedsys there is nothing to replace, and the expectations below would not hold.
  if (QFontDatabase::hasFamily("Fixedsys")) GTEST_SKIP() << "this machine has a Fixedsys font";
  const QFontInfo used(ScreenFont("Fixedsys", -12, TFontPitch::Fixed));
  EXPECT_EQ(used.pixelSize(), 12);
  if (QFontDatabase::families().contains("DejaVu Sans Mono")) {
    EXPECT_EQ(used.family(), "DejaVu Sans Mono");
    EXPECT_TRUE(used.fixedPitch());
  } else {
    const QFontInfo system_fixed(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    EXPECT_EQ(used.family(), system_fixed.family());
  }
}

// The stand-in chosen for a list of installed families, the lists of other machines among them.
TEST(Forms, TheStandInOfAMissingFontFollowsTheInstalledFamilies) {
  const QString system_fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
  const QString system_general = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  struct Case {
    TFontPitch pitch;
    QStringList installed;
    QString family;
  };
  // For fixed pitch DejaVu Sans Mono is taken wherever it stands in the list; Noto Sans Mono is
  // passed over, and the system's fixed font steps in. For default pitch an installed DejaVu font
  // makes no difference.
  const Case cases[] = {
      {TFontPitch::Fixed, {"Noto Sans Mono", "DejaVu Sans Mono", "Noto Sans"}, "DejaVu Sans Mono"},
      {TFontPitch::Fixed, {"DejaVu Sans Mono"}, "DejaVu Sans Mono"},
      {TFontPitch::Fixed, {"Noto Sans Mono", "Noto Sans", "DejaVu Sans"}, system_fixed},
      {TFontPitch::Fixed, {}, system_fixed},
      {TFontPitch::Default, {"DejaVu Sans Mono", "DejaVu Sans"}, system_general},
  };
  for (const Case& c : cases) {
    const QFont font = StandInFont(c.pitch, c.installed);
    EXPECT_EQ(font.family(), c.family) << c.installed.join(", ").toStdString();
    EXPECT_EQ(font.styleHint(),
              c.pitch == TFontPitch::Fixed ? QFont::TypeWriter : QFont::SansSerif);
  }
}

TEST(Forms, ComboCheckBoxAndButtonEvents) {
  TForm form;
  TComboBox device(form.ClientArea(), 128, 68, 121,
                   {"NULL-Modem", "CAN-Server", "can232/USBtin", "Simulation"});
  int changes = 0;
  device.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &device);
    ++changes;
  };
  device.SetItemIndex(3);
  EXPECT_EQ(changes, 0) << "setting the index in code is no user change";
  EXPECT_EQ(device.Text(), "Simulation");
  // Qt emits activated when the user picks an item, so the test emits it to play the user.
  emit device.activated(1);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(device.isEditable());

  TCheckBox binary(form.ClientArea(), 16, 150, 124, "bin\xc3\xa4res Protokoll");
  binary.SetCaptionOnLeft(true);
  int clicks = 0;
  binary.OnClick = [&](TObject*) { ++clicks; };
  binary.SetChecked(true);
  binary.click();
  // Unlike the combo box, setting the state in code counts: one click from SetChecked(true) and
  // one from click(), which also clears the box again.
  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(binary.Checked());
  EXPECT_EQ(binary.layoutDirection(), Qt::RightToLeft);

  TButton start(form.ClientArea(), 280, 107, 75, 25, "Start");
  int starts = 0;
  start.OnClick = [&](TObject*) { ++starts; };
  start.Click();
  start.SetEnabled(false);
  start.Click();
  EXPECT_EQ(starts, 1);
}

TEST(Forms, PageControlHoldsTabSheets) {
  TForm form;
  TPageControl pages(&form);
  TTabSheet start(&pages, "Start");
  TTabSheet filter(&pages, "Filter");
  TLabel on_filter(&filter, 16, 32, "ComfortSoft");
  EXPECT_EQ(pages.PageCount(), 2);
  EXPECT_EQ(pages.tabText(1), "Filter");
  pages.SetActivePage(&filter);
  EXPECT_EQ(pages.ActivePage(), &filter);
  EXPECT_EQ(on_filter.parentWidget(), &filter);
}

TEST(Forms, PostedMessagesArriveInDispatchSentOnesAtOnce) {
  CountingForm form;
  PostMessage(&form, 0x8064, 3, WM_LBUTTONUP);
  EXPECT_EQ(form.count, 0);
  Application->ProcessMessages();
  EXPECT_EQ(form.count, 1);
  EXPECT_EQ(form.last.Msg, 0x8064u);
  EXPECT_EQ(form.last.WParam, 3u);
  EXPECT_EQ(form.last.LParam, WM_LBUTTONUP);
  // SendMessage runs Dispatch before it returns, so the count rises with no ProcessMessages in
  // between.
  EXPECT_EQ(SendMessage(&form, 0x806E, 0, WM_RBUTTONUP), 7);
  EXPECT_EQ(form.count, 2);

  auto* gone = new CountingForm;
  PostMessage(gone, 0x8064, 0, WM_LBUTTONUP);
  delete gone;
  Application->ProcessMessages();  // the message of a destroyed window is dropped
  PostMessage(nullptr, 0x8064, 0, WM_LBUTTONUP);
  EXPECT_EQ(SendMessage(nullptr, 0x8064, 0, 0), 0);
}

TEST(Forms, ClosingAFormHidesItAndAFormGoesWithItsOwner) {
  auto* owner = new TForm;
  auto* monitor = new TForm(owner);
  monitor->SetCaption("RS232 Monitor");
  monitor->SetWindowState(wsMaximized);
  int shows = 0;
  monitor->OnShow = [&](TObject*) { ++shows; };
  EXPECT_FALSE(monitor->Visible());
  monitor->SetVisible(true);
  EXPECT_TRUE(monitor->Visible());
  EXPECT_EQ(monitor->WindowState(), wsMaximized);
  EXPECT_TRUE(monitor->isWindow()) << "an owned form is a window of its own";
  monitor->close();
  EXPECT_FALSE(monitor->Visible());
  monitor->Show();
  // One for SetVisible(true) and one for Show() after the close, which had only hidden the form.
  EXPECT_EQ(shows, 2);

  bool refused = false;
  monitor->OnCloseQuery = [&](TObject*, bool& can_close) {
    can_close = false;
    refused = true;
  };
  monitor->close();
  EXPECT_TRUE(refused);
  EXPECT_TRUE(monitor->Visible());

  // A QPointer turns null when its object is destroyed, so it can still be asked once monitor
  // itself is dangling.
  QPointer<TForm> watched(monitor);
  int destroyed = 0;
  monitor->OnDestroy = [&](TObject*) { ++destroyed; };
  // Destroys monitor as well, so a delete of monitor here would be a second one.
  delete owner;
  EXPECT_TRUE(watched.isNull());
  EXPECT_EQ(destroyed, 1);
}

TEST(Forms, AFormOwnedByAPlainObjectGoesWithIt) {
  auto* owner = new QObject;
  QPointer<TForm> monitor(new TForm(owner));
  delete owner;
  EXPECT_TRUE(monitor.isNull());
}

// A window's place inside a free area: moved no further than it must, along each edge
// it crosses; one that fits stays, one larger than the area keeps its top left inside.
TEST(Forms, PlaceInsideMovesAWindowNoFurtherThanItMust) {
  const QRect screen(0, 0, 1280, 1024);
  const QRect beside_a_panel(0, 40, 1280, 950);
  struct Case {
    const char* what;
    QRect wanted;
    QRect area;
    QPoint place;
  };
  // The far edges give the numbers: 1280 - 448 = 832 across and 1024 - 206 = 818 down. The area
  // beside a panel ends at 40 + 950 = 990, so the lowest top there is 990 - 206 = 784. A window
  // too large for the area would need a negative place to end inside, and its top left wins.
  const Case cases[] = {
      {"fits", {757, 500, 448, 206}, screen, {757, 500}},
      {"fits exactly in the corner", {832, 818, 448, 206}, screen, {832, 818}},
      {"below the bottom", {757, 864, 448, 206}, screen, {757, 818}},
      {"beyond the right", {1000, 100, 448, 206}, screen, {832, 100}},
      {"above and left", {-30, -5, 448, 206}, screen, {0, 0}},
      {"larger than the area", {500, 500, 1400, 1100}, screen, {0, 0}},
      {"into a panel at the top", {100, 10, 448, 206}, beside_a_panel, {100, 40}},
      {"into a panel at the bottom", {757, 864, 448, 206}, beside_a_panel, {757, 784}},
  };
  for (const Case& test : cases)
    EXPECT_EQ(PlaceInside(test.wanted, test.area), test.place) << test.what;
}

// The toolkit's form applies it when shown: a form placed for a larger screen comes inside
// this one's free area, keeping its size; one that fits opens exactly where it was placed.
TEST(Forms, AFormShownOutsideTheFreeAreaComesInsideAndOneThatFitsStays) {
  const QRect area = ScreenFreeArea();
  ASSERT_FALSE(area.isEmpty());
  TForm beyond;
  beyond.SetBounds(area.right() - 100, area.bottom() - 50, 448, 206);
  beyond.Show();
  EXPECT_TRUE(area.contains(beyond.frameGeometry()))
      << "free area " << area.width() << "x" << area.height();
  EXPECT_EQ(beyond.Width(), 448);
  EXPECT_EQ(beyond.Height(), 206);
  // Moved no further than needed, the frame ends exactly on the corner. The whole frame counts,
  // title bar included, not just the client geometry.
  EXPECT_EQ(beyond.frameGeometry().bottomRight(), area.bottomRight());

  TForm fitting;
  fitting.SetBounds(area.left() + 20, area.top() + 30, 200, 100);
  fitting.Show();
  EXPECT_EQ(fitting.geometry(), QRect(area.left() + 20, area.top() + 30, 200, 100));

  // Hidden, moved out and shown again: placed again.
  beyond.Hide();
  // Only the left edge is crossed this time, so the top keeps its value.
  beyond.SetBounds(area.left() - 300, area.top() + 10, 448, 206);
  beyond.Show();
  EXPECT_EQ(beyond.frameGeometry().left(), area.left());
  EXPECT_EQ(beyond.geometry().top(), area.top() + 10);
}

TEST(Forms, MainMenuSitsAboveTheClientArea) {
  TForm form;
  TMainMenu menu(&form);
  auto* item = new TMenuItem(menu.Items());
  item->SetCaption("&Datei");
  menu.Items()->Add(item);
  form.SetMenu(&menu);
  EXPECT_EQ(form.Menu(), &menu);
  EXPECT_EQ(form.menuBar(), menu.Bar());
  EXPECT_EQ(menu.Bar()->actions().size(), 1);
  EXPECT_EQ(menu.Bar()->actions()[0]->text(), "&Datei");
}

TEST(Forms, TimerRunsWhileEnabledWithAPositiveInterval) {
  TTimer timer(nullptr);
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 1000);
  int ticks = 0;
  timer.OnTimer = [&](TObject* sender) {
    EXPECT_EQ(sender, &timer);
    ++ticks;
  };
  timer.SetInterval(5);
  // The clock bounds the loop: a timer that never ticks fails the check after five seconds instead
  // of hanging the test.
  QElapsedTimer clock;
  clock.start();
  while (ticks < 3 && clock.elapsed() < 5000) Application->ProcessMessages();
  EXPECT_GE(ticks, 3);
  timer.SetEnabled(false);
  // At a 5 ms interval, the next 50 ms would bring about ten ticks if the timer still ran.
  const int stopped_at = ticks;
  clock.restart();
  while (clock.elapsed() < 50) Application->ProcessMessages();
  EXPECT_EQ(ticks, stopped_at);
  // A bare QTimer with interval 0 fires on every turn of the event loop; here 0 means no ticks,
  // even when enabled.
  timer.SetInterval(0);
  timer.SetEnabled(true);
  clock.restart();
  while (clock.elapsed() < 50) Application->ProcessMessages();
  EXPECT_EQ(ticks, stopped_at) << "interval 0 keeps the timer still";
}

TEST(Application, KnowsItsProgramAndTerminates) {
  // ExeName is an absolute path and Title the program's file name, so the test depends on its
  // program being called toolkit_tests.
  EXPECT_NE(Application->ExeName().find("toolkit_tests"), std::string::npos);
  EXPECT_EQ(Application->ExeName().front(), '/');
  EXPECT_EQ(Application->Title(), "toolkit_tests");
  EXPECT_FALSE(Application->Icon().isNull());
}

TEST(Clipboard, HoldsText) {
  Clipboard()->SetAsText("0D 00\r\nzwei\r\n");
  EXPECT_EQ(Clipboard()->AsText(), "0D 00\r\nzwei\r\n");
  Clipboard()->Clear();
  EXPECT_EQ(Clipboard()->AsText(), "");
}

TEST(AnsiText, Windows1252BytesBecomeTheirCharacters) {
  EXPECT_EQ(AnsiToUtf8("ABCD\xc4jy\x8e"), "ABCD\xc3\x84jy\xc5\xbd");
  // Windows-1252 differs from Latin-1 between 0x80 and 0x9F: 0x80 is the euro sign, U+20AC, three
  // bytes in UTF-8. 0x81 and 0x8D have no character there and become the control codes of the same
  // number.
  EXPECT_EQ(AnsiToUtf8("\x80\x9f\xff"), "\xe2\x82\xac\xc5\xb8\xc3\xbf");
  EXPECT_EQ(AnsiToUtf8("\x81\x8d"), "\xc2\x81\xc2\x8d");
  // The length is given because a plain literal would end at the zero byte.
  EXPECT_EQ(AnsiToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

}  // namespace
