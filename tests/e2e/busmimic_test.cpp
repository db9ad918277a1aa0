// busmimic started as a process on a pseudo-terminal: the test plays the SLCAN host byte by
// byte, our own Elster client and a third-party SLCAN host (python-can) talk to it through a
// socat null-modem pair, and a frame log is replayed by time of day.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "comm/kcan_elster.h"
#include "protocol/kcan_frame.h"
#include "tests/support/busmimic_process.h"
#include "tests/support/can_frames.h"
#include "tests/support/child_process.h"
#include "tests/support/escaped_text.h"
#include "tests/support/eventually.h"
#include "tests/support/null_modem.h"
#include "tests/support/process_threads.h"
#include "tests/support/pty_pair.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/version_flood.h"
#include "tools/busmimic/log_replay.h"

namespace {

using Environment = std::vector<std::pair<std::string, std::string>>;

const std::string banner =
    "busmimic\nSLCAN adapter simulator: answers from the scan table, replays a frame log\n\n";
const std::string usage_text =
    "\nusage:\n  busmimic <com dev> [ <scan table name> ] [ <log file name>] [ \"trace\" ]\n\n"
    "example: busmimic com3 ..\\scan_data.inc \n\n";

// A read of AUSSENTEMP (0x000c) of device 0x180 from ComfortSoft's id, and its answer from the
// built-in table (21.5 degrees).
const std::string read_outside_temperature = "t68073100fa000c0000\r";
const std::string outside_temperature_answer = "t1807D200FA000C00D7\r";

std::string Text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// busmimic on the slave of a pseudo-terminal pair (as COM7); the test is the SLCAN host on
// the master.
class BusmimicOnPty {
 public:
  explicit BusmimicOnPty(std::vector<std::string> extra_arguments = {}) {
    std::vector<std::string> arguments{"COM7"};
    arguments.insert(arguments.end(), extra_arguments.begin(), extra_arguments.end());
    process_ = std::make_unique<ChildProcess>(program_path("busmimic"), arguments,
                                              Environment{{"COM7", pty_.slave_path()}});
  }

  bool WaitReady() { return wait_until_busmimic_answers(pty_); }

  // Sends one line and gives what came back until the line was quiet for quiet_ms.
  std::string Exchange(const std::string& line, int quiet_ms = 300) {
    pty_.write(line);
    return Text(pty_.read_until_quiet(quiet_ms, 3000));
  }

  PtyPair& pty() { return pty_; }
  ChildProcess& process() { return *process_; }

