// frameferry started as a process between a CAN side and a ComfortSoft stand-in: busmimic
// on the CAN side through a socat pseudo-terminal pair, or the test itself playing a
// telegram device; ComfortSoft on a pseudo-terminal pair of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "protocol/cs_telegram.h"
#include "protocol/scan_table.h"
#include "tests/support/busmimic_process.h"
#include "tests/support/child_process.h"
#include "tests/support/comfortsoft_standin.h"
#include "tests/support/eventually.h"
#include "tests/support/null_modem.h"
#include "tests/support/process_threads.h"
#include "tests/support/pty_pair.h"
#include "tests/support/slcan_adapter_standin.h"

namespace {

using Environment = std::vector<std::pair<std::string, std::string>>;

const std::string usage_text =
    "\nusage:\n  frameferry <can dev> <serial dev> [ <hex. CS-ID> ] [ \"cs_com\"] [ \"trace\" ]"
    "\n\nexample: ./frameferry can0 ttys002\n\n";

// The device code that frameferry's query finds when busmimic answers from its built-in
// table: the first probe row with a usable value; a software-number row gives 0x8000.
std::uint16_t code_on_a_busmimic_bus() {
  for (int row = 0; kennwort_probe_table[row].index != 0; ++row) {
    const kennwort_probe& probe = kennwort_probe_table[row];
    std::uint16_t value = 0;
    if (!simulate_read(probe.can_id, static_cast<std::uint16_t>(probe.index), value)) continue;
    if (value == 0 || value == scan_not_available) continue;
    return probe.index == 0x0199 ? scan_not_available : value;
  }
  return 0;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  char digits[3];
  for (std::uint8_t byte : bytes) {
    std::snprintf(digits, sizeof digits, "%2.2x", byte);
    text += digits;
  }
  return text;
}

class FrameferryProcess : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(comfortsoft_line.ok()); }

  std::unique_ptr<ChildProcess> start_frameferry(const std::vector<std::string>& arguments,
                                                 const Environment& environment) {
    return std::make_unique<ChildProcess>(program_path("frameferry"), arguments, environment);
  }

  // Sends the identification until frameferry relays (it first queries the bus and pauses
  // a second); the first answer, with any further answers to repeated sends drained.
  std::optional<CsTelegram> identify_once_relaying(int timeout_ms) {
    std::optional<CsTelegram> answer;
    eventually(
        [&] {
          comfortsoft.send(cs_identification_telegram());
          answer = comfortsoft.read_answer(500);
          return answer.has_value();
        },
        std::chrono::milliseconds(timeout_ms), std::chrono::milliseconds(10));
    if (answer) comfortsoft.read_rest(300);
    return answer;
  }

  // Plays a telegram device that refuses every request of the device-code query with a
  // telegram that cs_to_frame cannot take, so each probe row fails at once.
  static void refuse_query(PtyPair& can_line) {
    CsTelegram refusal = cs_read_answer_telegram(0x601, 0x000b, 0);
    refusal[0] = 0x1D;
    cs_seal(refusal);
    for (int row = 0; row < 10; ++row) {
      if (can_line.read_exactly(12, program_start_limit_ms).size() != 12) return;
      can_line.write(std::vector<std::uint8_t>(refusal.begin(), refusal.end()));
    }
  }

  // frameferry between an SLCAN adapter played on can_line and ComfortSoft, once it relays:
  // each of the ten requests of its device-code query got a frame that is no answer.
  std::unique_ptr<ChildProcess> relay_on_an_slcan_adapter(PtyPair& can_line,
                                                          SlcanAdapterStandin& adapter) {
    auto frameferry = start_frameferry({"COM3", "COM4"}, {{"COM3", can_line.slave_path()},
                                                          {"COM4", comfortsoft_line.slave_path()}});
    for (int refused = 0; refused < 10;) {
      const std::string line = adapter.read_line(program_start_limit_ms);
      EXPECT_FALSE(line.empty()) << frameferry->output();
      if (line.empty()) return nullptr;
      if (line[0] != 't') continue;  // the set-up
      if (!adapter.reply("t7001AA\r")) return nullptr;
      ++refused;
    }
    EXPECT_TRUE(identify_once_relaying(10000)) << frameferry->output();
    return frameferry;
  }

  PtyPair comfortsoft_line;
  ComfortSoftStandin comfortsoft{comfortsoft_line, false};
};

