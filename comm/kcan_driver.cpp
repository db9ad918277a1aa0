#include "comm/kcan_driver.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// The first three characters of a "COM" name, each lowered by itself.
void lower_com_prefix(char* name) {
  static const char upper[] = "COM";
  for (int i = 0; i < 3 && name[i] != '\0'; ++i) {
    if (name[i] == upper[i]) name[i] = static_cast<char>(name[i] - 'A' + 'a');
  }
}

// True when the file system has an entry of any type (file, folder, device) by this name.
bool file_system_knows(const char* name) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(name, error);
  if (error) return false;
  return status.type() != std::filesystem::file_type::none &&
         status.type() != std::filesystem::file_type::not_found;
}

}  // namespace

bool KCanDriver::Init(const char* device_name) {
  DeviceName[0] = '\0';
  if (device_name == nullptr) return false;
  const std::size_t length = std::strlen(device_name);
  if (length == 0 || length >= sizeof DeviceName) return false;
  std::memcpy(DeviceName, device_name, length + 1);
  lower_com_prefix(DeviceName);
  return file_system_knows(DeviceName);
}

bool KCanDriver::Send(const KCanFrame&) { return false; }

bool KCanDriver::SendTelegram(const std::uint8_t[12]) { return false; }

void KCanDriver::SetIdleMode(IdleMode, int) {}

void KCanDriver::SetClock(WaitClock&) {}
