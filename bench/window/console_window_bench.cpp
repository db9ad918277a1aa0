// The console window's output and painting: bytes per second into a hidden and a shown
// monitor-sized window, the cost of a line feed on the bottom row by screen size, and one
// full repaint.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>

#include "units/console_wnd.h"

namespace {

// A monitor's line: 26 sent bytes as " XX", then CR LF.
std::string MonitorLine() {
  std::string line;
  for (int i = 0; i < 26; ++i) line += " 0D";
  return line + "\r\n";
}

std::unique_ptr<TConsoleWnd> Console(bool shown) {
  auto window = std::make_unique<TConsoleWnd>(nullptr);
  window->NewScreenSize(88, 40);
  window->UseHalt = false;
  if (shown) {
    window->SetWindowState(wsNormal);
    window->Show();
    window->resize(window->maximumSize());
    QApplication::processEvents();
  }
  return window;
}

// Each iteration writes one line and, on a shown window, lets it paint.
void BM_WriteBuf(benchmark::State& state) {
  const bool shown = state.range(0) != 0;
  auto window = Console(shown);
  const std::string line = MonitorLine();
  for (auto _ : state) {
    window->write(line);
    if (shown) QApplication::processEvents();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * line.size());
  state.SetLabel(shown ? "shown 88 x 40" : "hidden 88 x 40");
}
BENCHMARK(BM_WriteBuf)->Arg(0)->Arg(1);

// The screen model alone: a line feed on the bottom row of a whole-screen text window.
void BM_LineFeedOnBottomRow(benchmark::State& state) {
  ConsoleScreen screen;
  screen.NewScreenSize(static_cast<std::int32_t>(state.range(0)),
                       static_cast<std::int32_t>(state.range(1)));
  screen.GotoXY(1, screen.ScreenSize.Y);
  for (auto _ : state) screen.WriteChar('\n');
  state.SetLabel(std::to_string(state.range(0)) + " x " + std::to_string(state.range(1)));
}
BENCHMARK(BM_LineFeedOnBottomRow)->Args({88, 40})->Args({120, 2000});

// One paint of every cell of a shown 88 x 40 window whose rows change colour every 8 cells.
void BM_FullRepaint(benchmark::State& state) {
  auto window = Console(true);
  for (int row = 0; row < 40; ++row) {
    for (int block = 0; block < 11; ++block) {
      window->TextColor(0x102030u * (block + 1) + row);
      window->write("Monitor ");
    }
  }
  QWidget* area = window->DrawingArea();
  for (auto _ : state) area->repaint();
  state.SetLabel(std::to_string(area->width()) + " x " + std::to_string(area->height()) +
                 " pixels");
}
BENCHMARK(BM_FullRepaint);

}  // namespace