TEST_F(FrameferryProcess, WrongCommandLinesPrintTheBannerAndUsage) {
  const std::vector<std::vector<std::string>> command_lines = {
      {"COM3"}, {"COM3", "COM4", "trace", "cs_com"}, {"COM3", "COM4", "xyz"}, {}};
  for (const auto& words : command_lines) {
    auto frameferry = start_frameferry(words, {});
    // The output may still be on its way when the process has ended.
    EXPECT_TRUE(frameferry->wait_for_output(usage_text, program_start_limit_ms))
        << frameferry->output();
    const std::optional<int> code = frameferry->wait_exit(program_end_limit_ms);
    ASSERT_TRUE(code) << "did not end:\n" << frameferry->output();
    EXPECT_EQ(*code, 255);
    const std::string printed = frameferry->output();
    EXPECT_EQ(printed.rfind("frameferry\n", 0), 0u) << printed;
    ASSERT_GE(printed.size(), usage_text.size());
    EXPECT_EQ(printed.substr(printed.size() - usage_text.size()), usage_text) << printed;
  }
}

TEST_F(FrameferryProcess, PortsThatDoNotOpenAreNamed) {
  const std::string missing = "/nonexistent/frameferry-port";
  {
    auto frameferry = start_frameferry(
        {"COM5", "COM6"}, {{"COM5", comfortsoft_line.slave_path()}, {"COM6", missing}});
    EXPECT_TRUE(frameferry->wait_for_output("seral device \"COM6\" not connected\n",
                                            program_start_limit_ms))
        << frameferry->output();
    const std::optional<int> code = frameferry->wait_exit(program_end_limit_ms);
    ASSERT_TRUE(code) << "did not end:\n" << frameferry->output();
    EXPECT_EQ(*code, 255);
  }
  {
    auto frameferry = start_frameferry(
        {"COM5", "COM6"}, {{"COM5", missing}, {"COM6", comfortsoft_line.slave_path()}});
    EXPECT_TRUE(
        frameferry->wait_for_output("device \"com5\" not connected\n", program_start_limit_ms))
        << frameferry->output();
    const std::optional<int> code = frameferry->wait_exit(program_end_limit_ms);
    ASSERT_TRUE(code) << "did not end:\n" << frameferry->output();
    EXPECT_EQ(*code, 255);
  }
}

TEST_F(FrameferryProcess, RelaysBetweenBusmimicAndComfortSoft) {
  NullModem bus;
  ASSERT_TRUE(bus.ready()) << bus.error();
  // busmimic on the bus's end b, answering from its built-in table.
  BusmimicProcess busmimic("COM4", bus.end_b());
  ASSERT_TRUE(busmimic.wait_ready()) << busmimic.output();

  // A code on the command line, which the query on the bus then replaces.
  auto frameferry = start_frameferry(
      {"COM3", "COM7", "0123"}, {{"COM3", bus.end_a()}, {"COM7", comfortsoft_line.slave_path()}});

  const std::uint16_t bus_code = code_on_a_busmimic_bus();
  ASSERT_NE(bus_code, 0x0123);
  std::optional<CsTelegram> identification = identify_once_relaying(40000);
  ASSERT_TRUE(identification) << frameferry->output();
  EXPECT_EQ(cs_hex(*identification), cs_hex(cs_ack_value_telegram(bus_code)));

  // A read goes to busmimic, whose answer comes back as a received frame.
  std::uint16_t value = 0;
  ASSERT_TRUE(simulate_read(0x180, 0x000c, value));
  std::optional<CsTelegram> answer = comfortsoft.exchange(cs_read_telegram(0x180, 0x000c), 3000);
  ASSERT_TRUE(answer);
  EXPECT_EQ(cs_hex(*answer), cs_hex(cs_read_answer_telegram(0x180, 0x000c, value)));

  // A write is refused here and never reaches the bus: a read after it still gives the old
  // value (busmimic would have stored a write).
  answer = comfortsoft.exchange(cs_write_telegram(0x180, 0x000c, value ^ 0x0101), 3000);
  ASSERT_TRUE(answer);
  EXPECT_EQ(cs_hex(*answer), cs_hex(cs_ack_telegram(false)));
  EXPECT_TRUE(frameferry->wait_for_output("no answer> ", 2000));
  EXPECT_NE(frameferry->output().find(" 680 00 [7] 30 00 fa 00 0c "), std::string::npos)
      << frameferry->output();
  answer = comfortsoft.exchange(cs_read_telegram(0x180, 0x000c), 3000);
  ASSERT_TRUE(answer);
  EXPECT_EQ(cs_value_of(*answer), value);

  // Ctrl+C ends it in order, with the relay's own exit code.
  frameferry->signal(SIGINT);
  EXPECT_EQ(frameferry->wait_exit(program_end_limit_ms), 0);
}

