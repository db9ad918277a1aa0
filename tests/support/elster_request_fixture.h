#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/scripted_elster.h"
#include "tests/support/slcan_request_dialogue.h"

// The device asked and the index read by these requests.
namespace elster_request {
inline constexpr std::uint16_t device = 0x180;
inline constexpr std::uint16_t geraete_id = 0x000b;
}  // namespace elster_request

// A read request of GERAETE_ID from device 0x180 on a scripted bus, with the device's answer
// at hand; the test scripts when (or whether) the answer comes.
class ElsterRequestFixture : public ::testing::Test {
 protected:
  explicit ElsterRequestFixture(std::uint8_t driver_kind = 1) : bus(driver_kind) {
    using elster_request::device;
    using elster_request::geraete_id;
    request = ElsterRead(ScriptedElster::own_id, device, geraete_id);
    answer = ElsterAnswer(device, ScriptedElster::own_id, geraete_id, 0x4B02);
    bus.elster.TxFrame = request;
  }

  ScriptedElster bus;
  KCanFrame request;
  KCanFrame answer;
};

// A request through the SLCAN driver on a line, to an adapter that acknowledges each sent
// frame with "z" (`acknowledges`) or one that does not: the answer is found behind the "z".
inline void ExpectAnswerFoundOnALine(bool acknowledges) {
  using elster_request::device;
  using elster_request::geraete_id;
  SlcanRequestDialogue dialogue;
  const KCanFrame request = ElsterRead(0x680, device, geraete_id);
  const KCanFrame answer = ElsterAnswer(device, 0x680, geraete_id, 0x00d7);
  EXPECT_TRUE(dialogue.Run(request, answer, acknowledges));
  EXPECT_TRUE(SameFrame(dialogue.elster.RxFrame, answer));
  EXPECT_EQ(dialogue.elster.DriverKind, 1);
}

// Test names for a parameter that says whether the adapter acknowledges.
inline std::string AdapterName(const ::testing::TestParamInfo<bool>& param_info) {
  return param_info.param ? "acknowledging" : "plain";
}
