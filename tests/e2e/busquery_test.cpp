/*
 * Runs the busquery program as a child process, types lines into its standard input and compares
 * its output, byte for byte, with the expected dialogue. Where an exchange is wanted, a scripted
 * loopback server answers, one step for each connection, and keeps the request texts for a second
 * comparison. Expected outputs are put together from the banner, the address line and the closing
 * words. The CAN server's port is fixed, so tests that listen on it or need it refused hold a
 * claim on it first. The later tests cover unusable addresses, the ways to end the dialogue, the
 * command line and stop signals.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/can_server_port.h"
#include "tests/support/child_process.h"
#include "tests/support/escaped_text.h"
#include "tests/support/loopback_server.h"

using namespace std::chrono_literals;
using Step = LoopbackServer::Step;

namespace {

// A bound for busquery's output and the server's requests, which no test here judges: it
// covers the program's start on a busy machine.
constexpr int wait_ms = program_start_limit_ms;

// The blank after \x94 also ends the hex escape: a "d" or "e" straight after it would be read as
// further hex digits. Blank and backspace are part of the compared bytes.
const std::string banner =
    "Elster-Kromschr\x94 \bder TCP/IP client\n"
    "sends each typed line to the CAN server and prints its answer\n"
    "\n";
const std::string usage = "usage:\n  busquery <ip address host> [ \"binary_protocol\" ]\n\n";
// Starts with the prompt that was waiting when the end came, so a dialogue stopped in the middle
// of an exchange cannot use this text.
const std::string goodbye = ">> bye-bye\n\n";

std::string used_address(const std::string& host) { return "used IP address " + host + "\n\n"; }

// A CAN server stand-in on 127.0.0.1:5524. busquery sends one line feed after its line, so
// the server cannot wait for the empty line of a full request: it takes what came within
// request_limit as the request.
class BusqueryWithServer : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test serves on a port it does not
  // hold.
  void SetUp() override { ASSERT_TRUE(claim.held()) << "port 5524 stayed claimed"; }

  // Takes one step for each line that is expected to connect, in typing order. Call it before
  // busquery starts, since the request limit is set only after the server has been made.
  void Serve(std::vector<Step> script) {
    server.emplace(std::move(script), false, CanServerPortClaim::port);
    server->request_limit = 400ms;
  }

  // Declared before the server and so destroyed after it: the claim outlasts the listener.
  CanServerPortClaim claim;
  std::optional<LoopbackServer> server;
};

TEST_F(BusqueryWithServer, SendsTypedLinesAndPrintsTheAnswers) {
  Serve({Step().Send("0d 00 0d 01 00 0b 00 00 00 00 00 26\n"),
         Step().Send("55555555555555555555 03 52\n"), Step().Send("What?\n")});
  // The last word "binary_protocol" changes nothing: the lines still go as text.
  ChildProcess busquery(program_path("busquery"), {"127.0.0.1", "binary_protocol"});
  ASSERT_TRUE(busquery.started());
  // The final "." is replaced by the sum of the bytes in two bytes: 0d + 0d + 01 + 0b = 26 hex, so
  // "00 26" is sent. The second line has no "." and loses only its leading blanks and its CR; the
  // third loses its trailing blanks and keeps the inner ones. "end" is not sent, which leaves
  // three requests.
  busquery.write_stdin(
      "0d 00 0d 01 00 0b 00 00 00 00.\n"
      "  0d000d01000b000000000026\r\n"
      "En quelle langue   \n"
      "end\n");
  // The closing words are awaited before the exit, because an exit can be seen before the last
  // output has been collected.
  ASSERT_TRUE(busquery.wait_for_output("bye-bye", wait_ms)) << busquery.output();
  EXPECT_EQ(busquery.wait_exit(program_end_limit_ms), 0);

  EXPECT_EQ(busquery.output(), banner + used_address("127.0.0.1") +
                                   ">> connected\n0d 00 0d 01 00 0b 00 00 00 00 00 26\n"
                                   ">> connected\n55555555555555555555 03 52\n"
                                   ">> connected\nWhat?\n" +
                                   goodbye);
  EXPECT_EQ(server->requests(), (std::vector<std::string>{
                                    "0d 00 0d 01 00 0b 00 00 00 00 00 26\n",
                                    "0d000d01000b000000000026\n",
                                    "En quelle langue\n",
                                }));
}

TEST_F(BusqueryWithServer, PrintsNothingForAMissingOrUnfinishedAnswer) {
  // In order: no answer at all, an empty line, 36 characters without a line feed, and a part of a
  // line cut off by the close. The fifth step answers properly and so shows that the dialogue
  // survives the other four.
  Serve({Step().Close(), Step().Send("\n"), Step().Send(std::string(36, '0')),
         Step().Send("0d 00").Close(), Step().Send("answer\n")});
  ChildProcess busquery(program_path("busquery"), {"127.0.0.1"});
  ASSERT_TRUE(busquery.started());
  busquery.write_stdin("one\ntwo\nthree\nfour\nfive\n");
  // Waiting for the prompt after the answer makes sure that the fifth exchange is over before the
  // input is closed. The bound is doubled because five exchanges run one after the other.
  ASSERT_TRUE(busquery.wait_for_output("answer\n>> ", wait_ms * 2)) << busquery.output();
  busquery.close_stdin();
  ASSERT_TRUE(busquery.wait_for_output("bye-bye", wait_ms)) << busquery.output();
  EXPECT_EQ(busquery.wait_exit(program_end_limit_ms), 0);

  EXPECT_EQ(busquery.output(), banner + used_address("127.0.0.1") +
                                   ">> connected\n>> connected\n>> connected\n>> connected\n"
                                   ">> connected\nanswer\n" +
                                   goodbye);
  // A line whose answer failed was still sent, and sent once.
  EXPECT_EQ(server->requests().size(), 5u);
}

TEST(BusqueryWithoutServer, SaysNotConnectedAndGoesOn) {
  CanServerPortClaim claim;
  ASSERT_TRUE(claim.held());
  // Keeps the port in a state that refuses connections, so the result does not depend on what else
  // runs on this machine.
  RefusingPort refusing(CanServerPortClaim::port);
  ASSERT_TRUE(refusing.bound());
  ChildProcess busquery(program_path("busquery"), {"127.0.0.1"});
  ASSERT_TRUE(busquery.started());
  busquery.write_stdin("0d 00 0d 01 00 0b 00 00 00 00\nagain\n");
  ASSERT_TRUE(busquery.wait_for_count("not connected\n", 2, wait_ms)) << busquery.output();
  busquery.close_stdin();
  ASSERT_TRUE(busquery.wait_for_output("bye-bye", wait_ms)) << busquery.output();
  EXPECT_EQ(busquery.wait_exit(program_end_limit_ms), 0);

  // The same error number appears twice, in decimal and in hex: 10061 = 0x274d.
  const std::string refused =
      ">> socket error (connect) 10061: ECONNREFUSED\n"
      "connect error 0x274d\n"
      "not connected\n";
  EXPECT_EQ(busquery.output(), banner + used_address("127.0.0.1") + refused + refused + goodbye);
}

// An address that does not resolve or parse must never reach this machine's CAN server.
class BusqueryUnusableAddress : public testing::TestWithParam<std::string> {};

const std::string connects_nowhere =
    ">> socket error (connect) 10049: EADDRNOTAVAIL\n"
    "connect error 0x2741\n"
    "not connected\n";

TEST_P(BusqueryUnusableAddress, ConnectsNowhere) {
  CanServerPortClaim claim;
  ASSERT_TRUE(claim.held());
  // A server does listen here, so that a wrong fallback to this machine would show as a recorded
  // request and a printed answer.
  LoopbackServer server({Step().Send("wrong heat pump\n")}, false, CanServerPortClaim::port);
  ChildProcess busquery(program_path("busquery"), {GetParam()});
  ASSERT_TRUE(busquery.started());
  busquery.write_stdin("0d 00 0d 01 00 0b 00 00 00 00\n");
  ASSERT_TRUE(busquery.wait_for_output("not connected\n", wait_ms)) << busquery.output();
  busquery.close_stdin();
  ASSERT_TRUE(busquery.wait_for_output("bye-bye", wait_ms)) << busquery.output();
  EXPECT_EQ(busquery.wait_exit(program_end_limit_ms), 0);
  // A host of 255 characters or more is not taken: none is used.
  const std::string shown = GetParam().size() >= 255 ? "" : GetParam();
  EXPECT_EQ(busquery.output(), banner + used_address(shown) + connects_nowhere + goodbye);
  EXPECT_TRUE(server.requests().empty());
}

// Test names may hold only letters, digits and underscores, so the addresses themselves, with
// their dots or no text at all, cannot serve.
std::string host_case_name(const testing::TestParamInfo<std::string>& param) {
  return "case" + std::to_string(param.index);
}

// A number too large for an address part, a valid address with text after it, no text, and the
// shortest host that is too long.
INSTANTIATE_TEST_SUITE_P(Hosts, BusqueryUnusableAddress,
                         testing::Values("999.1.1.1", "127.0.0.1junk", "", std::string(255, 'h')),
                         host_case_name);

// The way to a network namespace of its own (only a loopback device, so no name lookup leaves
// this machine), or none where this machine allows none.
std::optional<std::vector<std::string>> isolated_network() {
  // With -r the caller becomes root in a new user namespace, which can work without privileges;
  // plain -n needs them already. Running "true" tries the options without any other effect.
  for (const char* options : {"-rn", "-n"}) {
    const std::string probe = std::string("unshare ") + options + " true 2>/dev/null";
    if (std::system(probe.c_str()) == 0) return std::vector<std::string>{options};
  }
  return std::nullopt;
}

TEST(BusqueryUnresolvedName, ConnectsNowhere) {
  const auto unshare_options = isolated_network();
  if (!unshare_options) GTEST_SKIP() << "no network namespace can be made here";
  // Inside, nothing listens on 5524: a connection tried to this machine would be refused
  // (10061) instead of never being made.
  std::vector<std::string> arguments = *unshare_options;
  // The words after the command string become $0 and $@, here busquery's path and its host. The
  // loopback device of a new namespace starts down and has to be brought up first. With exec,
  // busquery takes the shell's place, so the input and exit code are its own.
  for (const char* word :
       {"sh", "-c", "PATH=$PATH:/usr/sbin:/sbin; ip link set lo up && exec \"$0\" \"$@\""}) {
    arguments.emplace_back(word);
  }
  arguments.push_back(program_path("busquery"));
  arguments.emplace_back("nosuchhost.invalid");
  ChildProcess busquery("/usr/bin/unshare", arguments);
  ASSERT_TRUE(busquery.started());
  busquery.write_stdin("0d 00 0d 01 00 0b 00 00 00 00\n");
  busquery.close_stdin();
  ASSERT_TRUE(busquery.wait_for_output("bye-bye", wait_ms)) << busquery.output();
  EXPECT_EQ(busquery.wait_exit(program_end_limit_ms), 0);
  EXPECT_EQ(busquery.output(),
            banner + used_address("nosuchhost.invalid") + connects_nowhere + goodbye);
}

TEST_F(BusqueryWithServer, ALineIsWhatEndsAtItsLineFeed) {
  Serve({Step().Send("first\n"), Step().Send("second\n"), Step().Send("third\n")});
  ChildProcess busquery(program_path("busquery"), {"127.0.0.1"});
  ASSERT_TRUE(busquery.started());
  const std::string longest(1022, 'a');
  // Of the 10000 characters 1022 are sent and the other 8978 dropped, not sent as further lines.
  // The NUL line needs its explicit length, as a plain literal would end at the NUL. A line of
  // exactly 1022 characters passes without a notice.
  busquery.write_stdin(std::string(10000, 'b') + "\n" + std::string("\0q\n", 3) + longest + "\n" +
                       "last\n" + "end\n");
  ASSERT_TRUE(busquery.wait_for_output("bye-bye", wait_ms * 2)) << busquery.output();
  EXPECT_EQ(busquery.wait_exit(program_end_limit_ms), 0);
  EXPECT_EQ(busquery.output(), banner + used_address("127.0.0.1") +
                                   ">> line cut to 1022 characters\nconnected\nfirst\n"
                                   ">> line with a NUL byte not sent\n"
                                   ">> connected\nsecond\n"
                                   ">> connected\nthird\n" +
                                   goodbye);
  EXPECT_EQ(server->requests(),
            (std::vector<std::string>{std::string(1022, 'b') + "\n", longest + "\n", "last\n"}));
}

struct EndCase {
  const char* typed;  // null: standard input is closed
};

// The typed text with its line ends written as escapes, for the test's name.
std::ostream& operator<<(std::ostream& out, const EndCase& c) {
  if (c.typed == nullptr) return out << "end of input";
  return print_escaped(out, c.typed);
}

class BusqueryEnds : public testing::TestWithParam<EndCase> {};

TEST_P(BusqueryEnds, WithoutConnecting) {
  ChildProcess busquery(program_path("busquery"), {"127.0.0.1"});
  ASSERT_TRUE(busquery.started());
  // For typed text the input stays open, so it is the word or the empty line that ends the run,
  // not the end of input.
  if (GetParam().typed != nullptr) {
    busquery.write_stdin(GetParam().typed);
  } else {
    busquery.close_stdin();
  }
  ASSERT_TRUE(busquery.wait_for_output("bye-bye", wait_ms)) << busquery.output();
  EXPECT_EQ(busquery.wait_exit(program_end_limit_ms), 0);
  EXPECT_EQ(busquery.output(), banner + used_address("127.0.0.1") + goodbye);
}

// Blanks around a word do not matter, and a line of only blanks and CR counts as empty.
INSTANTIATE_TEST_SUITE_P(Words, BusqueryEnds,
                         testing::Values(EndCase{"end\n"}, EndCase{"ende\n"}, EndCase{"  quit\n"},
                                         EndCase{"q\n"}, EndCase{"\n"}, EndCase{" \r \n"},
                                         EndCase{nullptr}));

struct ArgumentsCase {
  std::vector<std::string> arguments;
  std::string shown;  // what follows the banner
};

std::ostream& operator<<(std::ostream& out, const ArgumentsCase& c) {
  if (c.arguments.empty()) return out << "(no arguments)";
  for (const std::string& word : c.arguments) out << word << ' ';
  return out;
}

class BusqueryCommandLine : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(BusqueryCommandLine, ShowTheUsageAndTheAddressUsed) {
  ChildProcess busquery(program_path("busquery"), GetParam().arguments);
  ASSERT_TRUE(busquery.started());
  // With no line typed nothing is connected, so the hosts in the examples need not exist.
  busquery.close_stdin();
  ASSERT_TRUE(busquery.wait_for_output("bye-bye", wait_ms)) << busquery.output();
  EXPECT_EQ(busquery.wait_exit(program_end_limit_ms), 0);
  EXPECT_EQ(busquery.output(), banner + GetParam().shown + goodbye);
}

// "binary_protocol" alone is not taken as a host, and an unknown second word discards the first
// too: both fall back to localhost with the usage text.
INSTANTIATE_TEST_SUITE_P(
    Examples, BusqueryCommandLine,
    testing::Values(ArgumentsCase{{}, usage + used_address("localhost")},
                    ArgumentsCase{{"binary_protocol"}, usage + used_address("localhost")},
                    ArgumentsCase{{"a", "b"}, usage + used_address("localhost")},
                    ArgumentsCase{{"canserver", "binary_protocol"}, used_address("canserver")},
                    ArgumentsCase{{"10.0.0.9"}, used_address("10.0.0.9")}));

TEST(BusqueryStop, TermAtThePromptEndsTheDialogue) {
  ChildProcess busquery(program_path("busquery"), {"127.0.0.1"});
  ASSERT_TRUE(busquery.started());
  // The signal is sent only once the prompt is out, so it meets a program that is waiting for
  // input and not one still starting.
  ASSERT_TRUE(busquery.wait_for_output(">> ", wait_ms));
  busquery.signal(SIGTERM);
  ASSERT_TRUE(busquery.wait_for_output("bye-bye", wait_ms)) << busquery.output();
  EXPECT_EQ(busquery.wait_exit(program_end_limit_ms), 0);
  EXPECT_EQ(busquery.output(), banner + used_address("127.0.0.1") + goodbye);
}

// A stop abandons the exchange under way: the server is left waiting for the client.
TEST_F(BusqueryWithServer, AStopAbandonsAWaitOnASilentServer) {
  for (int signal_number : {SIGINT, SIGTERM}) {
    // The pause is far longer than the exchange needs, so the wait for an answer is still open
    // when the signal comes.
    Serve({Step().Pause(10000ms)});
    ChildProcess busquery(program_path("busquery"), {"127.0.0.1"});
    ASSERT_TRUE(busquery.started());
    busquery.write_stdin("one\ntwo\n");
    ASSERT_TRUE(busquery.wait_for_output("connected\n", wait_ms)) << busquery.output();
    // Only once the line has arrived is busquery waiting for the answer; a stop during its
    // send would end the send instead.
    ASSERT_TRUE(server->WaitForRequests(1, std::chrono::milliseconds(wait_ms)));
    busquery.signal(signal_number);
    EXPECT_EQ(busquery.wait_exit(program_end_limit_ms), 0) << busquery.output();
    // The second typed line is not sent.
    EXPECT_EQ(busquery.output(), banner + used_address("127.0.0.1") +
                                     ">> connected\nsocket error (recv) 10004: EINTR\nbye-bye\n\n")
        << "signal " << signal_number;
    server.reset();
  }
}

}  // namespace