TEST_F(FrameferryProcess, TraceShowsTheDeviceCodeFoundOnTheBus) {
  NullModem bus;
  ASSERT_TRUE(bus.ready()) << bus.error();
  // busmimic on the bus's end b, answering from its built-in table.
  BusmimicProcess busmimic("COM4", bus.end_b());
  ASSERT_TRUE(busmimic.wait_ready()) << busmimic.output();

  auto frameferry = start_frameferry({"COM3", "stdout", "trace"}, {{"COM3", bus.end_a()}});
  char expected[16];
  std::snprintf(expected, sizeof expected, "CS-Id: %4.4x\n", code_on_a_busmimic_bus());
  EXPECT_TRUE(frameferry->wait_for_output(expected, 30000)) << frameferry->output();
  // The query's requests go out as ComfortSoft's (0x680) and trace shows them.
  EXPECT_NE(frameferry->output().find(" 680 00 [5] "), std::string::npos) << frameferry->output();

  frameferry->signal(SIGINT);
  EXPECT_EQ(frameferry->wait_exit(program_end_limit_ms), 0);
}

TEST_F(FrameferryProcess, TelegramDeviceOnTheCanSideWithTheCodeFromTheCommandLine) {
  PtyPair can_line;
  ASSERT_TRUE(can_line.ok());
  auto frameferry =
      start_frameferry({"COM3", "COM7", "1234", "cs_com", "trace"},
                       {{"COM3", can_line.slave_path()}, {"COM7", comfortsoft_line.slave_path()}});
  refuse_query(can_line);

  // No device answered, so the code from the command line stays.
  std::optional<CsTelegram> identification = identify_once_relaying(20000);
  ASSERT_TRUE(identification) << frameferry->output();
  EXPECT_EQ(cs_hex(*identification), cs_hex(cs_ack_value_telegram(0x1234)));
  EXPECT_EQ(frameferry->output().find("CS-Id:"), std::string::npos);

  // A frame of the CAN side reaches ComfortSoft as the same telegram.
  const CsTelegram response = cs_read_answer_telegram(0x180, 0x000c, 0x00d7);
  ASSERT_TRUE(can_line.write(std::vector<std::uint8_t>(response.begin(), response.end())));
  std::optional<CsTelegram> forwarded = comfortsoft.read_answer(3000);
  ASSERT_TRUE(forwarded);
  EXPECT_EQ(cs_hex(*forwarded), cs_hex(response));

  // A read of ComfortSoft goes out on the CAN side as a telegram, and trace shows it.
  const CsTelegram read = cs_read_telegram(0x301, 0x0199);
  ASSERT_TRUE(comfortsoft.send(read));
  std::vector<std::uint8_t> sent = can_line.read_exactly(12, 3000);
  EXPECT_EQ(sent, std::vector<std::uint8_t>(read.begin(), read.end()));
  EXPECT_TRUE(frameferry->wait_for_output(" 680 00 [7] 61 01 fa 01 99 00 00 ", 2000))
      << frameferry->output();

  frameferry->signal(SIGTERM);
  EXPECT_EQ(frameferry->wait_exit(program_end_limit_ms), 0);
}

