/*
 * Checks a KIpSocket, and a KTcpClient where a peer is needed, on real sockets, comparing return
 * values, printed messages and public state such as Opened, Socket and LastError. A case with a
 * peer scripts the loopback server first, then connects, and starts capturing stdout only after
 * the set-up, so the comparison sees just the calls under test. Errors are compared as Winsock
 * numbers although the system reports errno values; separate tables check that translation and the
 * names. The helpers for waits, host names and addresses are called directly. The last test
 * replaces the process-wide start and stop calls, so it needs a process of its own.
 */
#include "comm/kip_socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <ostream>
#include <string>

#include "comm/ktcp_client.h"
#include "tests/support/loopback_server.h"

using namespace std::chrono_literals;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// F_GETFD only reads the descriptor's flags, so the probe changes nothing; on a closed descriptor
// it gives -1. The answer is about the number: a descriptor opened after the close may get the
// same one, so check before opening anything else.
bool handle_is_open(int handle) { return handle >= 0 && ::fcntl(handle, F_GETFD) != -1; }

// Needs an open handle: on a closed one fcntl gives -1, which has the O_NONBLOCK bit set, and the
// result would be true.
bool handle_is_nonblocking(int handle) { return (::fcntl(handle, F_GETFL) & O_NONBLOCK) != 0; }

// A client connected to server; fails the test when it cannot connect.
void connect_to(KTcpClient& client, const LoopbackServer& server) {
  client.SetHost("127.0.0.1");
  client.SetPort(server.port());
  // The assertion leaves only this helper; the calling test runs on after a failed connect, with
  // the failure already recorded.
  ASSERT_TRUE(client.Connect(1000));
}

// The first three fields go into CheckError, result and name as arguments and thread_error as the
// thread's socket error; the last two are what must come out. A null name is printed as "?".
struct CheckErrorCase {
  int32_t result;
  int thread_error;
  const char* name;
  const char* printed;
  int32_t last_error;
};

// googletest finds this by argument type and uses it to describe a failing row. The null check is
// needed because streaming a null char pointer is undefined.
void PrintTo(const CheckErrorCase& c, std::ostream* out) {
  *out << c.result << " with error " << c.thread_error << " under " << (c.name ? c.name : "null");
}

class CheckErrorTable : public testing::TestWithParam<CheckErrorCase> {};

TEST_P(CheckErrorTable, RecordsPrintsAndReturnsTheResult) {
  const CheckErrorCase& c = GetParam();
  KIpSocket socket;
  // Set after the socket is constructed, so that nothing the constructor does can change the error
  // CheckError finds.
  socket_set_last_error(c.thread_error);
  CaptureStdout();
  const int32_t returned = socket.CheckError(c.result, c.name);
  EXPECT_EQ(GetCapturedStdout(), c.printed);
  EXPECT_EQ(returned, c.result);
  EXPECT_EQ(socket.LastError, c.last_error);
  // A failure takes the thread's error and clears it; a success leaves it alone.
  EXPECT_EQ(socket_last_error(), c.result == -1 ? 0 : c.thread_error);
  // A success row leaves its error in place, 10054 in the first two rows; clearing it keeps it out
  // of the next test.
  socket_set_last_error(0);
}

// The result decides first: 26 with a stale 10054 prints nothing. With -1 the name matters: 10035
// is silent and leaves LastError 0 under "connect" and "accept", but is printed and kept under
// "recv" and "send". A code without a name, such as 10000 or 0, ends the line after the number.
INSTANTIATE_TEST_SUITE_P(
    Results, CheckErrorTable,
    testing::Values(
        CheckErrorCase{0, 10054, "recv", "", 0}, CheckErrorCase{26, 10054, "send", "", 0},
        CheckErrorCase{-1, 10035, "connect", "", 0}, CheckErrorCase{-1, 10035, "accept", "", 0},
        CheckErrorCase{-1, 10035, "recv", "socket error (recv) 10035: EWOULDBLOCK\n", 10035},
        CheckErrorCase{-1, 10035, "send", "socket error (send) 10035: EWOULDBLOCK\n", 10035},
        CheckErrorCase{-1, 10061, "connect", "socket error (connect) 10061: ECONNREFUSED\n", 10061},
        CheckErrorCase{-1, 10000, "select", "socket error (select) 10000\n", 10000},
        CheckErrorCase{-1, 0, "recv", "socket error (recv) 0\n", 0},
        CheckErrorCase{-1, 10093, nullptr, "socket error (?) 10093: WSANOTINITIALISED\n", 10093}));

