// The console screen's key queue, key translation and blocking reads.
#include <gtest/gtest.h>

#include <string>

#include "tests/console_model/console_screen_fixture.h"
#include "tests/support/case_printing.h"

namespace {

using case_printing::PrintTo;

// The length is passed explicitly because extended keys put a zero byte in the queue, where a
// plain C string would end.
std::string Queue(const ConsoleScreen& screen) {
  return std::string(reinterpret_cast<const char*>(screen.KeyBuffer), screen.KeyCount);
}

// FormKeyDown can set the key it is given to 0, so the by-value parameter gives it a local
// variable to change and accepts literals from the tests.
void Press(ConsoleScreen& screen, std::uint16_t key, TShiftSet shift = 0) {
  screen.FormKeyDown(key, shift);
}

TEST(ConsoleKeys, TranslationTable) {
  struct Case {
    std::uint16_t key;
    TShiftSet shift;
    std::string queued;
  };
  // Extended keys queue two bytes, a zero and then a code, and Ctrl can select another code: key
  // 33 gives 73 alone but 118 with Ctrl. Alt with a letter adds 0x80 to it, so 'A' (0x41) becomes
  // 0xC1. An unmodified letter queues nothing here, since its character arrives through
  // FormKeyPress. Alt with 114 gives 61, which continues the plain row that starts at 112 with 59.
  const Case cases[] = {
      {9, 0, "\t"},
      {33, 0, {0, 73}},
      {33, ssCtrl, {0, 118}},
      {34, 0, {0, 81}},
      {34, ssCtrl, {0, '\x84'}},
      {35, 0, {0, 79}},
      {36, 0, {0, 71}},
      {37, 0, {0, 75}},
      {38, 0, {0, 72}},
      {39, 0, {0, 77}},
      {40, 0, {0, 80}},
      {45, 0, {0, 82}},
      {46, 0, {0, 83}},
      {'A', ssAlt, {0, '\xC1'}},
      {'Z', ssAlt, {0, '\xDA'}},
      {'A', 0, ""},
      {112, 0, {0, 59}},
      {112, ssAlt, {0, '\x81'}},
      {113, ssAlt, {0, '\x82'}},
      {114, ssAlt, {0, 61}},
      {121, 0, {0, 68}},
      {122, 0, {0, 69}},
      {123, 0, {0, 70}},
      {13, 0, ""},
      {16, ssShift, ""},
      {35, ssCtrl, {0, 79}},
  };
  for (const Case& c : cases) {
    RecordingScreen screen;
    Press(screen, c.key, c.shift);
    EXPECT_EQ(Queue(screen), c.queued) << c.key << " shift " << c.shift;
  }
}

TEST(ConsoleKeys, ExtendedKeyIsNeverSplitAtTheEndOfTheQueue) {
  struct Case {
    int queued_before;
    int count_after_up, count_after_letter;
  };
  // The queue holds 64 bytes and the up key needs two. From 62 both fit; from 63 the key is
  // dropped whole, leaving room for the single 'b'; from 64 nothing fits.
  const Case cases[] = {{62, 64, 64}, {63, 63, 64}, {64, 64, 64}};
  for (const Case& c : cases) {
    RecordingScreen screen;
    for (int i = 0; i < c.queued_before; ++i) screen.FormKeyPress('a');
    Press(screen, 38);
    EXPECT_EQ(screen.KeyCount, c.count_after_up) << c.queued_before;
    screen.FormKeyPress('b');
    EXPECT_EQ(screen.KeyCount, c.count_after_letter) << c.queued_before;
    if (c.queued_before == 63) {
      EXPECT_EQ(screen.KeyBuffer[63], 'b');
    }
    if (c.queued_before == 62) {
      EXPECT_EQ(Queue(screen).substr(62), std::string({0, 72}));
    }
    Press(screen, 9);  // a full queue drops a tab too
    EXPECT_EQ(screen.KeyCount, 64);
  }
}

TEST(ConsoleKeys, ReadKeyReturnsAnExtendedKeyInTwoCalls) {
  RecordingScreen screen;
  Press(screen, 38);
  screen.FormKeyPress('q');
  EXPECT_EQ(screen.ReadKey(), '\0');
  EXPECT_EQ(screen.ReadKey(), 72);
  EXPECT_EQ(screen.ReadKey(), 'q');
  EXPECT_EQ(screen.KeyCount, 0);
}

TEST(ConsoleKeys, ReadKeyWaitsWithTheCursorShownAndReturnsCrWhenTerminating) {
  RecordingScreen screen;
  // Each string is delivered in one message pass. The two empty ones bring no key, so the read
  // waits twice before 'k' arrives, which gives the two ticks.
  screen.typed = {"", "", "k"};
  EXPECT_EQ(screen.ReadKey(), 'k');
  EXPECT_EQ(screen.ticks, 2);
  EXPECT_FALSE(screen.CursorShown);
  // The block cursor was drawn, then taken away: the cell's colours are back.
  EXPECT_EQ(screen.ScreenFore[0], 0xFFFFFF);
  EXPECT_EQ(screen.ScreenBack[0], 0);
  // The script is used up, so the fixture's tick counter passes 1000 and calls Terminate, which
  // turns the wait into a carriage return.
  EXPECT_EQ(screen.ReadKey(), '\r');  // nothing comes: the wait ends on termination
}

TEST(ConsoleKeys, ReadOnAHiddenWindowWithUseHaltTerminates) {
  RecordingScreen screen;
  screen.visible = false;
  screen.FormKeyPress('z');
  EXPECT_EQ(screen.ReadKey(), 'z');  // keys already queued still come out
  // One tick is far below the fixture's limit of 1000, so it is the read itself that ended the
  // wait on the hidden window.
  EXPECT_EQ(screen.ReadKey(), '\r');
  EXPECT_EQ(screen.ticks, 1);
}

// The count is the buffer size offered to ReadBuf and includes room for the line ending; stored is
// compared over exactly the number of bytes ReadBuf returns.
struct LineCase {
  const char* name;
  std::vector<std::string> typed;
  std::uint16_t count;
  bool check_eof;
  std::string stored, echoed;
};

class ConsoleReadBuf : public testing::TestWithParam<LineCase> {};

TEST_P(ConsoleReadBuf, EditsALineWithEcho) {
  const LineCase& c = GetParam();
  RecordingScreen screen;
  screen.CheckEOF = c.check_eof;
  screen.typed.assign(c.typed.begin(), c.typed.end());
  std::uint8_t buffer[64] = {};
  std::uint16_t result = screen.ReadBuf(buffer, c.count);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), result), c.stored);
  std::string screen_text = screen.ClipboardText();
  EXPECT_EQ(screen_text, c.echoed);
}