 private:
  PtyPair pty_;
  std::unique_ptr<ChildProcess> process_;
};

TEST(BusmimicOnSlcan, AnswersVersionReadsAndStoresWrites) {
  BusmimicOnPty simulator;
  ASSERT_TRUE(simulator.pty().ok());
  ASSERT_TRUE(simulator.WaitReady()) << simulator.process().output();

  EXPECT_EQ(simulator.Exchange("V\r"), "V1324\r");
  EXPECT_EQ(simulator.Exchange("C\rS1\rO\r"), "") << "set-up commands get no reply";
  EXPECT_EQ(simulator.Exchange(read_outside_temperature), outside_temperature_answer);
  EXPECT_EQ(simulator.Exchange("t6807"
                               "3000fa000c0123\r"),
            "")
      << "a write is not answered";
  EXPECT_EQ(simulator.Exchange(read_outside_temperature), "t1807D200FA000C0123\r")
      << "the write was stored";
  EXPECT_EQ(simulator.Exchange("t6855"
                               "3100fa1234\r"),
            "t1807D200FA12348000\r")
      << "an index the device lacks answers 0x8000";
  EXPECT_EQ(simulator.Exchange("t7007"
                               "3100fa000c0000\r"),
            "")
      << "a sender outside 0x680..0x6FF is ignored";
  EXPECT_EQ(simulator.Exchange("t6807"
                               "e100fa000c0000\r"),
            "")
      << "a receiver without rows is ignored";
  EXPECT_EQ(simulator.Exchange("t6807"
                               "3200fa000c0042\r"),
            "")
      << "a response is taken as a write";
  EXPECT_EQ(simulator.Exchange(read_outside_temperature), "t1807D200FA000C0042\r");
  EXPECT_EQ(simulator.process().output(), banner) << "nothing printed without trace";
}

TEST(BusmimicOnSlcan, TracePrintsEachFrameAndTheElsterValue) {
  BusmimicOnPty simulator({"trace"});
  ASSERT_TRUE(simulator.WaitReady()) << simulator.process().output();
  EXPECT_EQ(simulator.Exchange(read_outside_temperature), outside_temperature_answer);
  ASSERT_TRUE(simulator.process().wait_for_output("t1807D200FA000C00D7\n", 2000))
      << simulator.process().output();
  const std::string output = simulator.process().output();
  EXPECT_EQ(output.rfind(banner, 0), 0u);
  const std::size_t received = output.find(" t68073100fa000c0000\n");
  const std::size_t value = output.find("Elster 180.000c.00d7: AUSSENTEMP = 21.5\n");
  const std::size_t sent = output.find(" t1807D200FA000C00D7\n");
  ASSERT_NE(received, std::string::npos) << output;
  ASSERT_NE(value, std::string::npos) << output;
  ASSERT_NE(sent, std::string::npos) << output;
  EXPECT_LT(received, value);
  EXPECT_LT(value, sent);
  EXPECT_EQ(output.rfind("recv: ", received), output.rfind('\n', received) + 1) << output;
  EXPECT_EQ(output.rfind("send: ", sent), output.rfind('\n', sent) + 1) << output;
}

// The host writes a request with its CR and, in the same chunk, the start of the next; the
// rest of that one follows 5 ms later. The first answer goes out while the second request is
// half read, and the second is answered all the same. The rest must come within the line's
// 50 ms gap: a round in which this test, on a busy machine, wrote it later says nothing of
// the simulator and is not counted.
TEST(BusmimicOnSlcan, RequestHalfReadWhileAnAnswerGoesOutIsAnswered) {
  BusmimicOnPty simulator;
  ASSERT_TRUE(simulator.WaitReady()) << simulator.process().output();
  const std::string second_request = "t68053100fa1234\r";
  const std::string answers = outside_temperature_answer + "t1807D200FA12348000\r";
  constexpr int rounds_to_count = 20;
  constexpr auto rest_in_time = std::chrono::milliseconds(40);
  int counted = 0;
  int round = 0;
  for (; round < 5 * rounds_to_count && counted < rounds_to_count; ++round) {
    const auto half_sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(simulator.pty().write(read_outside_temperature + second_request.substr(0, 8)));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(simulator.pty().write(second_request.substr(8)));
    if (std::chrono::steady_clock::now() - half_sent >= rest_in_time) {
      simulator.pty().read_until_quiet(100, 2000);
      continue;
    }
    ++counted;
    std::string got = Text(simulator.pty().read_exactly(answers.size(), 2000));
    got += Text(simulator.pty().read_until_quiet(100, 2000));
    if (got != answers) {
      std::ostringstream shown;
      print_escaped(shown, got.c_str());
      FAIL() << "round " << round << ", the " << counted << ". inside the gap, gave "
             << shown.str();
    }
  }
  EXPECT_EQ(counted, rounds_to_count) << "rounds with their rest inside the gap, of " << round;
}

TEST(BusmimicOnSlcan, SignalsEndTheRunInOrder) {
  for (int signal_number : {SIGINT, SIGTERM}) {
    BusmimicOnPty simulator;
    ASSERT_TRUE(simulator.WaitReady()) << simulator.process().output();
    simulator.process().signal(signal_number);
    EXPECT_EQ(simulator.process().wait_exit(program_end_limit_ms), std::optional<int>(0))
        << "signal " << signal_number << "\n"
        << simulator.process().output();
  }
}

// Idle, the main loop waits for a frame in the ring: over 200 ms of silence it wakes at most
// 20 times (a pass every millisecond would wake some 200 times). A request is then answered
// and a stop ends the run.
TEST(BusmimicOnSlcan, MainLoopSleepsWhenIdleAndWakesForARequestAndAStop) {
  BusmimicOnPty simulator;
  ASSERT_TRUE(simulator.WaitReady()) << simulator.process().output();
  const pid_t pid = simulator.process().pid();
  const unsigned long long before = voluntary_switches(pid, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_LE(voluntary_switches(pid, true) - before, 20u);

  EXPECT_EQ(simulator.Exchange(read_outside_temperature), outside_temperature_answer);
  simulator.process().signal(SIGINT);
  EXPECT_EQ(simulator.process().wait_exit(program_end_limit_ms), std::optional<int>(0));
}

// A host that asks for the version again and again at the line's pace and never reads the
// answers: each answer is followed by a 10 ms pause, so the simulator's reader always finds
// more waiting. A stop ends the run in order all the same.
TEST(BusmimicOnSlcan, AStopEndsTheRunWhileVersionRequestsFloodIn) {
  BusmimicOnPty simulator;
  ASSERT_TRUE(simulator.WaitReady()) << simulator.process().output();
  std::optional<int> code;
  {
    VersionFlood host(simulator.pty());
    // Half a second of requests first: the stop comes while the reader is deep in them.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    simulator.process().signal(SIGTERM);
    code = simulator.process().wait_exit(program_end_limit_ms);
  }
  EXPECT_EQ(code, std::optional<int>(0)) << simulator.process().output();
}

TEST(BusmimicOnSlcan, AnAdapterPortThatGoesAwayIsReportedOnceAndEndsTheRun) {
  BusmimicOnPty simulator;
  ASSERT_TRUE(simulator.WaitReady()) << simulator.process().output();
  simulator.pty().hang_up();
  EXPECT_EQ(simulator.process().wait_exit(program_end_limit_ms), std::optional<int>(255))
      << simulator.process().output();
  EXPECT_EQ(simulator.process().output(), banner + "Input/output error\n");
}

// Milliseconds since local midnight, as busmimic reads the time of day.
std::uint32_t LocalMsOfDay() {
  timeval now{};
  gettimeofday(&now, nullptr);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return static_cast<std::uint32_t>(
      ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + now.tv_usec / 1000);
}

// Whether a replay started now could cross midnight, or run in the minutes after it, in which
// the replay starts its log again once the log is through.
bool TooCloseToMidnight(std::uint32_t now_ms) {
  return now_ms < LogReplay::rewind_window_ms + 10000 || now_ms > 86400000 - 30000;
}

std::string LogLine(KCanFrame frame, std::uint32_t counter, std::uint32_t ms) {
  frame.counter = counter;
  frame.day = 9862;
  frame.ms = ms;
  char text[256];
  return frame.Format(text, sizeof text);
}

TEST(BusmimicReplay, LoggedFramesGoOutByTimeOfDayAndUpdateTheTable) {
  const std::uint32_t now = LocalMsOfDay();
  if (TooCloseToMidnight(now)) GTEST_SKIP() << "too close to midnight";
  const KCanFrame past = MakeFrame(0x181, {0x62, 0x00, 0xfa, 0x00, 0x0c, 0x00, 0x01});
  const KCanFrame own_request = MakeFrame(0x680, {0x31, 0x00, 0xfa, 0x00, 0x0c, 0x00, 0x00});
  const KCanFrame answer_to_0x680 = MakeFrame(0x180, {0xd2, 0x00, 0xfa, 0x00, 0x0c, 0x00, 0x02});
  const KCanFrame response = MakeFrame(0x180, {0x62, 0x00, 0xfa, 0x00, 0x0c, 0x01, 0x11});
  const std::string response_line = LogLine(response, 4, now + 2500);
  TempDir folder;
  const std::string log = folder.Write(
      "replay.log", LogLine(past, 1, now - 5000) + LogLine(own_request, 2, now + 2000) +
                        LogLine(answer_to_0x680, 3, now + 2200) + response_line);

  BusmimicOnPty simulator({log, "trace"});
  ASSERT_TRUE(simulator.WaitReady()) << simulator.process().output();
  ASSERT_TRUE(simulator.process().wait_for_output("log file read: frame count 4\n\n", 1000));
  ASSERT_TRUE(simulator.process().wait_for_output(response_line, 8000))
      << simulator.process().output();
  EXPECT_EQ(Text(simulator.pty().read_until_quiet(300, 3000)), "t18076200FA000C0111\r")
      << "only the response went on the bus";
  const std::string output = simulator.process().output();
  for (std::uint32_t counter : {1u, 2u, 3u}) {
    char head[16];
    std::snprintf(head, sizeof head, "%3u  ", counter);
    EXPECT_EQ(output.find(std::string("\n") + head), std::string::npos)
        << "frame " << counter << " printed:\n"
        << output;
  }
  EXPECT_EQ(simulator.Exchange(read_outside_temperature), "t1807D200FA000C0111\r")
      << "the replayed value is in the table";
}

// A logged time beyond the day (25:00) would never fall due; taken as a frame, it held back
// every frame after it.
TEST(BusmimicReplay, ALineWhoseTimeIsNoTimeOfDayIsSkipped) {
  const std::uint32_t now = LocalMsOfDay();
  if (TooCloseToMidnight(now)) GTEST_SKIP() << "too close to midnight";
  const KCanFrame beyond = MakeFrame(0x180, {0x62, 0x00, 0xfa, 0x00, 0x0c, 0x00, 0x05});
  const KCanFrame response = MakeFrame(0x180, {0x62, 0x00, 0xfa, 0x00, 0x0c, 0x01, 0x22});
  TempDir folder;
  const std::string log = folder.Write(
      "beyond.log", LogLine(beyond, 1, 25 * 3600000) + LogLine(response, 2, now + 1500));

  BusmimicOnPty simulator({log});
  ASSERT_TRUE(simulator.WaitReady()) << simulator.process().output();
  ASSERT_TRUE(simulator.process().wait_for_output("log file read: frame count 1\n\n", 1000))
      << simulator.process().output();
  EXPECT_EQ(Text(simulator.pty().read_until_quiet(2500, 6000)), "t18076200FA000C0122\r");
}

// A log file whose name holds a backslash, as a file dialog may give it, is that file.
TEST(BusmimicReplay, LogNamedWithABackslashIsReplayed) {
  const std::uint32_t now = LocalMsOfDay();
  if (TooCloseToMidnight(now)) GTEST_SKIP() << "too close to midnight";
  const KCanFrame response = MakeFrame(0x180, {0x62, 0x00, 0xfa, 0x00, 0x0c, 0x01, 0x33});
  TempDir folder;
  const std::string log = folder.Write("day\\frames.log", LogLine(response, 1, now + 1500));

  BusmimicOnPty simulator({log});
  ASSERT_TRUE(simulator.WaitReady()) << simulator.process().output();
  ASSERT_TRUE(simulator.process().wait_for_output("log file read: frame count 1\n\n", 1000))
      << simulator.process().output();
  EXPECT_EQ(Text(simulator.pty().read_until_quiet(2500, 6000)), "t18076200FA000C0133\r");
}

TEST(BusmimicOnNullModem, OurElsterClientReadsThroughIt) {
  NullModem cable;
  ASSERT_TRUE(cable.ready()) << cable.error();
  ChildProcess simulator(program_path("busmimic"), {"COM7"}, Environment{{"COM7", cable.end_a()}});
  ScopedEnv port("COM8", cable.end_b().c_str());
  KCanElster client;
  ASSERT_TRUE(client.Init("COM8", 0x680));
  client.Resume();
  client.TxFrame.InitElsterRead(0x680, 0x180, 0x000c);
  // busmimic answers once it has started and opened its end of the cable.
  ASSERT_TRUE(eventually([&] { return client.SendRequest(1, true, 250); },
                         std::chrono::milliseconds(program_start_limit_ms)))
      << simulator.output();
  EXPECT_EQ(client.RxFrame.id, 0x180u);
  EXPECT_EQ(client.RxFrame.GetElsterIndex(), 0x000c);
  EXPECT_EQ(client.RxFrame.GetElsterValue(), 0x00d7);
  client.Stop();
}

// A host that knows nothing of this system: python-can's slcan interface.
const char* python_host = R"(import sys, time
import can

bus = can.Bus(interface="slcan", channel=sys.argv[1], bitrate=20000, sleep_after_open=0.05)
version = (None, None)
for attempt in range(50):
    version = bus.get_version(0.2)
    if version[0] is not None:
        break
print("version", version[0], version[1])

def ask(tag, data, sender=0x680, wait=1.0):
    bus.send(can.Message(arbitration_id=sender, data=data, is_extended_id=False))
    message = bus.recv(wait)
    if message is None:
        print(tag, "none")
    else:
        print(tag, "%03x" % message.arbitration_id, bytes(message.data).hex())

ask("read", [0x31, 0x00, 0xfa, 0x00, 0x0c, 0x00, 0x00])
ask("write", [0x30, 0x00, 0xfa, 0x00, 0x0c, 0x01, 0x23], wait=0.5)
ask("foreign", [0x31, 0x00, 0xfa, 0x00, 0x0c, 0x00, 0x00], sender=0x700, wait=0.5)
ask("read-back", [0x31, 0x00, 0xfa, 0x00, 0x0c, 0x00, 0x00])
bus.shutdown()
print("done")
)";

TEST(BusmimicOnNullModem, PythonCanHostTalksToIt) {
  NullModem cable;
  ASSERT_TRUE(cable.ready()) << cable.error();
  TempDir folder;
  const std::string script = folder.Write("slcan_host.py", python_host);
  ChildProcess simulator(program_path("busmimic"), {"COM7", "trace"},
                         Environment{{"COM7", cable.end_a()}});
  ChildProcess host("/usr/bin/python3", {script, cable.end_b()});
  ASSERT_TRUE(host.wait_for_output("done", 20000)) << host.output() << simulator.output();
  EXPECT_EQ(host.wait_exit(program_end_limit_ms), std::optional<int>(0));
  const std::string output = host.output();
  EXPECT_NE(output.find("version 13 24\n"), std::string::npos) << output;
  EXPECT_NE(output.find("read 180 d200fa000c00d7\n"), std::string::npos) << output;
  EXPECT_NE(output.find("write none\n"), std::string::npos) << output;
  EXPECT_NE(output.find("foreign none\n"), std::string::npos) << output;
  EXPECT_NE(output.find("read-back 180 d200fa000c0123\n"), std::string::npos) << output;
  EXPECT_NE(simulator.output().find("Elster 180.000c.0123: AUSSENTEMP = 29.1\n"), std::string::npos)
      << simulator.output();
}

TEST(BusmimicCommandLine, UsageAndLoadErrors) {
  TempDir folder;
  const std::string log = folder.Write(
      "frames.LOG", "  1  1.1.2027 08:00:00.000       180 00 [7] d2 00 fa 00 0c 00 d7\n");
  const std::string frameless = folder.Write("frameless.log", "no frames\n");
  const std::string missing_table = folder.File("missing.inc");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string output;
    int exit_code;
  };
  const Case cases[] = {
      {"no device", {}, banner + usage_text, 255},
      {"only trace", {"trace"}, banner + usage_text, 255},
      {"two logs", {"COM7", log, log}, banner + usage_text, 255},
      {"five words", {"COM7", "a", "b", "c"}, banner + usage_text, 255},
      {"Trace is a table name",
       {"COM7", "Trace"},
       banner + "\nscan table \"Trace\" not loaded\n" + usage_text,
       255},
      {"table fails, log still read",
       {"COM7", missing_table, log},
       banner + "\nscan table \"" + missing_table + "\" not loaded\n\nreading log file \"" + log +
           "\" ...\nlog file read: frame count 1\n\n" + usage_text,
       255},
      {"log without frames",
       {"COM7", frameless, "trace"},
       banner + "\nreading log file \"" + frameless + "\" ...\nlog file read: frame count 0\n\n" +
           usage_text,
       255},
      {"missing log",
       {"COM7", folder.File("gone.log")},
       banner + "\nlog file \"" + folder.File("gone.log") + "\" not loaded\n" + usage_text,
       255},
  };
  for (const Case& c : cases) {
    ChildProcess process(program_path("busmimic"), c.arguments);
    const std::optional<int> code = process.wait_exit(program_end_limit_ms);
    ASSERT_TRUE(code) << c.name << " did not end:\n" << process.output();
    EXPECT_EQ(*code, c.exit_code) << c.name;
    // The exit can be seen before the last output has been collected.
    process.wait_for_output(c.output, 2000);
    EXPECT_EQ(process.output(), c.output) << c.name;
  }
}