// Feeds the reset to CheckError by hand, so no peer or timing is involved. The handle is looked at
// only after Send and Receive, so the test accepts a close in CheckError itself as well as one in
// the next call.
TEST(KIpSocketReset, MarksTheSocketNotOpenAndReleasesItsHandle) {
  KIpSocket socket;
  ASSERT_TRUE(socket.Create());
  // Kept because Socket becomes invalid_socket, and the old number is needed to see that the
  // descriptor was released.
  const int handle = socket.Socket;
  ASSERT_TRUE(handle_is_open(handle));

  socket_set_last_error(10054);
  CaptureStdout();
  socket.CheckError(-1, "recv");
  char byte = 0;
  // On a socket that is no longer open both calls give 0 rather than -1 and add no message: the
  // one captured line comes from CheckError.
  const int32_t sent = socket.Send("x", 1, 0, 100);
  const int32_t received = socket.Receive(&byte, 1, 0, 100);
  EXPECT_EQ(GetCapturedStdout(), "socket error (recv) 10054: ECONNRESET\n");

  EXPECT_FALSE(socket.Opened);
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(received, 0);
  EXPECT_FALSE(handle_is_open(handle));
  EXPECT_EQ(socket.Socket, invalid_socket);
  // The same object can open a new socket after a reset.
  ASSERT_TRUE(socket.Create());
  EXPECT_TRUE(handle_is_open(socket.Socket));
}

TEST(KIpSocketReset, ByThePeerEndsTheSocket) {
  LoopbackServer server({LoopbackServer::Step().Reset()});
  KTcpClient client;
  connect_to(client, server);
  ASSERT_EQ(client.Send("\n\n", 2, 0, 1000), 2);
  // Receiving before the server has served its step could meet a connection that is not reset yet.
  ASSERT_TRUE(server.WaitForServed(1, 2s));
  char byte = 0;
  CaptureStdout();
  // The first call meets the reset, prints it and gives -1; the second finds the socket not open
  // and gives 0 silently.
  const int32_t first = client.Receive(&byte, 1, 0, 1000);
  const int32_t again = client.Receive(&byte, 1, 0, 1000);
  EXPECT_EQ(GetCapturedStdout(), "socket error (recv) 10054: ECONNRESET\n");
  EXPECT_EQ(first, -1);
  EXPECT_EQ(again, 0);
  EXPECT_FALSE(client.Opened);
}

TEST(KIpSocketSend, AfterShutdownFailsWithoutSigpipe) {
  // The process must survive the broken pipe: the test leaves SIGPIPE as it is.
  LoopbackServer server({LoopbackServer::Step().Read(LoopbackServer::Request::none)});
  KTcpClient client;
  connect_to(client, server);
  // Shutting down the client's own side makes the next send fail at once, whatever the server
  // does. The system's EPIPE is reported as 10058.
  ASSERT_EQ(socket_shutdown_both(client.Socket), 0);
  CaptureStdout();
  EXPECT_EQ(client.Send("x", 1, 0, 0), -1);
  EXPECT_EQ(GetCapturedStdout(), "socket error (send) 10058: ESHUTDOWN\n");
  // Unlike a reset, this error leaves the socket open.
  EXPECT_TRUE(client.Opened);
}

