// Bytes from the optical interface's line through the telegram driver. The input is a script:
// a head byte per step chooses the leading-0x0D check, how many bytes arrive, whether a pause
// or a line error comes first; the driver must hand out only whole telegrams with a right sum
// (beginning with 0x0D under the check), and never hold 12 characters or more in its line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>

#include "comm/kcan_cs.h"
#include "protocol/cs_telegram.h"

namespace {

// A serial device that hands out what the script queued and takes every write.
class StreamDevice final : public SerialDevice {
 public:
  std::deque<std::uint8_t> input;
  std::uint32_t pending_errors = 0;

  WaitClock& wait_clock() const override { return system_wait_clock(); }
  int open(const char*) override {
    open_ = true;
    return 0;
  }
  int close() override {
    open_ = false;
    return 0;
  }
  bool is_open() const override { return open_; }
  int configure(const SerialSettings&) override { return 0; }
  int set_dtr(bool) override { return 0; }
  int set_rts(bool) override { return 0; }
  int queued_input(int& count) override {
    count = static_cast<int>(input.size());
    return 0;
  }
  int read(std::uint8_t* buffer, int max, int& count) override {
    count = 0;
    while (count < max && !input.empty()) {
      buffer[count++] = input.front();
      input.pop_front();
    }
    return 0;
  }
  int write(const std::uint8_t*, int count, int& written) override {
    written = count;
    return 0;
  }
  int line_errors(std::uint32_t& bits) override {
    bits = pending_errors;
    pending_errors = 0;
    return 0;
  }
  int modem_status(std::uint32_t& bits) override {
    bits = 0;
    return 0;
  }
  int set_break(bool) override { return 0; }

 private:
  bool open_ = false;
};

// A time the script moves; waits return at once and pass none of it. They count only toward
// the deadlines that pauses keep, so that a pause ends.
class ScriptClock final : public WaitClock {
 public:
  std::int64_t now_ms = 0;
  std::int64_t WallMs() override { return now_ms; }
  std::uint32_t TickMs() override { return static_cast<std::uint32_t>(now_ms); }
  std::int64_t MonotonicMs() override { return now_ms + waited_ms_; }
  int Wait(std::span<const int>, std::span<const int>, int timeout_ms) override {
    if (timeout_ms > 0) waited_ms_ += timeout_ms;
    return 0;
  }

 private:
  std::int64_t waited_ms_ = 0;
};

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto owned = std::make_unique<StreamDevice>();
  StreamDevice* device = owned.get();
  ScriptClock clock;
  KCanCS driver(std::move(owned));
  driver.SetClock(clock);
  if (!driver.Init("COM1")) return 0;
  driver.CheckLeadingCR = size > 0 && (data[0] & 1) != 0;

  std::size_t pos = 1;
  while (pos < size) {
    const std::uint8_t head = data[pos++];
    const std::size_t count = head & 0x1F;
    if (head & 0x20) clock.now_ms += 51;
    if (head & 0x40) device->pending_errors = CE_FRAME;
    for (std::size_t i = 0; i < count && pos < size; ++i) device->input.push_back(data[pos++]);
    if (head & 0x80) {
      std::uint8_t telegram[cs_telegram_size];
      for (int call = 0; call < 4; ++call) {
        if (driver.ReceiveTelegram(telegram)) {
          check(cs_checksum_ok(telegram));
          check(!driver.CheckLeadingCR || telegram[0] == 0x0D);
        }
        check(driver.LineLength() < cs_telegram_size);
      }
    } else {
      KCanFrame frame;
      if (driver.Receive(frame)) check(frame.len == 0 || frame.len == 7);
      check(driver.LineLength() < cs_telegram_size);
      driver.SendTelegram(reinterpret_cast<const std::uint8_t*>("ABCDEFGHIJKL"));
      check(driver.LineLength() == 0);
    }
  }
  return 0;
}
