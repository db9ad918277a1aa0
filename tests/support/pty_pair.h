#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A pseudo-terminal pair standing in for a null-modem cable: the code under test opens the
// slave by its path, the test talks through the master. The pair holds a slave descriptor of
// its own for its whole life, in raw mode, so that the master never sees a hang-up while the
// code under test closes and reopens the slave, and bytes written before that open wait for it.
class PtyPair {
 public:
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return master_ >= 0 && slave_ >= 0; }
  int master_fd() const { return master_; }
  // "/dev/pts/N".
  const std::string& slave_path() const { return slave_path_; }
  // The slave's name below /dev: "pts/N".
  std::string slave_name() const;

  // Writes every byte on the master, waiting at most timeout_ms in all.
  bool write(std::string_view bytes, int timeout_ms = 1000);
  bool write(const std::vector<std::uint8_t>& bytes, int timeout_ms = 1000);

  // Reads from the master until count bytes came or timeout_ms passed; returns what came.
  std::vector<std::uint8_t> read_exactly(std::size_t count, int timeout_ms);
  // Reads from the master until nothing came for quiet_ms (at most timeout_ms in all).
  std::vector<std::uint8_t> read_until_quiet(int quiet_ms, int timeout_ms = 2000);
  // Reads from the master until count bytes came (at most timeout_ms), then what more comes
  // until it is quiet for quiet_ms: for a check that just `count` bytes reach the far end,
  // which they do at the kernel's pace.
  std::vector<std::uint8_t> read_at_least(std::size_t count, int timeout_ms, int quiet_ms = 50);

  // A break as a real port's driver marks it in its input under PARMRK (FF 00 00), which a
  // pseudo-terminal cannot receive: the three bytes come with the slave's marking off, so
  // that they are not marked in turn, then the slave's settings are restored. False when
  // they did not arrive within timeout_ms.
  bool mark_break_in_input(int timeout_ms = 1000);

  // Waits until at least count bytes wait on the slave for the code under test to read.
  bool wait_slave_queued(std::size_t count, int timeout_ms);

  // The far end goes away: both of the pair's own descriptors are closed, so the code under
  // test sees its device hung up (as when a USB adapter is unplugged). ok() is false after.
  void hang_up();

  // The slave's line settings as the code under test left them.
  termios slave_settings() const;

 private:
  int master_ = -1;
  int slave_ = -1;
  bool write_bytes(const std::uint8_t* bytes, std::size_t count, int timeout_ms);

  std::string slave_path_;
};