// The names the programs print, for codes the socket layer gives.
TEST(SocketErrorName, NamesTheCodesAsWinsockDoes) {
  const std::pair<int32_t, const char*> named[] = {
      {10004, "EINTR"},        {10035, "EWOULDBLOCK"},       {10054, "ECONNRESET"},
      {10061, "ECONNREFUSED"}, {10093, "WSANOTINITIALISED"},
  };
  for (const auto& [code, name] : named) {
    ASSERT_NE(socket_error_name(code), nullptr) << code;
    EXPECT_STREQ(socket_error_name(code), name) << code;
  }
  // 4 is EINTR as Linux numbers it: only the Winsock number 10004 has that name, not the errno.
  for (int32_t code : {0, -1, 4, 10000}) EXPECT_EQ(socket_error_name(code), nullptr) << code;
}

// Two codes never share a name, so a printed name tells the code.
TEST(SocketErrorName, NamesAreUnique) {
  std::map<std::string, int32_t> code_of_name;
  for (int32_t code = 0; code < 20000; ++code) {
    const char* name = socket_error_name(code);
    if (name == nullptr) continue;
    // emplace keeps the first entry when a name is taken, so where still points to the earlier
    // code and the message can show both.
    const auto [where, added] = code_of_name.emplace(name, code);
    EXPECT_TRUE(added) << name << " names " << where->second << " and " << code;
  }
  // Without this the test would pass if no code had a name.
  EXPECT_FALSE(code_of_name.empty());
}

TEST(WinsockCodeOfErrno, GivesTheCodesWinsockReports) {
  // Several errnos may share a code: a connect in progress is EINPROGRESS on Linux but "would
  // block" to Winsock, so it joins EAGAIN at 10035.
  const std::pair<int, int> mapped[] = {
      {EWOULDBLOCK, 10035}, {EAGAIN, 10035},     {EINPROGRESS, 10035},  {EINTR, 10004},
      {EBADF, 10009},       {EACCES, 10013},     {EINVAL, 10022},       {EMFILE, 10024},
      {ENOTSOCK, 10038},    {EADDRINUSE, 10048}, {ECONNRESET, 10054},   {EPIPE, 10058},
      {ENOTCONN, 10057},    {ETIMEDOUT, 10060},  {ECONNREFUSED, 10061}, {EHOSTUNREACH, 10065},
      {ENOTEMPTY, 10066},   {EREMOTE, 10071},    {EAFNOSUPPORT, 10047}, {EOPNOTSUPP, 10045},
  };
  for (const auto& [error, code] : mapped) EXPECT_EQ(winsock_code_of_errno(error), code) << error;
}

// Whatever an errno turns into is either named or left as the errno itself.
TEST(WinsockCodeOfErrno, EveryMappedCodeHasAName) {
  for (int error = 1; error < 134; ++error) {
    const int code = winsock_code_of_errno(error);
    if (code != error) {
      EXPECT_NE(socket_error_name(code), nullptr) << error << " -> " << code;
    }
  }
}

TEST(SelectWait, SplitsMillisecondsIntoSecondsAndMicroseconds) {
  const struct {
    int32_t ms;
    long seconds;
    long microseconds;
  } cases[] = {{0, 0, 0},    {5, 0, 5000},      {999, 0, 999000},
               {1000, 1, 0}, {1500, 1, 500000}, {2000, 2, 0}};
  for (const auto& c : cases) {
    // Both fields start at -7, a value no row expects, so a field left unwritten shows.
    socket_wait wait{-7, -7};
    ASSERT_TRUE(select_wait_of(c.ms, wait)) << c.ms;
    EXPECT_EQ(wait.seconds, c.seconds) << c.ms;
    EXPECT_EQ(wait.microseconds, c.microseconds) << c.ms;
  }
  socket_wait unlimited{-7, -7};
  // False stands for a wait without limit; the fields are not looked at then.
  EXPECT_FALSE(select_wait_of(-1, unlimited));
}

