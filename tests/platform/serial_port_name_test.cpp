#include "platform/serial_port_name.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ostream>
#include <string>

namespace {

struct NameCase {
  const char* name;
  const char* variable;  // environment variable to set first, or null
  const char* value;
  const char* path;
};

void PrintTo(const NameCase& c, std::ostream* out) {
  *out << '"' << c.name << '"';
  if (c.variable != nullptr) *out << " with " << c.variable << "=\"" << c.value << '"';
}

class SerialPortNameTest : public testing::TestWithParam<NameCase> {
 protected:
  void TearDown() override {
    if (GetParam().variable != nullptr) unsetenv(GetParam().variable);
  }
};

TEST_P(SerialPortNameTest, ResolvesToDevicePath) {
  const NameCase& c = GetParam();
  unsetenv("COM4");
  unsetenv("com4");
  if (c.variable != nullptr) setenv(c.variable, c.value, 1);
  EXPECT_EQ(serial_port_path(c.name), c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SerialPortNameTest,
    testing::Values(
        // COMn without its variable: the n-th standard serial port.
        NameCase{"COM1", nullptr, nullptr, "/dev/ttyS0"},
        NameCase{"com3", nullptr, nullptr, "/dev/ttyS2"},
        NameCase{"CoM12", nullptr, nullptr, "/dev/ttyS11"},
        NameCase{"COM01", nullptr, nullptr, "/dev/ttyS0"},
        // COMn with its variable, looked up in upper case whatever the name's case.
        NameCase{"COM4", "COM4", "/dev/ttyUSB0", "/dev/ttyUSB0"},
        NameCase{"com4", "COM4", "/dev/ttyUSB1", "/dev/ttyUSB1"},
        NameCase{"com4", "com4", "/dev/ttyUSB2", "/dev/ttyS3"},
        NameCase{"COM4", "COM4", "", "/dev/ttyS3"},
        // Not of the COMn form: names below /dev.
        NameCase{"COM0", nullptr, nullptr, "/dev/COM0"},
        NameCase{"COM", nullptr, nullptr, "/dev/COM"},
        NameCase{"COM1x", nullptr, nullptr, "/dev/COM1x"},
        NameCase{"COM-1", nullptr, nullptr, "/dev/COM-1"},
        NameCase{"COM+1", nullptr, nullptr, "/dev/COM+1"},
        NameCase{"COM99999999999", nullptr, nullptr, "/dev/COM99999999999"},
        NameCase{"XCOM1", nullptr, nullptr, "/dev/XCOM1"},
        NameCase{"ttyUSB0", nullptr, nullptr, "/dev/ttyUSB0"},
        NameCase{"pts/3", nullptr, nullptr, "/dev/pts/3"},
        // Paths as they stand.
        NameCase{"/dev/pts/3", nullptr, nullptr, "/dev/pts/3"},
        NameCase{"/COM1", nullptr, nullptr, "/COM1"}));

}  // namespace
