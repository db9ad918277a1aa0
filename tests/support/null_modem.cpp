#include "tests/support/null_modem.h"

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

constexpr const char* socat_path = "/usr/bin/socat";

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
  char pattern[] = "/tmp/null-modem-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return;
  dir_ = pattern;
  socat_ = std::make_unique<ChildProcess>(
      socat_path,
      std::vector<std::string>{"pty,raw,echo=0,link=" + end_a(), "pty,raw,echo=0,link=" + end_b()});
  ready_ = socat_->started() && links_exist(end_a(), end_b(), 5000);
}

NullModem::~NullModem() {
  socat_.reset();
  std::error_code ignored;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}