// Builds one clipboard row of an 80-column screen. The text must not exceed 80 characters, or the
// unsigned subtraction wraps round.
std::string Line(const std::string& text) {
  return text + std::string(80 - text.size(), ' ') + "\r\n";
}

// Ten bytes hold eight letters plus CR and LF, so the ninth letter is neither stored nor echoed.
// The up key arrives as 0 and 72: the zero is ignored as a control byte and 72 is the letter H.
// With CheckEOF, Ctrl+Z is stored as the last byte and no CR LF follows it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleReadBuf,
    testing::Values(
        LineCase{"NineLettersIntoTenBytes",
                 {"abcdefghi\r"},
                 10,
                 false,
                 "abcdefgh\r\n",
                 Line("abcdefgh")},
        LineCase{"BackspaceFirstDoesNothing", {"\bab\bc\r"}, 10, false, "ac\r\n", Line("ac")},
        LineCase{
            "UpAddsTheLetterH", {std::string({'x', 0, 72, '\r'})}, 10, false, "xH\r\n", Line("xH")},
        LineCase{"CtrlZEndsTheReadWithCheckEof", {"ab\x1a"}, 10, true, "ab\x1a", Line("ab")},
        LineCase{
            "CtrlZIsIgnoredWithoutCheckEof", {"ab\x1a", "c\r"}, 10, false, "abc\r\n", Line("abc")},
        LineCase{"ControlBytesAreNeitherStoredNorEchoed",
                 {"a\t\x01\x1b", "b\r"},
                 10,
                 false,
                 "ab\r\n",
                 Line("ab")},
        LineCase{"TerminationEndsTheReadAsEnter", {"ab"}, 10, false, "ab\r\n", Line("ab")}),
    [](const testing::TestParamInfo<LineCase>& param) { return param.param.name; });

TEST(ConsoleKeys, CtrlCCopiesOrWithCheckBreakTerminates) {
  RecordingScreen screen;
  screen.write("hello");
  std::uint16_t key = 'C';
  screen.FormKeyDown(key, ssCtrl);
  // The zeroed key marks the keystroke as handled, and nothing reaches the queue.
  EXPECT_EQ(key, 0);
  ASSERT_EQ(screen.clipboard.size(), 1u);
  EXPECT_EQ(screen.clipboard[0], Line("hello"));
  EXPECT_EQ(screen.KeyCount, 0);

  RecordingScreen breaking;
  breaking.CheckBreak = true;
  key = 'C';
  breaking.FormKeyDown(key, ssCtrl);
  EXPECT_TRUE(breaking.clipboard.empty());
  // With CheckBreak set, Ctrl+C leaves the clipboard alone and terminates, so the next read
  // returns after one tick.
  EXPECT_EQ(breaking.ReadKey(), '\r');  // terminating
  EXPECT_EQ(breaking.ticks, 1);
}

TEST(ConsoleKeys, ScrollKeysMoveTheViewInsteadOfQueueing) {
  RecordingScreen screen(80, 100);
  screen.ScrollKeys = true;
  // The buffer is 640 by 1600 pixels. A vertical page is the whole cells that fit into 300 pixels,
  // 18 * 16 = 288. Horizontally the expected values fit a page of half the area: Ctrl with key 39
  // moves 160, and key 35 goes to 640 - 160.
  screen.View.AreaWidth = 320;
  screen.View.AreaHeight = 300;
  screen.FormResize();
  Press(screen, 40);
  EXPECT_EQ(screen.View.V, 16);
  Press(screen, 34);
  EXPECT_EQ(screen.View.V, 16 + 288);
  Press(screen, 36, ssCtrl);
  EXPECT_EQ(screen.View.V, 0);
  Press(screen, 39, ssCtrl);
  EXPECT_EQ(screen.View.H, 160);
  Press(screen, 37);
  EXPECT_EQ(screen.View.H, 152);
  Press(screen, 35);
  EXPECT_EQ(screen.View.H, 640 - 160);
  EXPECT_EQ(screen.KeyCount, 0);
  Press(screen, 46);  // not a scroll key: queued
  EXPECT_EQ(Queue(screen), std::string({0, 83}));
}

}  // namespace
