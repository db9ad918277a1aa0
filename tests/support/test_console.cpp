/*
 * Gives tests both ends of a pipe or raw pseudo-terminal, so that they can stall, drain or drop
 * the reader of a program's output. The constructor leaves both descriptors at -1 when creation
 * fails, which ok() reports. Fullness is judged over repeated looks: full() compares the unread
 * byte count with the one it kept from the look before.
 */
#include "tests/support/test_console.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

long long now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

constexpr long long full_after_ms = 200;

}  // namespace

TestConsole::TestConsole(Kind kind) : kind_(kind) {
  int fds[2] = {-1, -1};
  if (kind == Kind::pipe) {
    if (pipe2(fds, O_CLOEXEC) == 0) {
      written_ = fds[1];
      far_end_ = fds[0];
    }
    return;
  }
  if (openpty(&fds[0], &fds[1], nullptr, nullptr, nullptr) != 0) return;
  termios raw{};
  tcgetattr(fds[1], &raw);
  // Raw mode passes output bytes through unchanged, with no "\n" turned into "\r\n", and echoes
  // nothing back.
  cfmakeraw(&raw);
  tcsetattr(fds[1], TCSANOW, &raw);
  // openpty takes no close-on-exec flag, so it is set afterwards; a child that inherited a stray
  // copy would keep that side open after it is closed here.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  written_ = fds[1];
  far_end_ = fds[0];
}

TestConsole::~TestConsole() {
  close_written();
  close_far_end();
}

void TestConsole::close_written() {
  if (written_ >= 0) close(written_);
  // The -1 makes a second close harmless, as when the destructor follows an explicit call.
  written_ = -1;
}

void TestConsole::close_far_end() {
  if (far_end_ >= 0) close(far_end_);
  far_end_ = -1;
}

void TestConsole::hold() {
  if (kind_ != Kind::terminal) return;
  termios settings{};
  tcgetattr(far_end_, &settings);
  // cfmakeraw cleared IXON, and without it the stop character would be plain input.
  settings.c_iflag |= IXON;
  // The flow control belongs to the program's side; its settings are reached through either.
  tcsetattr(far_end_, TCSANOW, &settings);
  const char stop_character = 0x13;
  [[maybe_unused]] const ssize_t sent = write(far_end_, &stop_character, 1);
  // The terminal takes the stop character in a moment of its own.
  for (int look = 0; look < 5000 && written_ >= 0 && has_room(0); ++look)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TestConsole::release() {
  if (kind_ != Kind::terminal) return;
  const char start_character = 0x11;
  [[maybe_unused]] const ssize_t sent = write(far_end_, &start_character, 1);
}

bool TestConsole::has_room(int timeout_ms) const {
  pollfd room{written_, POLLOUT, 0};
  return poll(&room, 1, timeout_ms) == 1;
}

int TestConsole::waiting() const {
  int count = 0;
  return ioctl(far_end_, FIONREAD, &count) == 0 ? count : -1;
}

bool TestConsole::full() {
  const int now = waiting();
  if (now != last_waiting_) {
    // A changed count restarts the 200 ms: if 4096 bytes are first seen at 1000 ms and stay, the
    // console is full from 1200 ms.
    last_waiting_ = now;
    unchanged_since_ms_ = now_ms();
    return false;
  }
  return now_ms() - unchanged_since_ms_ >= full_after_ms;
}

bool TestConsole::wait_until_full(int limit_ms) {
  const long long end = now_ms() + limit_ms;
  while (!full()) {
    if (now_ms() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::string TestConsole::read_until(const std::string& end, int quiet_ms) const {
  std::string got;
  char chunk[4096];
  pollfd input{far_end_, POLLIN, 0};
  while ((end.empty() || !got.ends_with(end)) && poll(&input, 1, quiet_ms) == 1) {
    const ssize_t n = read(far_end_, chunk, sizeof chunk);
    // Once the program's side is gone, poll still reports the descriptor, and read gives 0 or an
    // error.
    if (n <= 0) break;
    got.append(chunk, static_cast<std::size_t>(n));
  }
  return got;
}
