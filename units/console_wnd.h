#pragma once

#include <QFont>
#include <cstdint>
#include <vector>

#include "toolkit/forms.h"
#include "units/console_screen.h"

class ConsoleArea;
class QPainter;
class QRect;

// Tray callback messages of the serial-port monitors' icons.
constexpr unsigned WM_CONSMSG = 0x806E;
constexpr unsigned WM_MONMSG = 0x8064;

// The console window: a top-level form whose scroll area shows the screen model's cells,
// each run of equal colours as one fill and one text, with the block cursor, scroll bars,
// wheel, Ctrl+C copying, keys translated into the key queue, and the two tray messages of
// the serial-port monitors. Created hidden, maximised once shown, 80 x 25 cells.
class TConsoleWnd : public TForm, public ConsoleScreen {
 public:
  explicit TConsoleWnd(TComponent* AOwner);
  ~TConsoleWnd() override;

  void Dispatch(TMessage& Message) override;
  void WM_ConsMsg(TMessage& Message);
  void WM_MonMsg(TMessage& Message);

  // Draws the cells under the rectangle of the drawing area (a paint request).
  void WindowPaint(QPainter& painter, const QRect& update);
  // The drawing area: the scroll area's viewport.
  QWidget* DrawingArea() const;
  const QFont& CellFont() const { return font_; }

 protected:
  bool FormVisible() const override;
  bool FormShowing() const override;
  void TextOutput(std::int32_t X, std::int32_t Y, std::int32_t Count) override;
  void RedrawCells(std::int32_t a, std::int32_t c, std::int32_t b, std::int32_t d) override;
  void ScrollCellsUp(std::int32_t a, std::int32_t c, std::int32_t b, std::int32_t d) override;
  void Relayout() override;
  void ApplySizeConstraints() override;
  void ViewScrolled() override;
  void UpdateWindow() override;
  void Beep() override;
  void ProcessMessages() override;
  void Terminate() override;
  bool Terminated() const override;
  void WaitTick() override;
  void PutOnClipboard(const std::string& text) override;

 private:
  friend class ConsoleArea;
  void DrawRow(QPainter& painter, std::int32_t X, std::int32_t Y, std::int32_t Count);
  void SetNewColor(QPainter& painter, TColor Fore, TColor Back);
  QRect CellRect(std::int32_t a, std::int32_t c, std::int32_t b, std::int32_t d) const;
  void MeasureCells();

  ConsoleArea* area_;
  QFont font_;
  std::int32_t ascent_ = 0;
  std::vector<CellRun> runs_;
};
