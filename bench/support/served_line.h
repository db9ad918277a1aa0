#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/paced_comfortsoft.h"
#include "bench/support/quendel_dos_on_line.h"
#include "tests/support/busmimic_process.h"
#include "tests/support/child_process.h"
#include "tests/support/comfortsoft_standin.h"
#include "tests/support/frameferry_relaying.h"
#include "tests/support/pty_pair.h"

// The programs that serve a line, each on a console of the benchmark's choice, with the reads
// that make it print: as fast as it answers them (to fill its console) or at the line's pace.
namespace served_line {

using Clock = std::chrono::steady_clock;

// An SLCAN host's USB adapter hands lines over in chunks about 16 ms apart.
inline constexpr std::chrono::milliseconds usb_chunk_gap{16};
// A read not answered within this counts as unanswered.
inline constexpr int answer_limit_ms = 1000;

inline double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace served_line

// A program serving its line on a console. A read gives its answer time in milliseconds from
// its last byte, or nothing when no right answer came within served_line::answer_limit_ms.
class ServedLine {
 public:
  virtual ~ServedLine() = default;
  virtual bool serving() const = 0;
  virtual ChildProcess& program() = 0;
  // One read handed over at once, as fast as the program answers: what fills the console.
  virtual bool quick_read() = 0;
  // One read at the line's pace.
  virtual std::optional<double> paced_read() = 0;
  // How many quick reads print more than the console and the program's queue hold.
  virtual int filling_reads() const = 0;

  // The quick reads that fill the console; how many were answered.
  int fill_console() {
    int answered = 0;
    for (int read = 0; read < filling_reads(); ++read) answered += quick_read();
    return answered;
  }
};

// quendel_dos on the built-in table: an echo of each byte, then the answer after the simulated
// device's 50 ms. A telegram with a wrong sum prints an "invalid" line and is refused at once.
class QuendelDosLine final : public ServedLine {
 public:
  explicit QuendelDosLine(ChildProcess::Console console) : bridge_(console) {}

  bool serving() const override { return bridge_.serving(); }
  ChildProcess& program() override { return bridge_.program(); }
  bool quick_read() override {
    return refused_at_once(bridge_.comfortsoft(), served_line::answer_limit_ms);
  }
  std::optional<double> paced_read() override {
    return paced_read_through_bridge(bridge_.line(), served_line::answer_limit_ms);
  }
  int filling_reads() const override { return 6000; }

 private:
  QuendelDosOnLine bridge_;
};

// busmimic COM7 trace: a read of AUSSENTEMP from ComfortSoft's id answered from the built-in
// table; each prints three lines (the frame received, its value, the answer).
class BusmimicLine final : public ServedLine {
 public:
  explicit BusmimicLine(ChildProcess::Console console)
      : program_(program_path("busmimic"), {"COM7", "trace"}, {{"COM7", line_.slave_path()}},
                 console),
        serving_(wait_until_busmimic_answers(line_)) {}
  bool serving() const override { return serving_; }
  ChildProcess& program() override { return program_; }
  bool quick_read() override { return exchange().has_value(); }
  std::optional<double> paced_read() override {
    const served_line::Clock::time_point next =
        served_line::Clock::now() + served_line::usb_chunk_gap;
    const std::optional<double> ms = exchange();
    std::this_thread::sleep_until(next);
    return ms;
  }
  int filling_reads() const override { return 1500; }

 private:
  static constexpr const char* request = "t68073100fa000c0000\r";

  std::optional<double> exchange() {
    const served_line::Clock::time_point sent = served_line::Clock::now();
    if (!line_.write(request)) return std::nullopt;
    const std::vector<std::uint8_t> came =
        line_.read_exactly(bus_answer_line.size(), served_line::answer_limit_ms);
    const double ms = served_line::ms_since(sent);
    if (std::string(came.begin(), came.end()) != bus_answer_line) return std::nullopt;
    return ms;
  }

  PtyPair line_;
  ChildProcess program_;
  bool serving_;
};

// frameferry COM3 COM4 trace: ComfortSoft's read goes onto the bus, where the adapter's
// stand-in acknowledges it and the heat pump's answer comes back at once; frameferry relays
// that to ComfortSoft. Each prints the frame sent and the frames received.
class FrameferryLine final : public ServedLine {
 public:
  explicit FrameferryLine(ChildProcess::Console console) : relay_(console, true) {}

  bool serving() const override { return relay_.relaying(); }
  ChildProcess& program() override { return relay_.program(); }
  bool quick_read() override {
    return relay_.comfortsoft().send(cs_read_telegram(0x180, 0x000c)) && answered();
  }
  std::optional<double> paced_read() override {
    const std::optional<served_line::Clock::time_point> sent =
        send_at_line_pace(relay_.comfortsoft_line(), cs_read_telegram(0x180, 0x000c));
    if (!sent || !answered()) return std::nullopt;
    return served_line::ms_since(*sent);
  }
  int filling_reads() const override { return 2000; }

 private:
  // The read's frame on the bus is acknowledged and answered. ComfortSoft gets both as bus
  // frames: first its own read, which the acknowledgement puts into the ring, then the answer.
  bool answered() {
    const std::string frame = relay_.adapter().read_line(served_line::answer_limit_ms);
    if (frame.empty() || frame[0] != 't') return false;
    relay_.adapter().reply("z\r" + bus_answer_line);
    for (int telegram = 0; telegram < 2; ++telegram) {
      if (relay_.comfortsoft().read_answer(served_line::answer_limit_ms) == relayed_bus_answer())
        return true;
    }
    return false;
  }

  FrameferryRelaying relay_;
};
