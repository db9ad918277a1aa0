/*
 * Runs both ends of a pseudo-terminal inside one process: the constructor opens a non-blocking
 * master and a raw slave, and bytes are written and read through the master. The write and read
 * loops try the system call first and poll only when nothing moved, against one deadline taken on
 * entry, so partial progress does not extend the time allowed. The slave descriptor serves to keep
 * the line open, to count queued input and to change settings.
 */
#include "tests/support/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because a negative timeout would make poll wait for ever. Part of a millisecond
// is cut off, so 0.4 ms left counts as 0.
int ms_left(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits until the master can be read (or written); false when the time ran out.
bool wait_for(int fd, short events, int timeout_ms) {
  // poll also reports hang-ups and errors that were not asked for, so true means the next call
  // will not wait, not that it will succeed.
  pollfd master{fd, events, 0};
  for (;;) {
    int ready = poll(&master, 1, timeout_ms);
    if (ready >= 0) return ready > 0;
    if (errno != EINTR) return false;
  }
}

}  // namespace

PtyPair::PtyPair() {
  // Without O_NOCTTY the terminal could become the test process's controlling terminal; without
  // O_NONBLOCK a read or write could outlast its deadline.
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0) return;
  char name[64];
  // The slave cannot be opened until it is unlocked, so this comes before the open below.
  if (grantpt(master_) != 0 || unlockpt(master_) != 0 ||
      ptsname_r(master_, name, sizeof name) != 0) {
    ::close(master_);
    master_ = -1;
    return;
  }
  slave_path_ = name;
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave_ < 0) return;
  termios settings;
  if (tcgetattr(slave_, &settings) == 0) {
    // Raw mode turns off echo, line buffering and newline translation. With echo on, the master
    // would read back its own bytes as if the far end had sent them.
    cfmakeraw(&settings);
    tcsetattr(slave_, TCSANOW, &settings);
  }
}

PtyPair::~PtyPair() {
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

void PtyPair::hang_up() {
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
  // The destructor and a second hang_up skip negative descriptors, so nothing is closed twice.
  slave_ = master_ = -1;
}

std::string PtyPair::slave_name() const {
  const std::string prefix = "/dev/";
  return slave_path_.rfind(prefix, 0) == 0 ? slave_path_.substr(prefix.size()) : slave_path_;
}

bool PtyPair::write_bytes(const std::uint8_t* bytes, std::size_t count, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::size_t done = 0;
  while (done < count) {
    ssize_t put = ::write(master_, bytes + done, count - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
      continue;
    }
    if (put < 0 && errno != EAGAIN && errno != EINTR) return false;
    if (!wait_for(master_, POLLOUT, ms_left(deadline))) return false;
  }
  return true;
}

bool PtyPair::write(std::string_view bytes, int timeout_ms) {
  return write_bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), timeout_ms);
}

bool PtyPair::write(const std::vector<std::uint8_t>& bytes, int timeout_ms) {
  return write_bytes(bytes.data(), bytes.size(), timeout_ms);
}

std::vector<std::uint8_t> PtyPair::read_exactly(std::size_t count, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::vector<std::uint8_t> got;
  std::uint8_t chunk[4096];
  while (got.size() < count) {
    // Asks for no more than is missing, so later bytes stay queued for the next read. For 5000
    // bytes the requests are at most 4096, then 904.
    std::size_t want = std::min(sizeof chunk, count - got.size());
    ssize_t n = ::read(master_, chunk, want);
    if (n > 0) {
      got.insert(got.end(), chunk, chunk + n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    if (!wait_for(master_, POLLIN, ms_left(deadline))) break;
  }
  return got;
}

std::vector<std::uint8_t> PtyPair::read_until_quiet(int quiet_ms, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::vector<std::uint8_t> got;
  std::uint8_t chunk[4096];
  for (;;) {
    ssize_t n = ::read(master_, chunk, sizeof chunk);
    if (n > 0) {
      got.insert(got.end(), chunk, chunk + n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    // The quiet span starts afresh after each read, but the deadline caps it: with quiet_ms 50 and
    // 20 ms left, it waits 20.
    int wait_ms = std::min(quiet_ms, ms_left(deadline));
    if (wait_ms <= 0 || !wait_for(master_, POLLIN, wait_ms)) break;
  }
  return got;
}

std::vector<std::uint8_t> PtyPair::read_at_least(std::size_t count, int timeout_ms, int quiet_ms) {
  std::vector<std::uint8_t> got = read_exactly(count, timeout_ms);
  const std::vector<std::uint8_t> more = read_until_quiet(quiet_ms);
  got.insert(got.end(), more.begin(), more.end());
  return got;
}

bool PtyPair::wait_slave_queued(std::size_t count, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int queued = 0;
    // FIONREAD counts without consuming, and the input queue belongs to the terminal, so this
    // descriptor sees what another one on the same slave would read.
    if (ioctl(slave_, FIONREAD, &queued) != 0) return false;
    if (static_cast<std::size_t>(queued) >= count) return true;
    if (ms_left(deadline) == 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool PtyPair::mark_break_in_input(int timeout_ms) {
  const termios settings = slave_settings();
  termios unmarked = settings;
  // With PARMRK on, a received FF is doubled, and the mark would arrive as FF FF 00 00.
  unmarked.c_iflag &= ~static_cast<tcflag_t>(PARMRK);
  if (tcsetattr(slave_, TCSANOW, &unmarked) != 0) return false;
  int queued = 0;
  ioctl(slave_, FIONREAD, &queued);
  // The length is given because the text holds zero bytes. Input already queued is added to the
  // target: with 5 bytes waiting, it waits for 8. Marking is applied on arrival, so the settings
  // may only come back afterwards.
  const bool came = write(std::string_view("\xff\x00\x00", 3), timeout_ms) &&
                    wait_slave_queued(static_cast<std::size_t>(queued) + 3, timeout_ms);
  return tcsetattr(slave_, TCSANOW, &settings) == 0 && came;
}

termios PtyPair::slave_settings() const {
  termios settings{};
  tcgetattr(slave_, &settings);
  return settings;
}
