// The value and device-code queries of the CAN bus relay, on a scripted bus.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "protocol/elster_table.h"
#include "protocol/scan_table.h"
#include "tests/support/scripted_elster.h"

namespace {

// Plays devices on a scripted bus and checks what the value and device-code queries ask, accept
// and store. A test fills a table of replies, the driver's responder looks up each sent read in
// it, and the query then sees an answer or silence. Results show in the return value, in the
// global scan_kennwort and in the ordered list of requests sent. Silence costs three tries a
// request, so the request counts tell answered rows from silent ones.
constexpr std::uint16_t geraete_id = 0x000b;
// The rows the device-code probe asks for, as the bus must see them.
constexpr std::uint16_t software_number_index = 0x0199;
constexpr std::uint16_t software_version_index = 0x019a;

// What one device gives for one index: a value in an answer of length 7, or of another length.
struct Reply {
  std::uint16_t value;
  // A long-form answer carries its value in bytes 5 and 6, so {0x1234, 5} stands for an answer
  // that ends before its value.
  int len = 7;
};

// Devices that answer the reads addressed to them from a table; every other read goes
// unanswered. Keeps scan_kennwort as it found it.
class ElsterQuery : public ::testing::Test {
 protected:
  // scan_kennwort is a global that QueryKennwort overwrites. Without saving it here and restoring
  // it in the destructor, one test's code would leak into the next.
  ElsterQuery() : saved_kennwort_(scan_kennwort) {
    bus.driver->SetResponder(
        [this](const KCanFrame& sent) {
          std::vector<KCanFrame> answers;
          // The table is searched when a frame is sent, so replies may be added after
          // construction. Receiver and index must both match, otherwise the empty list leaves the
          // request in silence.
          const auto reply = replies_.find({sent.GetReceiverId(), sent.GetElsterIndex()});
          if (reply != replies_.end()) {
            answers.push_back(ElsterAnswer(sent.GetReceiverId(), ScriptedElster::own_id,
                                           static_cast<std::uint16_t>(sent.GetElsterIndex()),
                                           reply->second.value, reply->second.len));
          }
          return answers;
        },
        3);
  }
  ~ElsterQuery() override { scan_kennwort = saved_kennwort_; }

  // Inside this class the method's name hides the type Reply, hence the word struct before the
  // parameter's type and in the map. A second call for the same pair replaces the first reply.
  void Reply(std::uint16_t receiver, std::uint16_t index, struct Reply reply) {
    replies_[{receiver, index}] = reply;
  }

  // The (receiver, index) of every request sent, in order.
  std::vector<std::pair<int, int>> Asked() const {
    // Repeated tries are listed too: a silent request appears three times in a row.
    std::vector<std::pair<int, int>> asked;
    for (const KCanFrame& frame : bus.driver->Sent()) {
      asked.emplace_back(frame.GetReceiverId(), frame.GetElsterIndex());
    }
    return asked;
  }

  ScriptedElster bus;

 private:
  std::map<std::pair<int, int>, struct Reply> replies_;
  std::uint16_t saved_kennwort_;
};

TEST_F(ElsterQuery, ReadRequestIsTheLongFormFromTheOwnId) {
  bus.elster.OwnId = 0x680;
  bus.elster.SetReadRequest(0x601, 0x019a);
  const KCanFrame& request = bus.elster.TxFrame;
  EXPECT_EQ(request.id, 0x680u);
  ASSERT_EQ(request.len, 5);
  const std::vector<std::uint8_t> bytes(request.data, request.data + 5);
  // The receiver 0x601 is split: 0x600 / 8 = 0xC0 plus 1 for a read gives 0xC1, and 0x01 follows.
  // After 0xFA comes the index, high byte first. The sender is found in the frame id alone.
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0xC1, 0x01, 0xFA, 0x01, 0x9a}));
}

TEST_F(ElsterQuery, GetValueGivesTheValueOfAnAnswerOfLengthSeven) {
  Reply(0x180, geraete_id, {0x1234});
  std::uint16_t value = 0;
  EXPECT_TRUE(bus.elster.GetValue(0x180, geraete_id, value));
  EXPECT_EQ(value, 0x1234);
  EXPECT_EQ(bus.driver->Sent().size(), 1u);
}

