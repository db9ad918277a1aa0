// The console programs while nobody takes their console's output: a terminal held with Ctrl+S
// (flow control on, the stop character sent from the far end, which holds a writer at once),
// or a pipe whose reader takes nothing. The programs that serve a line answer and relay as
// with a console that is read, and a held console costs only console lines: once it takes
// output again it gets whole lines and, for those left out, a line with their count. The
// programs whose printing is their work wait for the console, and one stop ends the wait.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/busmimic_process.h"
#include "tests/support/can_server_port.h"
#include "tests/support/child_process.h"
#include "tests/support/comfortsoft_standin.h"
#include "tests/support/eventually.h"
#include "tests/support/frameferry_relaying.h"
#include "tests/support/loopback_server.h"
#include "tests/support/process_threads.h"
#include "tests/support/pty_pair.h"
#include "tests/support/simulation_read_lines.h"
#include "tests/support/slcan_adapter_standin.h"
#include "tests/support/text_lines.h"

namespace {

using namespace std::chrono_literals;
using Console = ChildProcess::Console;

const Console held_consoles[] = {Console::held_terminal, Console::held_pipe};

const char* name_of(Console console) {
  return console == Console::held_terminal ? "held terminal" : "pipe not read";
}

// A read of AUSSENTEMP (0x000c) of device 0x180 from ComfortSoft's id, and its answer from the
// built-in table (21.5 degrees), as an SLCAN host and adapter write them.
const std::string slcan_read_request = "t68073100fa000c0000\r";
const std::string slcan_read_answer = "t1807D200FA000C00D7\r";

// What a released console got, line by line: how many lines matched `line_form`, how many
// were counted as left out, and the first line that is neither (a line cut short, or text of
// two lines run together).
struct ConsoleLines {
  int matching = 0;
  int left_out = 0;
  int count_lines = 0;
  std::string stray;
};

// A line of the program's own kind, or one of its other lines (its banner, its start).
using LineTest = std::function<bool(const std::string&)>;

ConsoleLines sort_lines(const std::string& output, const LineTest& program_line,
                        const LineTest& other_line) {
  ConsoleLines lines;
  std::string rest;
  for (const std::string& line : text_lines::whole_lines(output, &rest)) {
    if (program_line(line)) {
      ++lines.matching;
    } else if (const auto count = text_lines::left_out_count(line)) {
      lines.left_out += static_cast<int>(*count);
      ++lines.count_lines;
    } else if (!other_line(line) && lines.stray.empty()) {
      lines.stray = line;
    }
  }
  if (!rest.empty() && lines.stray.empty()) lines.stray = rest + " (no line end)";
  return lines;
}

// Whether `line` is one of `lines`.
LineTest one_of(std::vector<std::string> lines) {
  return [lines = std::move(lines)](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
}

// Whether `line` is `expected`.
LineTest exactly(std::string expected) {
  return [expected = std::move(expected)](const std::string& line) { return line == expected; };
}

// Every line a program printed, in order, each as the test of its form (its time or counter
// is the program's own).
struct PrintedLines {
  std::vector<LineTest> lines;
  PrintedLines& Add(const LineTest& form, int times = 1) {
    lines.insert(lines.end(), static_cast<std::size_t>(times), form);
    return *this;
  }
};


// Releases the console, collects what it gets until nothing more comes, then stops the
// program in order; gives all it printed.
std::string release_then_stop(ChildProcess& program) {
  program.release_console();
  std::size_t before = 0;
  eventually(
      [&] {
        const std::size_t now = program.output().size();
        const bool quiet = now > 0 && now == before;
        before = now;
        return quiet;
      },
      std::chrono::milliseconds(program_end_limit_ms), 500ms);
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait_exit(program_end_limit_ms), std::optional<int>(0));
  return program.output();
}

// busmimic with trace prints three lines a request (the frame received, its Elster value, the
// answer): a thousand requests print some 130 kB, more than the console and the program hold.
TEST(HeldConsole, BusmimicAnswersEveryRequestAndTheConsoleGetsWholeLinesAndTheirCount) {
  const int requests = 1000;
  for (const Console console : held_consoles) {
    SCOPED_TRACE(name_of(console));
    PtyPair line;
    ASSERT_TRUE(line.ok());
    ChildProcess busmimic(program_path("busmimic"), {"COM7", "trace"},
                          {{"COM7", line.slave_path()}}, console);
    ASSERT_TRUE(wait_until_busmimic_answers(line));
    int answered = 0;
    for (int request = 0; request < requests; ++request) {
      line.write(slcan_read_request);
      const std::vector<std::uint8_t> reply = line.read_exactly(slcan_read_answer.size(), 2000);
      if (std::string(reply.begin(), reply.end()) != slcan_read_answer) break;
      ++answered;
    }
    EXPECT_EQ(answered, requests);
    const ConsoleLines lines = sort_lines(
        release_then_stop(busmimic),
        [](const std::string& printed) {
          return (printed.starts_with("recv: ") && printed.ends_with(" t68073100fa000c0000")) ||
                 printed == "Elster 180.000c.00d7: AUSSENTEMP = 21.5" ||
                 (printed.starts_with("send: ") && printed.ends_with(" t1807D200FA000C00D7"));
        },
        one_of({"busmimic",
                "SLCAN adapter simulator: answers from the scan table, replays a frame log", ""}));
    EXPECT_EQ(lines.stray, "");
    EXPECT_GE(lines.count_lines, 1);
    EXPECT_EQ(lines.matching + lines.left_out, 3 * requests);
  }
}

// quendel_dos answers every read at the pace ComfortSoft asks, and once released the console
// gets the decoded line of each, whole.
TEST(HeldConsole, QuendelDosAnswersEveryReadAndTheConsoleGetsItsLinesWhole) {
  const int reads = 40;
  const CsTelegram read = cs_read_telegram(0x180, 0x000c);
  const CsTelegram answer = cs_read_answer_telegram(0x180, 0x000c, 0x00d7);
  for (const Console console : held_consoles) {
    SCOPED_TRACE(name_of(console));
    PtyPair line;
    ASSERT_TRUE(line.ok());
    ComfortSoftStandin comfortsoft(line, true);
    ChildProcess quendel_dos(program_path("quendel_dos"), {"COM7"}, {{"COM7", line.slave_path()}},
                             console);
    ASSERT_TRUE(comfortsoft.send_until_answered(read, answer, 100));
    int answered = 1;
    for (int more = 1; more < reads; ++more) {
      if (comfortsoft.exchange(read) != answer) break;
      ++answered;
    }
    EXPECT_EQ(answered, reads);
    const ConsoleLines lines = sort_lines(
        release_then_stop(quendel_dos), one_of({"Elster 180.000c.00d7: AUSSENTEMP = 21.5"}),
        one_of({"quendel (simulation only)",
                "ComfortSoft bridge answering from the scan table; Ctrl+C stops it", "",
                "Kennwort: 18951  Version: 74-07", "== stop"}));
    EXPECT_EQ(lines.stray, "");
    EXPECT_EQ(lines.left_out, 0);
    EXPECT_EQ(lines.matching, reads);
  }
}

// Bus frame `number`, whose value (AUSSENTEMP's, of device 0x180) the number is, as an SLCAN
// adapter hands it over, as frameferry relays it to ComfortSoft, and how its dump line ends.
std::string numbered_frame(int number) {
  char line[32];
  std::snprintf(line, sizeof line, "t1807D200FA000C%04X\r", static_cast<unsigned>(number));
  return line;
}
CsTelegram numbered_telegram(int number) {
  return cs_read_answer_telegram(0x180, 0x000c, static_cast<std::uint16_t>(number));
}
LineTest numbered_dump_line(int number) {
  const auto shown = [](int byte) { return byte >= 0x20 && byte <= 0x7e ? char(byte) : '.'; };
  char end[64];
  std::snprintf(end, sizeof end, "       180 00 [7] d2 00 fa 00 0c %02x %02x     .....%c%c",
                number >> 8, number & 0xff, shown(number >> 8), shown(number & 0xff));
  return [end = std::string(end)](const std::string& line) { return line.ends_with(end); };
}

// frameferry with trace relays a busy bus to ComfortSoft, a frame every 2 ms as an SLCAN
// adapter sends them, and prints each: every frame reaches ComfortSoft while its console is
// held and after it is released, and the console gets whole lines, with one line for the
// lines left out while it was held that counts them exactly. The frames are numbered, so
// that each line the console shows or counts is known.
TEST(HeldConsole, FrameferryRelaysEveryBusFrameAndTheConsoleGetsWholeLinesAndTheirCount) {
  const int frames_while_held = 1500;
  const int frames = 2000;
  for (const Console console : held_consoles) {
    SCOPED_TRACE(name_of(console));
    FrameferryRelaying relay(console, true);
    ASSERT_TRUE(relay.relaying());
    ChildProcess& frameferry = relay.program();
    // What reaches ComfortSoft, as it comes, until every frame came (then a short look that
    // nothing more follows), or nothing came within the end limit.
    std::atomic<std::size_t> relayed_bytes{0};
    auto taken = std::async(std::launch::async, [&] {
      std::vector<std::uint8_t> bytes;
      for (;;) {
        const bool all_came = bytes.size() >= frames * 12u;
        const std::vector<std::uint8_t> more =
            relay.comfortsoft_line().read_exactly(12, all_came ? 300 : program_end_limit_ms);
        bytes.insert(bytes.end(), more.begin(), more.end());
        relayed_bytes = bytes.size();
        if (more.size() < 12) return bytes;
      }
    });
    for (int frame = 0; frame < frames_while_held; ++frame) {
      relay.adapter().reply(numbered_frame(frame));
      std::this_thread::sleep_for(2ms);
    }
    // Each frame is printed before it goes to ComfortSoft: once all have gone, the console
    // and the program's queue have overflowed. Released, the console then takes what
    // follows as the bus goes on.
    EXPECT_TRUE(eventually([&] { return relayed_bytes >= frames_while_held * 12u; },
                           std::chrono::milliseconds(program_end_limit_ms), 10ms));
    frameferry.release_console();
    for (int frame = frames_while_held; frame < frames; ++frame) {
      relay.adapter().reply(numbered_frame(frame));
      std::this_thread::sleep_for(2ms);
    }
    const std::vector<std::uint8_t> bytes = taken.get();
    int relayed_in_order = 0;
    while (static_cast<std::size_t>(relayed_in_order + 1) * 12 <= bytes.size()) {
      const CsTelegram expected = numbered_telegram(relayed_in_order);
      if (!std::equal(expected.begin(), expected.end(), bytes.begin() + relayed_in_order * 12))
        break;
      ++relayed_in_order;
    }
    EXPECT_EQ(relayed_in_order, frames);
    EXPECT_EQ(bytes.size(), static_cast<std::size_t>(frames) * 12);
    // The banner, each request of its device-code query to the bus and the frame that refused
    // it, then each frame relayed.
    PrintedLines printed;
    printed.Add(exactly("frameferry"))
        .Add(exactly("CAN bus relay to ComfortSoft"))
        .Add(exactly(""));
    for (int request = 0; request < 10; ++request) {
      printed.Add([](const std::string& shown) { return shown.starts_with("     680 00 [5] "); });
      printed.Add([](const std::string& shown) {
        return shown.ends_with("       700 00 [1] aa" + std::string(23, ' ') + ".");
      });
    }
    for (int frame = 0; frame < frames; ++frame) printed.Add(numbered_dump_line(frame));
    EXPECT_TRUE(is_kept_lines_and_count(release_then_stop(frameferry), printed.lines));
  }
}

// A device gone while the console is held ends each serving program at once with its exit
// code, as with a console that is read: the loss is never hidden behind a waiting line.
TEST(HeldConsole, ADeviceGoneEndsAServingProgramWithItsExitCode) {
  struct Case {
    const char* program;
    std::vector<std::string> arguments;
    int exit_code;
  };
  const Case cases[] = {{"quendel_dos", {"COM7"}, 256 - 4},
                        {"busmimic", {"COM7", "trace"}, 255},
                        {"frameferry", {"COM7", "COM8", "trace"}, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    PtyPair line;
    PtyPair other_line;
    ASSERT_TRUE(line.ok() && other_line.ok());
    ChildProcess program(program_path(c.program), c.arguments,
                         {{"COM7", line.slave_path()}, {"COM8", other_line.slave_path()}},
                         Console::held_terminal);
    // Open and in its loop (frameferry in its device-code query): its first bytes came.
    ASSERT_TRUE(eventually(
        [&] {
          line.write("V\r");
          return !line.read_until_quiet(50, 200).empty();
        },
        std::chrono::milliseconds(program_start_limit_ms), 10ms));
    line.hang_up();
    EXPECT_EQ(program.wait_exit(program_end_limit_ms), std::optional<int>(c.exit_code));
  }
}

// frameferry printing the bus in place of ComfortSoft's port, and busquery printing the
// server's answers, wait for a held console: their printing is what they are for. One stop
// ends the wait.
TEST(HeldConsole, OneStopEndsAProgramWhosePrintingWaitsForTheConsole) {
  {
    PtyPair can_line;
    ASSERT_TRUE(can_line.ok());
    SlcanAdapterStandin adapter(can_line);
    ChildProcess frameferry(program_path("frameferry"), {"COM3", "stdout"},
                            {{"COM3", can_line.slave_path()}}, Console::held_terminal);
    ASSERT_TRUE(adapter.refuse_frame_lines(10, program_start_limit_ms));
    // A second of the bus prints some 40 kB, more than the console and the program hold.
    for (int frame = 0; frame < 500; ++frame) {
      adapter.reply(slcan_read_answer);
      std::this_thread::sleep_for(2ms);
    }
    // Held, and waiting in its print: the console takes nothing, and while the bus goes on
    // at an adapter's pace (a chunk every 16 ms) the relay's thread, which prints each frame,
    // does not wake once; the program runs on. A relay that left the lines out would wake
    // for every frame.
    ASSERT_TRUE(eventually([&] { return frameferry.console_held(); },
                           std::chrono::milliseconds(program_start_limit_ms), 5ms));
    const bool asleep_in_its_print = eventually(
        [&] {
          const unsigned long long before = voluntary_switches(frameferry.pid(), true);
          for (int chunk = 0; chunk < 10; ++chunk) {
            adapter.reply(slcan_read_answer);
            std::this_thread::sleep_for(16ms);
          }
          return voluntary_switches(frameferry.pid(), true) == before;
        },
        std::chrono::milliseconds(program_start_limit_ms), 0ms);
    EXPECT_TRUE(asleep_in_its_print) << "the relay's thread woke while its console was held";
    ASSERT_EQ(frameferry.wait_exit(0), std::nullopt) << "ended before the stop";
    frameferry.signal(SIGTERM);
    EXPECT_EQ(frameferry.wait_exit(program_end_limit_ms), std::optional<int>(0));
  }
  {
    CanServerPortClaim claim;
    ASSERT_TRUE(claim.held()) << "port 5524 stayed claimed";
    const std::string telegram = "0d 00 0d 01 00 0b 00 00 00 00";
    LoopbackServer server(
        {LoopbackServer::Step().Read(LoopbackServer::Request::none).Send(telegram + " 00 26\n")},
        true, CanServerPortClaim::port);
    ChildProcess busquery(program_path("busquery"), {"127.0.0.1"}, {}, Console::held_terminal);
    // Each line prints some 50 characters; these print far more than the console holds.
    const int typed_lines = 1500;
    std::string typed;
    for (int line = 0; line < typed_lines; ++line) typed += telegram + "\n";
    ASSERT_TRUE(busquery.write_stdin(typed));
    // Held once the requests stop, well before the last typed line.
    std::size_t served = 0;
    ASSERT_TRUE(eventually(
        [&] {
          const std::size_t before = served;
          served = server.requests().size();
          return served > 0 && served == before;
        },
        30s, 500ms));
    EXPECT_LT(served, static_cast<std::size_t>(typed_lines));
    busquery.signal(SIGTERM);
    EXPECT_EQ(busquery.wait_exit(program_end_limit_ms), std::optional<int>(0));
  }
}

}  // namespace
