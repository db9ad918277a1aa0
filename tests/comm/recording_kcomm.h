#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "comm/kcomm.h"
#include "tests/support/scripted_serial_device.h"

// A KComm that keeps every monitor code it reports.
class RecordingKComm : public KComm {
 public:
  RecordingKComm() = default;
  explicit RecordingKComm(std::unique_ptr<SerialDevice> device) : KComm(std::move(device)) {}

  void PutMonitorBuffer(std::uint32_t code) override { codes.push_back(code); }

  std::vector<std::uint32_t> codes;
};

// A RecordingKComm on a scripted device that the test keeps a handle to.
struct ScriptedPort {
  ScriptedPort() {
    auto owned = std::make_unique<ScriptedSerialDevice>();
    device = owned.get();
    port = std::make_unique<RecordingKComm>(std::move(owned));
  }

  ScriptedSerialDevice* device;  // owned by port
  std::unique_ptr<RecordingKComm> port;
};
