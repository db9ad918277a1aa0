/*
 * Starts socat in a fresh temporary folder and waits until both of its terminal links exist. A
 * failed step leaves its reason in error_, which is what makes the pair not ready.
 */
#include "tests/support/null_modem.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

constexpr const char* socat_path = "/usr/bin/socat";

// exists follows a symbolic link, so a link counts only once its target is there too.
bool links_exist(const std::string& a, const std::string& b, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!std::filesystem::exists(a) || !std::filesystem::exists(b)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace

NullModem::NullModem() {
  if (access(socat_path, X_OK) != 0) {
    error_ =
        std::string(socat_path) + " is missing: these tests need socat (apt-get install socat)";
    return;
  }
  char pattern[] = "/tmp/null-modem-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    error_ = "no temporary folder for the links";
    return;
  }
  // Must be set before socat starts, since end_a() and end_b() build their paths from it.
  dir_ = pattern;
  socat_ = std::make_unique<ChildProcess>(
      socat_path,
      std::vector<std::string>{"pty,raw,echo=0,link=" + end_a(), "pty,raw,echo=0,link=" + end_b()});
  if (!socat_->started() || !links_exist(end_a(), end_b(), 5000)) {
    error_ = "socat made no pseudo-terminal links within 5 s";
  }
}

// socat goes first, then its folder; the error code keeps remove_all from reporting failure by an
// exception in a destructor.
NullModem::~NullModem() {
  socat_.reset();
  std::error_code ignored;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}