TEST(KIpSocketSelect, WithoutASocketLeavesTheFlagsAlone) {
  KIpSocket socket;
  // All three start true, so a Select that cleared them before noticing the missing socket would
  // be caught.
  bool readable = true, writable = true, error = true;
  CaptureStdout();
  EXPECT_FALSE(socket.Select(&readable, &writable, &error, 10));
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_TRUE(readable && writable && error);
}

TEST(KIpSocketSelect, WaitsTheMillisecondsBeyondTheWholeSeconds) {
  // The reply comes after 1.1 s: a wait of 1500 ms that dropped its 500 ms
  // would end first.
  LoopbackServer server(
      {LoopbackServer::Step().Read(LoopbackServer::Request::none).Pause(1100ms).Send("x")});
  KTcpClient client;
  connect_to(client, server);
  bool readable = false, writable = true;
  // A null flag means that set is not asked for. The reply at 1100 ms leaves 400 ms of the wait to
  // spare, while a wait cut to 1000 ms would miss it.
  EXPECT_TRUE(client.Select(&readable, nullptr, nullptr, 1500));
  EXPECT_TRUE(readable);
  EXPECT_TRUE(writable);  // not asked for, so not written
}

TEST(KIpSocketSelect, NegativeTimeOutWaitsForTheSocket) {
  LoopbackServer server(
      {LoopbackServer::Step().Read(LoopbackServer::Request::none).Pause(100ms).Send("x")});
  KTcpClient client;
  connect_to(client, server);
  // The flags start opposite to the expected outcome: Select must set one and clear the other.
  bool readable = false, error = true;
  EXPECT_TRUE(client.Select(&readable, nullptr, &error, -1));
  EXPECT_TRUE(readable);
  EXPECT_FALSE(error);
}

TEST(KIpSocketReceive, NonBlockingTimeOutReturnsZeroSilently) {
  LoopbackServer server({LoopbackServer::Step().Read(LoopbackServer::Request::none)});
  KTcpClient client;
  connect_to(client, server);
  char byte = 0;
  CaptureStdout();
  // 0 also stands for a peer that closed and for a socket that is not open, so the result alone
  // does not tell a time-out; here Opened stays true.
  EXPECT_EQ(client.Receive(&byte, 1, 0, 50), 0);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_TRUE(client.Opened);
}

TEST(KIpSocketReceive, SocketInTheErrorSetIsClosed) {
  // Urgent data puts a TCP socket into select's error set.
  LoopbackServer server(
      {LoopbackServer::Step().Read(LoopbackServer::Request::none).SendUrgent('!')});
  KTcpClient client;
  connect_to(client, server);
  char byte = 0;
  CaptureStdout();
  // The result is -1 as for a reset, but without a message: select's report alone closes the
  // socket.
  EXPECT_EQ(client.Receive(&byte, 1, 0, 1000), -1);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_FALSE(client.Opened);
  EXPECT_EQ(client.Socket, invalid_socket);
}

TEST(KIpSocketReceive, PeerClosingGivesZero) {
  LoopbackServer server({LoopbackServer::Step().Read(LoopbackServer::Request::none).Close()});
  KTcpClient client;
  connect_to(client, server);
  char byte = 0;
  CaptureStdout();
  EXPECT_EQ(client.Receive(&byte, 1, 0, 1000), 0);
  EXPECT_EQ(GetCapturedStdout(), "");
}

// Compares the stored NonBlocking with the handle's own flag, since the two can differ: after a
// late SetNonBlocking(0) the field is 0 while the handle still does not block.
TEST(KIpSocketMode, NonBlockingUnlessSwitchedOffBeforeCreate) {
  KIpSocket nonblocking;
  ASSERT_TRUE(nonblocking.Create());
  EXPECT_TRUE(handle_is_nonblocking(nonblocking.Socket));
  // Switching off later only changes the stored mode.
  nonblocking.SetNonBlocking(0);
  EXPECT_EQ(nonblocking.NonBlocking, 0);
  EXPECT_TRUE(handle_is_nonblocking(nonblocking.Socket));

  KIpSocket blocking;
  blocking.SetNonBlocking(0);
  ASSERT_TRUE(blocking.Create());
  EXPECT_FALSE(handle_is_nonblocking(blocking.Socket));
  EXPECT_EQ(blocking.NonBlocking, 0);
  // Switching on applies to the open socket at once.
  blocking.SetNonBlocking(1);
  EXPECT_TRUE(handle_is_nonblocking(blocking.Socket));
}

