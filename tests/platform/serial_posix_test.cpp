#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/serial_device.h"
#include "platform/serial_port_core.h"
#include "platform/serial_termios2_linux.h"
#include "platform/wait_clock.h"
#include "tests/support/eventually.h"
#include "tests/support/pty_pair.h"
#include "tests/support/test_clock.h"

namespace {

class SerialPosixTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    ASSERT_EQ(device->open(pty.slave_path().c_str()), 0);
  }

  PtyPair pty;
  std::unique_ptr<SerialDevice> device = make_serial_device();
};

TEST(SerialPosixOpen, MissingDeviceFailsWithErrno) {
  auto device = make_serial_device();
  EXPECT_EQ(device->open("/dev/quendel-no-such-port"), ENOENT);
  EXPECT_FALSE(device->is_open());
  int count = -1;
  EXPECT_EQ(device->queued_input(count), EBADF);
}

TEST(SerialPosixOpen, FileThatIsNoTtyOpensButCannotBeConfigured) {
  char path[] = "/tmp/quendel-serial-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  auto device = make_serial_device();
  EXPECT_EQ(device->open(path), 0);
  EXPECT_EQ(device->configure(SerialSettings{}), ENOTTY);
  EXPECT_EQ(device->close(), 0);
  EXPECT_FALSE(device->is_open());
  std::remove(path);
}