// An SLCAN adapter on the CAN side that has received a bus frame and is half-way through
// handing it over when a read of ComfortSoft goes onto the bus: the adapter finishes the
// frame's line, then acknowledges the read; both reach ComfortSoft. The read trickles in at
// 2400 baud, a byte about every 5 ms. The frame's rest must come within the line's 50 ms gap:
// a round in which it came later, on a busy machine, says nothing of the relay and is not
// counted.
TEST_F(FrameferryProcess, BusFrameHalfDeliveredWhileAReadGoesToTheBusIsRelayed) {
  PtyPair can_line;
  ASSERT_TRUE(can_line.ok());
  SlcanAdapterStandin adapter(can_line);
  auto frameferry = relay_on_an_slcan_adapter(can_line, adapter);
  ASSERT_TRUE(frameferry && !HasFailure());

  const CsTelegram read = cs_read_telegram(0x180, 0x000c);
  const CsTelegram bus_frame = cs_read_answer_telegram(0x180, 0x000c, 0x00d7);
  std::vector<std::uint8_t> expected(bus_frame.begin(), bus_frame.end());
  expected.insert(expected.end(), read.begin(), read.end());
  constexpr int rounds_to_count = 10;
  constexpr auto rest_in_time = std::chrono::milliseconds(40);
  int counted = 0;
  int round = 0;
  for (; round < 5 * rounds_to_count && counted < rounds_to_count; ++round) {
    for (std::size_t at = 0; at + 1 < read.size(); ++at) {
      ASSERT_TRUE(comfortsoft.send_bytes({read[at]}));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto half_sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(adapter.reply("t1807D200F"));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(comfortsoft.send_bytes({read.back()}));
    ASSERT_EQ(adapter.read_line(5000), "t68073100FA000C0000\r") << frameferry->output();
    ASSERT_TRUE(adapter.reply("A000C00D7\rz\r"));
    if (std::chrono::steady_clock::now() - half_sent >= rest_in_time) {
      comfortsoft.read_rest(300);
      continue;
    }
    ++counted;

    // The bus frame, then the acknowledged read as the adapter hands it back.
    std::vector<std::uint8_t> got = comfortsoft_line.read_exactly(expected.size(), 3000);
    const std::vector<std::uint8_t> more = comfortsoft.read_rest(100);
    got.insert(got.end(), more.begin(), more.end());
    if (got != expected) {
      FAIL() << "round " << round << ", the " << counted << ". inside the gap, gave " << Hex(got)
             << "\n"
             << frameferry->output();
    }
  }
  EXPECT_EQ(counted, rounds_to_count)
      << "rounds with the frame's rest inside the gap, of " << round;
  frameferry->signal(SIGINT);
  EXPECT_EQ(frameferry->wait_exit(program_end_limit_ms), 0);
}

// An SLCAN adapter that begins a frame line and never finishes it (it resets mid-line) before
// it acknowledges a read of ComfortSoft: ComfortSoft gets the acknowledged read once, and an
// acknowledgement that no read asked for gives it no copy of that old request.
TEST_F(FrameferryProcess, AcknowledgementAfterAFrameLineNeverFinishedIsTakenOnce) {
  PtyPair can_line;
  ASSERT_TRUE(can_line.ok());
  SlcanAdapterStandin adapter(can_line);
  auto frameferry = relay_on_an_slcan_adapter(can_line, adapter);
  ASSERT_TRUE(frameferry && !HasFailure());

  const CsTelegram read = cs_read_telegram(0x180, 0x000c);
  ASSERT_TRUE(comfortsoft.send(read));
  ASSERT_EQ(adapter.read_line(5000), "t68073100FA000C0000\r") << frameferry->output();
  ASSERT_TRUE(adapter.reply("t1807920z\r"));
  EXPECT_EQ(comfortsoft.read_answer(5000), read);
  ASSERT_TRUE(adapter.reply("z\r"));
  EXPECT_EQ(Hex(comfortsoft.read_rest(300)), "");
  frameferry->signal(SIGINT);
  EXPECT_EQ(frameferry->wait_exit(program_end_limit_ms), 0);
}

TEST_F(FrameferryProcess, AStopEndsTheDeviceCodeQueryOnASilentBus) {
  for (int signal_number : {SIGINT, SIGTERM}) {
    PtyPair can_line;
    ASSERT_TRUE(can_line.ok());
    auto frameferry = start_frameferry(
        {"COM3", "COM4", "cs_com"},
        {{"COM3", can_line.slave_path()}, {"COM4", comfortsoft_line.slave_path()}});
    // The first request of the query is on the bus; nothing answers it. Its next try would
    // follow a second later.
    ASSERT_EQ(can_line.read_exactly(12, program_start_limit_ms).size(), 12u)
        << frameferry->output();
    frameferry->signal(signal_number);
    EXPECT_EQ(frameferry->wait_exit(program_end_limit_ms), 0) << "signal " << signal_number;
    // A query left to run after the stop goes on asking for some seconds.
    EXPECT_EQ(can_line.read_until_quiet(100, 1000).size(), 0u)
        << "requests after signal " << signal_number;
  }
}

// Idle, the relay waits for a frame in the ring or a byte from ComfortSoft: over 200 ms of
// silence its main loop wakes at most 20 times (a pass every millisecond would wake some 200
// times). A frame and a telegram are then relayed and a stop ends the run.
TEST_F(FrameferryProcess, RelaySleepsWhenIdleAndWakesForAFrameATelegramAndAStop) {
  PtyPair can_line;
  ASSERT_TRUE(can_line.ok());
  auto frameferry =
      start_frameferry({"COM3", "COM4", "cs_com"},
                       {{"COM3", can_line.slave_path()}, {"COM4", comfortsoft_line.slave_path()}});
  refuse_query(can_line);
  const std::optional<CsTelegram> identification = identify_once_relaying(10000);
  ASSERT_TRUE(identification) << frameferry->output();

  const pid_t pid = frameferry->pid();
  const unsigned long long before = voluntary_switches(pid, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_LE(voluntary_switches(pid, true) - before, 20u);

  const CsTelegram response = cs_read_answer_telegram(0x180, 0x000c, 0x00d7);
  ASSERT_TRUE(can_line.write(std::vector<std::uint8_t>(response.begin(), response.end())));
  const std::vector<std::uint8_t> relayed = comfortsoft_line.read_exactly(12, 3000);
  EXPECT_EQ(relayed, std::vector<std::uint8_t>(response.begin(), response.end()));
  const std::optional<CsTelegram> answer = comfortsoft.exchange(cs_identification_telegram(), 3000);
  ASSERT_TRUE(answer);
  EXPECT_EQ(cs_hex(*answer), cs_hex(*identification));
  frameferry->signal(SIGINT);
  EXPECT_EQ(frameferry->wait_exit(program_end_limit_ms), 0);
}

TEST_F(FrameferryProcess, APortThatGoesAwayIsReportedOnceAndEndsTheRun) {
  for (bool can_side_goes : {true, false}) {
    PtyPair can_line;
    PtyPair comfortsoft_port;
    ASSERT_TRUE(can_line.ok() && comfortsoft_port.ok());
    auto frameferry = start_frameferry(
        {"COM3", "COM4", "cs_com"},
        {{"COM3", can_line.slave_path()}, {"COM4", comfortsoft_port.slave_path()}});
    refuse_query(can_line);
    // Relaying: a frame from the CAN side reaches ComfortSoft.
    const CsTelegram response = cs_read_answer_telegram(0x180, 0x000c, 0x00d7);
    ASSERT_TRUE(eventually(
        [&] {
          can_line.write(std::vector<std::uint8_t>(response.begin(), response.end()));
          return comfortsoft_port.read_exactly(12, 300).size() == 12;
        },
        std::chrono::milliseconds(program_start_limit_ms), std::chrono::milliseconds(10)))
        << frameferry->output();
    (can_side_goes ? can_line : comfortsoft_port).hang_up();
    EXPECT_EQ(frameferry->wait_exit(program_end_limit_ms), 255) << frameferry->output();
    const std::string output = frameferry->output();
    EXPECT_EQ(output.find("Input/output error\n"), output.rfind("Input/output error\n")) << output;
    EXPECT_NE(output.find("Input/output error\n"), std::string::npos) << output;
  }
}

// A device that goes away while the start-up query waits for an answer on a silent bus ends
// frameferry as it ends the relay: the serial layer's report once, exit code 255. ComfortSoft
// has asked meanwhile, so its port holds input that waits for the relay. The query would run
// on for some 24 s; the bound of 15 s only tells an end at the device's going from the
// query's running on (a behaviour check; the benchmark takes the time).
TEST_F(FrameferryProcess, ADeviceGoneDuringTheDeviceCodeQueryEndsTheRun) {
  for (bool can_side_goes : {true, false}) {
    PtyPair can_line;
    PtyPair comfortsoft_port;
    ASSERT_TRUE(can_line.ok() && comfortsoft_port.ok());
    auto frameferry = start_frameferry(
        {"COM3", "COM4", "cs_com"},
        {{"COM3", can_line.slave_path()}, {"COM4", comfortsoft_port.slave_path()}});
    // The first request of the query is on the bus; nothing answers it.
    ASSERT_EQ(can_line.read_exactly(12, 5000).size(), 12u) << frameferry->output();
    const CsTelegram identification = cs_identification_telegram();
    ASSERT_TRUE(comfortsoft_port.write(
        std::vector<std::uint8_t>(identification.begin(), identification.end())));
    ASSERT_TRUE(comfortsoft_port.wait_slave_queued(12, 2000));
    (can_side_goes ? can_line : comfortsoft_port).hang_up();
    EXPECT_EQ(frameferry->wait_exit(15000), 255)
        << (can_side_goes ? "CAN side" : "ComfortSoft") << " gone\n"
        << frameferry->output();
    const std::string output = frameferry->output();
    EXPECT_NE(output.find("Input/output error\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("Input/output error\n"), output.rfind("Input/output error\n")) << output;
  }
}

// A flooding bus and a ComfortSoft that does not read for a while: once its line is full,
// a write of frameferry's runs out of time. ComfortSoft reads whole telegrams all the same.
TEST_F(FrameferryProcess, TelegramsToASlowComfortSoftStayWhole) {
  PtyPair can_line;
  PtyPair comfortsoft_port;
  ASSERT_TRUE(can_line.ok() && comfortsoft_port.ok());
  auto frameferry =
      start_frameferry({"COM3", "COM4", "cs_com"},
                       {{"COM3", can_line.slave_path()}, {"COM4", comfortsoft_port.slave_path()}});
  refuse_query(can_line);
  std::vector<std::uint8_t> burst;
  for (std::uint16_t value = 0; value < 4; ++value) {
    const CsTelegram frame = cs_read_answer_telegram(0x180, 0x000c, value);
    burst.insert(burst.end(), frame.begin(), frame.end());
  }
  // A little faster than the relay passes frames on, so the ring stays short.
  const bool line_full = eventually(
      [&] {
        can_line.write(burst);
        return frameferry->output().find("Timer expired\n") != std::string::npos;
      },
      std::chrono::milliseconds(30000), std::chrono::milliseconds(10));
  ASSERT_TRUE(line_full) << frameferry->output();

  const std::vector<std::uint8_t> read = comfortsoft_port.read_until_quiet(1500, 30000);
  EXPECT_EQ(read.size() % 12, 0u);
  std::size_t torn = 0;
  for (std::size_t at = 0; at + 12 <= read.size(); at += 12) {
    if (!cs_checksum_ok(read.data() + at)) ++torn;
  }
  EXPECT_EQ(torn, 0u) << "of " << read.size() / 12 << " telegrams";
  frameferry->signal(SIGTERM);
  EXPECT_EQ(frameferry->wait_exit(program_end_limit_ms), 0);
}

TEST_F(FrameferryProcess, StdoutPrintsEachFrameAndServesNoComfortSoft) {
  PtyPair can_line;
  ASSERT_TRUE(can_line.ok());
  auto frameferry =
      start_frameferry({"COM3", "stdout", "cs_com"}, {{"COM3", can_line.slave_path()}});
  refuse_query(can_line);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  const CsTelegram response = cs_read_answer_telegram(0x180, 0x000c, 0x00d7);
  ASSERT_TRUE(can_line.write(std::vector<std::uint8_t>(response.begin(), response.end())));
  EXPECT_TRUE(frameferry->wait_for_output("03000d0200fa000c00d701ef\n", 5000))
      << frameferry->output();
  EXPECT_NE(frameferry->output().find(" 180 00 [7] d2 00 fa 00 0c 00 d7 "), std::string::npos)
      << frameferry->output();

  frameferry->signal(SIGINT);
  EXPECT_EQ(frameferry->wait_exit(program_end_limit_ms), 0);
}

}  // namespace