TEST(KIpSocketMode, BlockingReceiveWaitsPastItsTimeOut) {
  LoopbackServer server(
      {LoopbackServer::Step().Read(LoopbackServer::Request::none).Pause(150ms).Send("z")});
  KTcpClient client;
  // Must come before the connect, which opens the socket: switched off later, the handle would
  // stay non-blocking and the receive would give 0 after 20 ms.
  client.SetNonBlocking(0);
  connect_to(client, server);
  char byte = 0;
  // The time-out has no effect in blocking mode: the byte comes after it.
  EXPECT_EQ(client.Receive(&byte, 1, 0, 20), 1);
  EXPECT_EQ(byte, 'z');
}

TEST(KIpSocketCreate, FailureLeavesNoSocket) {
  KIpSocket socket;
  // An address family the system does not know makes the socket call itself fail. The single
  // captured line shows that Send and Receive stay silent afterwards.
  socket.Family = 12345;
  char byte = 0;
  CaptureStdout();
  EXPECT_FALSE(socket.Create());
  EXPECT_EQ(socket.Send("x", 1, 0, 10), 0);
  EXPECT_EQ(socket.Receive(&byte, 1, 0, 10), 0);
  EXPECT_EQ(GetCapturedStdout(), "socket error (socket) 10047: EAFNOSUPPORT\n");
  EXPECT_FALSE(socket.Opened);
  EXPECT_EQ(socket.Socket, invalid_socket);
}

TEST(KIpSocketBind, TakesTheLocalAddressOrReportsWhyNot) {
  KIpSocket socket;
  std::strcpy(socket.BindAddress, "127.0.0.1");
  EXPECT_FALSE(socket.Bind());  // no socket yet
  ASSERT_TRUE(socket.Create());
  EXPECT_TRUE(socket.Bind());

  // The server already listens on its port, so a second bind to the same address and port is
  // refused.
  LoopbackServer server({});
  KIpSocket taken;
  std::strcpy(taken.BindAddress, "127.0.0.1");
  taken.BindPort = server.port();
  ASSERT_TRUE(taken.Create());
  CaptureStdout();
  EXPECT_FALSE(taken.Bind());
  EXPECT_EQ(GetCapturedStdout(), "socket error (bind) 10048: EADDRINUSE\n");
  EXPECT_EQ(taken.LastError, 10048);
}

TEST(KIpSocketPeer, SetHostAndSetPortCloseOnlyOnARealChange) {
  KIpSocket socket;
  EXPECT_STREQ(socket.Host, "");
  EXPECT_EQ(socket.Port, 0);
  socket.SetHost("127.0.0.1");
  socket.SetPort(5524);
  ASSERT_TRUE(socket.Create());

  // None of these four calls is a change: the same host, null, a name of 255 characters, which is
  // one too long and ignored, and the same port.
  socket.SetHost("127.0.0.1");
  socket.SetHost(nullptr);
  socket.SetHost(std::string(255, 'h').c_str());
  socket.SetPort(5524);
  EXPECT_TRUE(socket.Opened);
  EXPECT_STREQ(socket.Host, "127.0.0.1");

  const std::string longest(254, 'h');
  socket.SetHost(longest.c_str());
  EXPECT_FALSE(socket.Opened);
  EXPECT_EQ(socket.Host, longest);

  // Opened again because the new host closed the socket; otherwise the port change would have
  // nothing to close.
  ASSERT_TRUE(socket.Create());
  socket.SetPort(5525);
  EXPECT_FALSE(socket.Opened);
  EXPECT_EQ(socket.Port, 5525);
}