TEST_F(SerialPosixTest, OpenIsExclusive) {
  int other = ::open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (other < 0) {
    EXPECT_EQ(errno, EBUSY);  // refused outright (without privileges)
    return;
  }
  int exclusive = 0;
  EXPECT_EQ(ioctl(other, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 1);
  ::close(other);
}

// Closing gives the claim up: the line may be opened again while another holder keeps it.
TEST_F(SerialPosixTest, CloseEndsTheExclusiveClaim) {
  ASSERT_EQ(device->close(), 0);
  int other = ::open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(other, 0) << errno;
  int exclusive = -1;
  EXPECT_EQ(ioctl(other, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
  ::close(other);
  EXPECT_EQ(device->open(pty.slave_path().c_str()), 0);
}

// A pseudo-terminal keeps the speed, stop bits, flow control and the parity kind, though it
// forces 8 data bits and drops PARENB; the flags themselves are checked without a device.
TEST_F(SerialPosixTest, SettingsReachTheLine) {
  ASSERT_EQ(device->configure({2400, 8, 0, 0, 0, false, false}), 0);
  termios line = pty.slave_settings();
  EXPECT_EQ(cfgetospeed(&line), B2400);
  EXPECT_EQ(cfgetispeed(&line), B2400);
  EXPECT_EQ(line.c_cflag & (CSTOPB | CRTSCTS | PARODD | CMSPAR), 0u);
  EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(line.c_oflag & OPOST, 0u);

  ASSERT_EQ(device->configure({115200, 8, 3, 2, 1, true, true}), 0);
  line = pty.slave_settings();
  EXPECT_EQ(cfgetospeed(&line), B115200);
  EXPECT_EQ(line.c_cflag & (CSTOPB | CRTSCTS | PARODD | CMSPAR),
            tcflag_t{CSTOPB | CRTSCTS | PARODD | CMSPAR});
}

// A pseudo-terminal drops the parity flag; writing the same even-parity line again (as every
// DTR or RTS change does) still succeeds.
TEST_F(SerialPosixTest, ParityLineSetAgainOnAPseudoTerminal) {
  SerialSettings even{2400, 8, 2, 2, 0, true, false};
  ASSERT_EQ(device->configure(even), 0);
  even.dtr = 1;
  EXPECT_EQ(device->configure(even), 0);
  EXPECT_EQ(device->configure(even), 0);
  termios line = pty.slave_settings();
  EXPECT_EQ(cfgetospeed(&line), B2400);
  EXPECT_EQ(line.c_cflag & CSTOPB, tcflag_t{CSTOPB});
}

// Both directions take each rate, also a standard one after a rate without a B-constant.
TEST_F(SerialPosixTest, AnyBaudRateThroughTermios2) {
  for (int rate : {250000, 31250, 115200, 2400}) {
    SerialSettings settings;
    settings.baudrate = rate;
    ASSERT_EQ(device->configure(settings), 0) << rate;
    int input_rate = 0;
    int output_rate = 0;
    ASSERT_EQ(get_baud_rates(pty.master_fd(), input_rate, output_rate), 0);
    EXPECT_EQ(output_rate, rate);
    EXPECT_EQ(input_rate, rate);
  }
}

TEST_F(SerialPosixTest, SettingsWithoutMeaningAreRefused) {
  std::vector<SerialSettings> refused = {
      {0, 8, 0, 0, 0, false, false},    {-9600, 8, 0, 0, 0, false, false},
      {9600, 4, 0, 0, 0, false, false}, {9600, 9, 0, 0, 0, false, false},
      {9600, 8, 5, 0, 0, false, false}, {9600, 8, -1, 0, 0, false, false},
      {9600, 8, 0, 3, 0, false, false}, {9600, 8, 0, -1, 0, false, false}};
  for (const SerialSettings& settings : refused) {
    EXPECT_EQ(device->configure(settings), EINVAL)
        << settings.baudrate << " " << settings.data_bits << " " << settings.parity << " "
        << settings.stop_bits;
  }
}

TEST_F(SerialPosixTest, PseudoTerminalHasNoModemLinesOrErrorCounters) {
  ASSERT_EQ(device->configure(SerialSettings{}), 0);
  std::uint32_t bits = 0xFFFF;
  EXPECT_EQ(device->modem_status(bits), 0);
  EXPECT_EQ(bits, 0u);
  bits = 0xFFFF;
  EXPECT_EQ(device->line_errors(bits), 0);
  EXPECT_EQ(bits, 0u);
  EXPECT_EQ(device->set_dtr(true), 0);
  EXPECT_EQ(device->set_rts(false), 0);
  EXPECT_EQ(device->set_break(true), 0);
  EXPECT_EQ(device->set_break(false), 0);
}

// Lines that do not exist cannot change: a pseudo-terminal's watch starts no thread and gives
// nothing to wait on.
TEST_F(SerialPosixTest, PseudoTerminalsModemLinesNeverChange) {
  ASSERT_EQ(device->configure(SerialSettings{}), 0);
  EXPECT_EQ(device->modem_changes(), ModemChanges::polled) << "not watched yet";
  EXPECT_EQ(device->watch_modem_changes(), 0);
  EXPECT_EQ(device->modem_changes(), ModemChanges::never);
  EXPECT_EQ(device->modem_change_fd(), -1);
  ASSERT_EQ(device->close(), 0);
  EXPECT_EQ(device->watch_modem_changes(), EBADF);
}

// Output room: the device's descriptor is writable until the unread peer's buffers are full.
TEST_F(SerialPosixTest, OutputFdIsWritableOnlyWhileThePeerHasRoom) {
  ASSERT_EQ(device->configure(SerialSettings{}), 0);
  const int fd = device->output_fd();
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(system_wait_clock().Writable(fd));
  std::vector<std::uint8_t> bytes(1 << 20, 0x55);
  int written = 0;
  EXPECT_EQ(device->write(bytes.data(), static_cast<int>(bytes.size()), written), ETIME);
  EXPECT_FALSE(system_wait_clock().Writable(fd)) << "nobody reads the master";
  // The master is read; the line passes the bytes behind on at the kernel's pace.
  EXPECT_TRUE(eventually(
      [&] {
        pty.read_until_quiet(1, 100);
        return system_wait_clock().Writable(fd);
      },
      std::chrono::seconds(60)));
  EXPECT_TRUE(system_wait_clock().Writable(-1))
      << "a device without descriptor always takes its bytes";
}

TEST_F(SerialPosixTest, ReadTakesWhatIsQueuedAndNeverWaits) {
  ASSERT_EQ(device->configure(SerialSettings{}), 0);
  std::uint8_t buffer[16];
  int count = -1;
  EXPECT_EQ(device->read(buffer, sizeof buffer, count), 0);
  EXPECT_EQ(count, 0);

  ASSERT_TRUE(pty.write(std::string_view("\x00\x0d\x0a\xff\x11\x13", 6)));
  ASSERT_TRUE(pty.wait_slave_queued(6, 2000));
  std::uint32_t errors = 0xFFFF;
  EXPECT_EQ(device->line_errors(errors), 0);  // takes the input in
  EXPECT_EQ(errors, 0u);
  EXPECT_EQ(device->queued_input(count), 0);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(device->read(buffer, 4, count), 0);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(device->read(buffer + 4, sizeof buffer - 4, count), 0);
  ASSERT_EQ(count, 2);
  // Bytes come through untranslated: no CR/LF mapping, no XON/XOFF taken out.
  EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 6),
            (std::vector<std::uint8_t>{0x00, 0x0d, 0x0a, 0xff, 0x11, 0x13}));
}

// Line errors are marked in the input (a pseudo-terminal marks none, but keeps the flags), and
// the driver passes frame errors on whatever the parity.
TEST_F(SerialPosixTest, LineErrorsAreMarkedInTheInput) {
  for (int parity : {0, 2}) {
    ASSERT_EQ(device->configure({2400, 8, parity, 0, 0, false, false}), 0);
    const tcflag_t input = pty.slave_settings().c_iflag;
    EXPECT_EQ(input & (PARMRK | INPCK), tcflag_t{PARMRK | INPCK}) << parity;
    EXPECT_EQ(input & (IGNBRK | BRKINT | IGNPAR | ISTRIP), 0u) << parity;
  }
}

// Bytes the line marks with (0xFF doubled by the driver), and data that looks like a mark,
// come out as they were sent.
TEST_F(SerialPosixTest, EveryByteValuePassesUnchanged) {
  ASSERT_EQ(device->configure(SerialSettings{}), 0);
  std::vector<std::uint8_t> sent = {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x55, 0xFF};
  for (int value = 0; value < 256; ++value) sent.push_back(static_cast<std::uint8_t>(value));
  sent.push_back(0xFF);
  const auto doubled = static_cast<std::size_t>(std::count(sent.begin(), sent.end(), 0xFF));
  ASSERT_TRUE(pty.write(sent));
  ASSERT_TRUE(pty.wait_slave_queued(sent.size() + doubled, 2000));

  std::vector<std::uint8_t> came;
  for (int refill = 0; refill < 100 && came.size() < sent.size(); ++refill) {
    std::uint32_t errors = 0;
    ASSERT_EQ(device->line_errors(errors), 0);
    EXPECT_EQ(errors, 0u);
    int waiting = 0;
    ASSERT_EQ(device->queued_input(waiting), 0);
    std::uint8_t buffer[100];
    int count = 0;
    ASSERT_EQ(device->read(buffer, sizeof buffer, count), 0);
    EXPECT_EQ(count, std::min(waiting, 100));
    came.insert(came.end(), buffer, buffer + count);
  }
  EXPECT_EQ(came, sent);
  EXPECT_FALSE(system_wait_clock().Readable(device->input_fd())) << "everything was taken";
}

TEST_F(SerialPosixTest, InputFdTurnsReadableWhenBytesCome) {
  ASSERT_EQ(device->configure(SerialSettings{}), 0);
  const int fd = device->input_fd();
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(system_wait_clock().Readable(fd));
  ASSERT_TRUE(pty.write(std::string_view("x", 1)));
  EXPECT_EQ(system_wait_clock().Wait({&fd, 1}, {}, 2000), 1);
  ASSERT_EQ(device->close(), 0);
  EXPECT_EQ(device->input_fd(), -1) << "a closed device has nothing to wait on";
}

TEST_F(SerialPosixTest, WriteReachesThePeerUntranslated) {
  ASSERT_EQ(device->configure(SerialSettings{}), 0);
  const std::uint8_t bytes[] = {0x0a, 0x0d, 0x00, 0xff};
  int written = 0;
  EXPECT_EQ(device->write(bytes, 4, written), 0);
  EXPECT_EQ(written, 4);
  EXPECT_EQ(pty.read_at_least(4, 60000), std::vector<std::uint8_t>(bytes, bytes + 4));
}

TEST_F(SerialPosixTest, WriteNotTakenWithinTheWaitReportsWhatWasWritten) {
  ASSERT_EQ(device->configure(SerialSettings{}), 0);
  // Nobody reads the master, so the pseudo-terminal's buffers fill up.
  std::vector<std::uint8_t> bytes(1 << 20, 0x55);
  int written = 0;
  EXPECT_EQ(device->write(bytes.data(), static_cast<int>(bytes.size()), written), ETIME);
  EXPECT_GT(written, 0);
  EXPECT_LT(written, static_cast<int>(bytes.size()));
  EXPECT_EQ(pty.read_at_least(static_cast<std::size_t>(written), 60000).size(),
            static_cast<std::size_t>(written));
}

// The peer of a line that drains at a USB adapter's pace: every 16 ms of the clock's time it
// takes what the adapter sends in that time at 115200 baud (184 bytes); or one that never reads.
// Between two chunks a real line moves the bytes behind them up, which the pseudo-terminal does
// on a kernel thread of its own: the peer waits for that (in real time, boundedly), so that the
// room a chunk makes is there before the clock moves on.
class LinePeer {
 public:
  static constexpr int chunk_every_ms = 16;
  static constexpr int chunk_bytes = 184;

  LinePeer(PtyPair& pty, TestClock& clock, bool drains) : pty_(pty), clock_(clock) {
    if (!drains) return;
    clock.SetScript({[this] { return static_cast<int>(next_chunk_ms_ - clock_.MonotonicMs()); },
                     [this] { TakeChunksDue(); }});
  }

  // What the peer took while the write ran.
  std::size_t Taken() const { return taken_; }
  // What reached the peer in all: what it took, and what the line still held for it, read
  // until the peer has `expected` bytes or a minute passed, and what more came.
  std::size_t Received(std::size_t expected) {
    const std::size_t rest = expected > taken_ ? expected - taken_ : 0;
    return taken_ + pty_.read_at_least(rest, 60000).size();
  }

 private:
  void TakeChunksDue() {
    for (; next_chunk_ms_ <= clock_.MonotonicMs(); next_chunk_ms_ += chunk_every_ms) TakeChunk();
  }

  void TakeChunk() {
    AwaitWaiting(chunk_bytes);
    const int before = Waiting();
    std::uint8_t chunk[chunk_bytes];
    const ssize_t got = ::read(pty_.master_fd(), chunk, sizeof chunk);
    if (got <= 0) return;
    taken_ += static_cast<std::size_t>(got);
    AwaitWaiting(before);
  }

  // The bytes the line has brought up for the peer to read.
  int Waiting() const {
    int count = 0;
    return ioctl(pty_.master_fd(), FIONREAD, &count) == 0 ? count : 0;
  }

  // Until `count` bytes wait for the peer; a line that holds fewer ends the wait at its bound.
  void AwaitWaiting(int count) const {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (Waiting() < count && std::chrono::steady_clock::now() < bound) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }

  PtyPair& pty_;
  TestClock& clock_;
  std::int64_t next_chunk_ms_ = chunk_every_ms;
  std::size_t taken_ = 0;
};

// A write waits one second in all for the line to take its bytes, counted from its start: a
// line that takes part of them now and then does not give it a new second each time. The
// clock's time moves only while the write waits for room.
TEST(SerialPosixWriteLimit, AWriteWaitsOneSecondInAllForRoom) {
  struct Case {
    const char* what;
    bool drains;
  };
  const Case cases[] = {
      {"a line nobody reads", false},
      {"a line that drains at a USB adapter's pace", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    TestClock clock;
    auto device = make_serial_device_on(clock);
    ASSERT_EQ(device->open(pty.slave_path().c_str()), 0);
    SerialSettings settings;
    settings.baudrate = 115200;
    ASSERT_EQ(device->configure(settings), 0);
    LinePeer peer(pty, clock, c.drains);

    // More than the line holds and the peer takes in a second.
    const std::vector<std::uint8_t> bytes(256 * 1024, 0x55);
    int written = 0;
    EXPECT_EQ(device->write(bytes.data(), static_cast<int>(bytes.size()), written), ETIME);
    EXPECT_EQ(clock.MonotonicMs(), 1000);
    EXPECT_GT(written, 0);
    EXPECT_LT(written, static_cast<int>(bytes.size()));
    if (c.drains) {
      const std::vector<TestClock::WaitRecord> waits = clock.Waits();
      EXPECT_TRUE(std::any_of(waits.begin(), waits.end(), [](const TestClock::WaitRecord& wait) {
        return wait.waited_ms < wait.timeout_ms;
      })) << "the line took more of the write while it waited";
      EXPECT_GT(peer.Taken(), 0u);
    }
    clock.SetScript({});
    EXPECT_EQ(peer.Received(static_cast<std::size_t>(written)), static_cast<std::size_t>(written))
        << "what the write reports reached the peer";
  }
}

// The port's pauses (a break held) go by the clock its device was made with, as its waits for
// room do: on a test clock, a held break passes that clock's time and none of the system's.
TEST(SerialPosixClock, ABreakHeldByThePortLastsOnTheDevicesClock) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  TestClock clock;
  SerialPortCore core(
      make_serial_device_on(clock), [](std::uint32_t) {}, [](int, bool) {});
  ASSERT_TRUE(core.Open(pty.slave_path().c_str()));
  core.HoldBreak(250);
  EXPECT_EQ(clock.MonotonicMs(), 250);
  EXPECT_EQ(clock.Timeouts(), std::vector<int>{250});
}

}  // namespace