TEST(BusmimicCommandLine, DeviceThatDoesNotOpen) {
  ChildProcess process(program_path("busmimic"), {"COM9"}, Environment{{"COM9", "/nonexistent"}});
  EXPECT_EQ(process.wait_exit(program_end_limit_ms), std::optional<int>(255));
  process.wait_for_output(banner, 2000);
  const std::string output = process.output();
  EXPECT_EQ(output.rfind(banner, 0), 0u) << output;
  EXPECT_EQ(output.find("usage:"), std::string::npos) << output;
}

TEST(BusmimicCommandLine, LogNamedInCapitalsIsReplayedWithTheBuiltInTable) {
  TempDir folder;
  const std::string log =
      folder.Write("DAY.LOG", "  1  1.1.2027 00:00:00.000       180 00 [7] 62 00 fa 00 0c 00 d7\n");
  BusmimicOnPty simulator({log});
  ASSERT_TRUE(simulator.WaitReady()) << simulator.process().output();
  EXPECT_EQ(simulator.Exchange(read_outside_temperature), outside_temperature_answer);
  const std::string loaded =
      banner + "\nreading log file \"" + log + "\" ...\nlog file read: frame count 1\n\n";
  simulator.process().wait_for_output(loaded, 2000);
  EXPECT_EQ(simulator.process().output(), loaded);
}

}  // namespace
