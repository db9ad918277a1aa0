// The console screen's key queue, the translation of navigation and function keys, and the
// blocking reads.
#include "units/console_screen.h"

namespace {

// Counted in bytes: an extended key takes two places, a plain character one.
constexpr std::int32_t key_queue_size = 64;

struct ExtendedKey {
  std::uint16_t key;
  std::uint8_t code, ctrl_code, alt_code;  // 0: the plain code also with that modifier
};

// Virtual-key code to the code queued after $00.
constexpr ExtendedKey extended_keys[] = {
    {33, 73, 118, 0},  {34, 81, 132, 0},  {35, 79, 0, 0},  {36, 71, 0, 0},  {37, 75, 0, 0},
    {38, 72, 0, 0},    {39, 77, 0, 0},    {40, 80, 0, 0},  {45, 82, 0, 0},  {46, 83, 0, 0},
    {112, 59, 0, 129}, {113, 60, 0, 130}, {114, 61, 0, 0}, {115, 62, 0, 0}, {116, 63, 0, 0},
    {117, 64, 0, 0},   {118, 65, 0, 0},   {119, 66, 0, 0}, {120, 67, 0, 0}, {121, 68, 0, 0},
    {122, 69, 0, 0},   {123, 70, 0, 0},
};

// 0 when the key queues nothing.
std::uint8_t ExtendedCode(std::uint16_t key, TShiftSet shift) {
  // A letter queues an extended code only with Alt: Alt+A gives 65 + 128 = 193. Without Alt it
  // comes as a character through FormKeyPress.
  if (key >= 'A' && key <= 'Z') return (shift & ssAlt) ? key + 128 : 0;
  for (const ExtendedKey& entry : extended_keys) {
    if (entry.key != key) continue;
    // Ctrl is tried before Alt. Ctrl+PgUp gives 118 instead of 73, while Ctrl+F1 has no code of
    // its own and ends at the plain 59.
    if ((shift & ssCtrl) && entry.ctrl_code) return entry.ctrl_code;
    if ((shift & ssAlt) && entry.alt_code) return entry.alt_code;
    return entry.code;
  }
  return 0;
}

// The direction and code handed to WindowScroll, without and with Ctrl: Left (37) scrolls
// horizontally with code 38, or with 33 while Ctrl is down.
struct ScrollKey {
  std::uint16_t key;
  bool horizontal;
  std::int32_t code;
  bool ctrl_horizontal;
  std::int32_t ctrl_code;
};

constexpr ScrollKey scroll_keys[] = {
    {33, false, 33, false, 33}, {34, false, 34, false, 34}, {35, true, 35, false, 35},
    {36, true, 36, false, 36},  {37, true, 38, true, 33},   {39, true, 40, true, 34},
    {38, false, 38, false, 38}, {40, false, 40, false, 40},
};

}  // namespace

// A character that finds the queue full is dropped.
void ConsoleScreen::FormKeyPress(char Key) {
  if (KeyCount < key_queue_size) KeyBuffer[KeyCount++] = static_cast<std::uint8_t>(Key);
}

void ConsoleScreen::QueueExtendedKey(std::uint8_t code) {
  if (KeyCount >= key_queue_size - 1) return;  // never split: both entries or none
  KeyBuffer[KeyCount++] = 0;
  KeyBuffer[KeyCount++] = code;
}

// Tests in a fixed order: Ctrl+C, Escape, scrolling, then the queue. Only Ctrl+C sets Key to 0,
// which tells the caller that no character may follow.
void ConsoleScreen::FormKeyDown(std::uint16_t& Key, TShiftSet Shift) {
  if (Key == 'C' && (Shift & ssCtrl)) {
    Key = 0;
    if (CheckBreak) {
      Terminate();
    } else {
      CopyTextToClipboard();
    }
    return;
  }
  // Escape is not consumed here, so its character can still be queued afterwards.
  if (CheckBreak && Key == 0x1B) Terminate();
  if (ScrollKeys) {
    // While ScrollKeys is on, these keys move the view and queue no extended code.
    for (const ScrollKey& entry : scroll_keys) {
      if (entry.key != Key) continue;
      bool ctrl = Shift & ssCtrl;
      WindowScroll(ctrl ? entry.ctrl_horizontal : entry.horizontal,
                   ctrl ? entry.ctrl_code : entry.code);
      return;
    }
  }
  if (Key == 9) {
    FormKeyPress('\t');
  } else if (std::uint8_t code = ExtendedCode(Key, Shift)) {
    QueueExtendedKey(code);
  }
}

bool ConsoleScreen::KeyPressed() {
  // Waiting key events are handled first, as they are what fills the queue.
  ProcessMessages();
  if (!FormVisible() && UseHalt) Terminate();
  return KeyCount > 0;
}

// Takes the oldest byte. The cursor is shown only if nothing is waiting yet, and the wait ends
// with a key or with termination.
char ConsoleScreen::ReadKey() {
  TrackCursor();
  if (!KeyPressed()) {
    ShowCursor();
    do {
      WaitTick();
    } while (!KeyPressed() && !Terminated());
    HideCursor();
  }
  // The queue is still empty only after termination; the carriage return then lets a line read
  // finish.
  if (KeyCount == 0) return '\r';
  char key = static_cast<char>(KeyBuffer[0]);
  --KeyCount;
  for (std::int32_t i = 0; i < KeyCount; ++i) KeyBuffer[i] = KeyBuffer[i + 1];
  return key;
}

// Reads and echoes one line until Enter, termination or, with CheckEOF, Ctrl+Z. The ending byte is
// stored too, and a carriage return gets a line feed after it. Count must be at least 2 to hold
// that ending; with Count 10, eight characters fit before it.
std::uint16_t ConsoleScreen::ReadBuf(std::uint8_t* Buf, std::uint16_t Count) {
  std::uint16_t stored = 0;
  std::uint8_t ch = 0;
  do {
    ch = static_cast<std::uint8_t>(ReadKey());
    if (ch == 0x08) {
      // Backspace on an empty line does nothing, so it cannot erase what stood before the input.
      if (stored > 0) {
        --stored;
        WriteChar(0x08);
      }
    } else if (ch >= 0x20 && stored + 2 < Count) {
      Buf[stored++] = ch;
      WriteChar(ch);
    }
  } while (ch != '\r' && !(ch == 0x1A && CheckEOF) && !Terminated());
  Buf[stored++] = ch;
  if (ch == '\r') {
    Buf[stored++] = '\n';
    WriteChar('\r');
    WriteChar('\n');
  }
  TrackCursor();
  return stored;
}