TEST_F(ElsterQuery, GetValueOfAnotherLengthOrWithoutAnswerLeavesTheValue) {
  Reply(0x180, geraete_id, {0x1234, 5});
  // A start value that no reply contains shows that a failed query does not write to its output.
  std::uint16_t value = 0xBEEF;
  EXPECT_FALSE(bus.elster.GetValue(0x180, geraete_id, value));
  EXPECT_EQ(value, 0xBEEF);
  EXPECT_EQ(bus.driver->Sent().size(), 1u) << "an answer ends the request, whatever its length";

  // Clears the waits but not the sent frames: the poll count starts anew for the silent device,
  // while the frame count goes from 1 to 1 + 3 = 4.
  bus.clock.ClearWaits();
  EXPECT_FALSE(bus.elster.GetValue(0x181, geraete_id, value));
  EXPECT_EQ(value, 0xBEEF);
  EXPECT_EQ(bus.driver->Sent().size(), 4u) << "three tries";
  EXPECT_EQ(bus.PollCount(), 1200);
}

TEST_F(ElsterQuery, UnusableValuesAndShortAnswersDoNotCount) {
  scan_kennwort = 0x1111;
  // The first three rows fail in different ways: 0x8000 and 0x0000 are answers without a usable
  // code, and the third is too short. Each did answer, so each is asked just once before 0x4B02
  // ends the probe.
  Reply(0x601, geraete_id, {0x8000});
  Reply(0x301, geraete_id, {0x0000});
  Reply(0x480, geraete_id, {0x2222, 5});
  Reply(0x500, geraete_id, {0x4B02});
  EXPECT_TRUE(bus.elster.QueryKennwort());
  EXPECT_EQ(scan_kennwort, 0x4B02);
  EXPECT_EQ(
      Asked(),
      (std::vector<std::pair<int, int>>{
          {0x601, geraete_id}, {0x301, geraete_id}, {0x480, geraete_id}, {0x500, geraete_id}}));
}

TEST_F(ElsterQuery, SoftwareNumberWithAVersionGivesCode8000) {
  scan_kennwort = 0x1111;
  Reply(0x601, software_number_index, {0x0150});
  Reply(0x601, software_version_index, {0x0000});  // any answer of length 7 will do
  EXPECT_TRUE(bus.elster.QueryKennwort());
  EXPECT_EQ(scan_kennwort, 0x8000);
  // Rows before this one get no answer and are asked three times each, so only the last two
  // requests are compared. The stored code is the fixed 0x8000, not the software number 0x0150.
  const auto asked = Asked();
  ASSERT_GE(asked.size(), 2u);
  EXPECT_EQ(asked[asked.size() - 2], (std::pair<int, int>{0x601, software_number_index}));
  EXPECT_EQ(asked.back(), (std::pair<int, int>{0x601, software_version_index}));
}

TEST_F(ElsterQuery, SoftwareNumberWithoutAVersionGoesOnToTheNextRow) {
  scan_kennwort = 0x1111;
  Reply(0x601, software_number_index, {0x0150});
  Reply(0x301, software_number_index, {0x0151});
  Reply(0x301, software_version_index, {0x0003});
  std::uint16_t code = 0;
  // The number is answered but the version read stays silent, so the row fails as a whole. The
  // full probe below must therefore carry on to 0x301.
  EXPECT_FALSE(bus.elster.QueryKennwortRow(0x601, software_number_index, code));
  EXPECT_TRUE(bus.elster.QueryKennwortRow(0x301, software_number_index, code));
  EXPECT_EQ(code, 0x8000);

  EXPECT_TRUE(bus.elster.QueryKennwort());
  EXPECT_EQ(scan_kennwort, 0x8000);
  const auto asked = Asked();
  EXPECT_EQ(asked.back(), (std::pair<int, int>{0x301, software_version_index}));
}

TEST_F(ElsterQuery, NoDeviceAnsweringLeavesTheCodeAfterAllTenRows) {
  scan_kennwort = 0x1111;
  EXPECT_FALSE(bus.elster.QueryKennwort());
  EXPECT_EQ(scan_kennwort, 0x1111);
  const auto asked = Asked();
  ASSERT_EQ(asked.size(), 30u) << "ten rows of three tries";
  std::vector<std::pair<int, int>> rows;
  // Takes the first of each three tries. This relies on the count of 30 asserted above, and on no
  // version being asked while no number is answered.
  for (std::size_t n = 0; n < asked.size(); n += 3) rows.push_back(asked[n]);
  std::vector<std::pair<int, int>> probe_rows;
  // The probe table ends at the entry whose index is 0. Comparing with the table itself checks the
  // order of the rows as well as their number.
  for (const kennwort_probe* probe = kennwort_probe_table; probe->index != 0; ++probe) {
    probe_rows.emplace_back(probe->can_id, probe->index);
  }
  EXPECT_EQ(rows, probe_rows);
  // 3 x 400 ms of polling and 2 x 600 ms of pause a row: about 24 s on a real bus.
  EXPECT_EQ(bus.PollCount(), 10 * 1200);
  // Two pauses between the three tries of a row, and none between one row and the next: 10 x 2 =
  // 20.
  EXPECT_EQ(bus.Pauses().size(), 20u);
}

}  // namespace