TEST(ResolveHost, GivesADottedAddressOrNone) {
  // A label over 63 characters is refused without asking a name server.
  const std::string unresolvable = std::string(70, 'a') + ".example";
  const struct {
    const char* name;
    int size;
    const char* expected;
  } cases[] = {
      {"127.0.0.1", 256, "127.0.0.1"},
      {"127.1", 256, "127.1"},  // a dotted form inet_addr takes stays as written
      {"0x7f.0.0.1", 256, "0x7f.0.0.1"},
      {"", 256, "0.0.0.0"},
      {nullptr, 256, "0.0.0.0"},
      {"255.255.255.255", 256, "0.0.0.0"},
      {"1abc", 256, "0.0.0.0"},
      {"300.1.1.1", 256, "0.0.0.0"},
      {unresolvable.c_str(), 256, "0.0.0.0"},
      {"127.0.0.1", 32, "127.0.0.1"},
      {"127.0.0.1", 31, ""},
  };
  for (const auto& c : cases) {
    char out[256];
    // The fill makes a missing terminator or an untouched buffer visible.
    std::memset(out, '#', sizeof out);
    resolve_host(c.name, out, c.size);
    EXPECT_STREQ(out, c.expected) << (c.name ? c.name : "(null)") << " size " << c.size;
  }
}

// A name goes through the system's resolver; a bare system without a hosts
// file has no name for this machine at all.
TEST(ResolveHost, LooksUpAName) {
  addrinfo hints{};
  // Asks for IPv4 only, so a machine that knows localhost just by an IPv6 address skips the test.
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo("localhost", nullptr, &hints, &found) != 0) {
    GTEST_SKIP() << "this machine resolves no name for localhost";
  }
  freeaddrinfo(found);
  char out[256];
  resolve_host("localhost", out, sizeof out);
  EXPECT_STREQ(out, "127.0.0.1");
}

TEST(MakeSockaddr, FillsFamilyPortAndAddressInNetworkOrder) {
  socket_address_ipv4 address;
  // The fill shows a field that make_sockaddr leaves unwritten.
  std::memset(&address, 0x5A, sizeof address);
  make_sockaddr(address, "10.1.2.3", 5524);
  EXPECT_EQ(address.family, 2);
  uint8_t port[2], host[4];
  // Copied byte by byte to see the order in memory, whatever the machine's own order: 5524 is
  // 0x1594, so 0x15 must come first.
  std::memcpy(port, &address.port, 2);
  std::memcpy(host, &address.address, 4);
  EXPECT_EQ(port[0], 0x15);
  EXPECT_EQ(port[1], 0x94);
  EXPECT_EQ(host[0], 10);
  EXPECT_EQ(host[1], 1);
  EXPECT_EQ(host[2], 2);
  EXPECT_EQ(host[3], 3);
}

// Counted in the child process, which starts again from 0 and prints the count itself.
int start_calls = 0;
int failing_start() {
  ++start_calls;
  return 10091;
}
int failing_stop() { return 10093; }

// Runs in a fresh process (threadsafe death test), where no socket has
// started the socket layer yet; its output goes to stderr for the matcher.
TEST(WinsockStartupDeathTest, AFailedStartIsNotRetriedAndCleanupStillRuns) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The flush keeps earlier text out of the redirected stream. The calls must be replaced before
  // the first KIpSocket exists. Two sockets and a direct winsock_startup still give one start
  // call. std::exit does not destroy the two local sockets, so the WSACleanup line comes from work
  // done at exit, after the count is printed.
  EXPECT_EXIT(
      {
        std::fflush(stdout);
        ::dup2(2, 1);
        replace_socket_layer_calls(failing_start, failing_stop);
        KIpSocket first;
        KIpSocket second;
        winsock_startup();
        std::printf("start calls %d\n", start_calls);
        std::exit(0);
      },
      testing::ExitedWithCode(0),
      "^WSAStartup error: 10091\nstart calls 1\nWSACleanup error: 10093\n$");
}

}  // namespace
