/*
 * Runs exchanges of a KTcpCanClient with a scripted loopback server, one telegram out and one
 * back, as text lines or as 12 raw bytes, and checks the result, the reply, the printed text and
 * the state left behind. Tests on the fixture aim the client at a server, adjust its settings and
 * then run one transfer, which must leave it disconnected. Table tests that keep one client across
 * rows also show that it can be used again after a success or a failure. Connecting, sending and
 * reading lines are then tested on their own, with a packet socket pair to make chunk sizes
 * visible.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "comm/ktcp_client.h"
#include "protocol/cs_telegram.h"
#include "tests/support/loopback_server.h"

using namespace std::chrono_literals;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using Step = LoopbackServer::Step;
using Request = LoopbackServer::Request;

namespace {

// The last byte is the sum of the eleven before it, kept to one byte: 0x0d + 0x0d + 0x01 + 0x0b =
// 0x26.
const uint8_t identification[12] = {0x0d, 0x00, 0x0d, 0x01, 0x00, 0x0b,
                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x26};

std::string bytes_of(const uint8_t telegram[12]) {
  // The length must be given: telegrams contain zero bytes, and a string built from the pointer
  // alone would end before the first of them.
  return std::string(reinterpret_cast<const char*>(telegram), 12);
}

std::string telegram_text(const uint8_t telegram[12]) {
  // 24 hex digits and the terminator.
  char text[25];
  cs_to_hex(telegram, text);
  return text;
}

// What a binary transfer leaves in the reply when no usable telegram arrived; BinaryReplies
// compares against it.
std::string failure_ack() {
  uint8_t ack[12];
  cs_ack(ack, false);
  return bytes_of(ack);
}

// A client aimed at a loopback server, with a short first-byte time-out.
class CanLink : public testing::Test {
 protected:
  // Sets the time-out and the trace anew on each call, so a test that wants other values must set
  // them after Aim. The trace is on because the "broken" and "no LF" lines are printed only with
  // it.
  void Aim(uint16_t port) {
    client.SetHost("127.0.0.1");
    client.SetPort(port);
    client.ReceiveTimeout = 300;
    client.Trace = true;
  }

  // One Transfer of the identification telegram; the printed output.
  std::string TransferIdentification() {
    // Overwrites the reply of the previous exchange, which could otherwise pass for a new one.
    std::memset(reply, 0x77, sizeof reply);
    CaptureStdout();
    result = client.Transfer(identification, reply);
    const std::string printed = GetCapturedStdout();
    // Checked after success and failure alike: each transfer uses a connection of its own. These
    // are EXPECTs because the ASSERT macros cannot be used in a function that returns a value.
    EXPECT_FALSE(client.Opened);
    EXPECT_FALSE(client.Connected);
    return printed;
  }

  KTcpCanClient client;
  uint8_t reply[12];
  bool result = false;
};

TEST_F(CanLink, RequestBytesOfBothProtocols) {
  const struct {
    bool binary;
    Request form;
    std::string reply;
    std::string request;
  } cases[] = {
      {false, Request::text_line, "0d000d01000b000000000026\n", "0d000d01000b000000000026\n\n"},
      {true, Request::telegram, bytes_of(identification), bytes_of(identification)},
  };
  for (const auto& c : cases) {
    LoopbackServer server({Step().Read(c.form).Send(c.reply)});
    Aim(server.port());
    client.BinaryProtocol = c.binary;
    EXPECT_EQ(TransferIdentification(), "");
    EXPECT_TRUE(result) << c.binary;
    // The server works alongside the test, so its record is read only once the step has been
    // served.
    ASSERT_TRUE(server.WaitForServed(1, 2s));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], c.request) << c.binary;
    // Checks the table itself: 24 digits and two LFs make 26 bytes, against 12 in binary.
    // NoListenerNonBlocking expects the same sizes in its messages.
    EXPECT_EQ(c.request.size(), c.binary ? 12u : 26u);
  }
}

// The script is what the server does; accepted and printed are what the client must make of it.
// The telegram is compared only for accepted rows.
struct TextReplyCase {
  const char* what;
  std::vector<Step> script;
  bool trace;
  bool accepted;
  std::string telegram;  // the reply telegram when accepted
  std::string printed;
};

void PrintTo(const TextReplyCase& c, std::ostream* out) { *out << c.what; }

// Twelve pairs and eleven blanks are 35 characters; with its LF the line has 36, the longest that
// is accepted.
const std::string spaced = "0d 00 0d 01 00 0b 00 00 00 00 00 26";

// At most 36 characters are read, LF included; one blank more pushes the LF to place 37, and the
// 36 read are traced as "no LF". Blanks, dots and CR do not count as digits. 20 digits are
// completed with a zero byte and the sum, 24 are taken with the sum they carry, even a wrong 0x27,
// and 22 are refused silently. A gap of 60 ms inside a line breaks it, although the first byte may
// take 300 ms. Whatever follows the LF is ignored.
std::vector<TextReplyCase> text_reply_cases() {
  return {
      {"spaced pairs, 35 characters",
       {Step().Send(spaced + "\n")},
       true,
       true,
       bytes_of(identification),
       ""},
      {"one blank more", {Step().Send(spaced + " \n")}, true, false, "", "no LF " + spaced + " \n"},
      {"36 digits",
       {Step().Send("0d000d01000b000000000026000000000000\n")},
       true,
       false,
       "",
       "no LF 0d000d01000b000000000026000000000000\n"},
      {"20 digits get their sum",
       {Step().Send("0d000d01000b00000000\n")},
       true,
       true,
       bytes_of(identification),
       ""},
      {"dots, capitals and CR",
       {Step().Send("0D.00.0D.01.00.0B.00.00.00.00\r\n")},
       true,
       true,
       bytes_of(identification),
       ""},
      {"22 digits", {Step().Send("0d000d01000b0000000000\n")}, true, false, "", ""},
      {"24 digits, wrong sum passed on",
       {Step().Send("0d000d01000b000000000027\n")},
       true,
       true,
       std::string("\x0d\x00\x0d\x01\x00\x0b\x00\x00\x00\x00\x00\x27", 12),
       ""},
      {"first byte LF", {Step().Send("\n0d000d01000b000000000026\n")}, true, false, "", ""},
      {"pause inside the line",
       {Step().Send("0d00").Pause(60ms).Send("0d01000b000000000026\n")},
       true,
       false,
       "",
       "broken 0d00\n"},
      {"pause without trace",
       {Step().Send("0d00").Pause(60ms).Send("0d01000b000000000026\n")},
       false,
       false,
       "",
       ""},
      {"no LF without trace", {Step().Send(spaced + " \n")}, false, false, "", ""},
      {"closed inside the line",
       {Step().Send("0d000d").Close()},
       true,
       false,
       "",
       "broken 0d000d\n"},
      {"closed before any byte", {Step().Close()}, true, false, "", ""},
      {"line followed by megabytes",
       {Step().Send("0d000d01000b000000000026\n").SendBulk(4 << 20)},
       true,
       true,
       bytes_of(identification),
       ""},
      {"megabytes without LF",
       {Step().SendBulk(4 << 20, '0')},
       true,
       false,
       "",
       "no LF " + std::string(36, '0') + "\n"},
  };
}

// CanLink is already a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class TextReplies : public CanLink, public testing::WithParamInterface<TextReplyCase> {};

TEST_P(TextReplies, AreAcceptedOrRefusedByTheLineRules) {
  const TextReplyCase& c = GetParam();
  LoopbackServer server(c.script);
  Aim(server.port());
  // After Aim, which switches the trace on.
  client.Trace = c.trace;
  EXPECT_EQ(TransferIdentification(), c.printed);
  EXPECT_EQ(result, c.accepted);
  if (c.accepted) {
    EXPECT_EQ(bytes_of(reply), c.telegram);
  }
}

// googletest allows only letters, digits and underscores in these names and wants them unique, so
// two descriptions must differ in more than punctuation. "22 digits" becomes "22_digits".
std::string case_name(const testing::TestParamInfo<TextReplyCase>& param_info) {
  std::string name = param_info.param.what;
  for (char& ch : name) {
    // isalnum is undefined for negative values, which a plain char can have.
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Lines, TextReplies, testing::ValuesIn(text_reply_cases()), case_name);

TEST_F(CanLink, BinaryReplies) {
  uint8_t ok_ack[12];
  cs_ack(ok_ack, true);
  uint8_t wrong_sum[12];
  std::memcpy(wrong_sum, identification, 12);
  // One more than the correct sum 0x26.
  wrong_sum[11] = 0x27;
  // A wrong sum is refused, yet the received bytes stay in the reply; the other refusals leave the
  // failure acknowledgement there. The positive acknowledgement does not begin with 0x0d, so it
  // passes only with CheckLeadingCR off. A telegram broken after six bytes prints nothing, unlike
  // a broken text line.
  const struct {
    const char* what;
    Step step;
    bool check_leading_cr;
    bool accepted;
    std::string reply;
    std::string printed;
  } cases[] = {
      {"reply telegram", Step().Read(Request::telegram).Send(bytes_of(identification)), true, true,
       bytes_of(identification), ""},
      {"no leading CR, checked", Step().Read(Request::telegram).Send(bytes_of(ok_ack)), true, false,
       failure_ack(), ""},
      {"no leading CR, unchecked", Step().Read(Request::telegram).Send(bytes_of(ok_ack)), false,
       true, bytes_of(ok_ack), ""},
      {"wrong sum", Step().Read(Request::telegram).Send(bytes_of(wrong_sum)), true, false,
       bytes_of(wrong_sum), "recv: checksum error\n"},
      {"pause inside the telegram",
       Step()
           .Read(Request::telegram)
           .Send(bytes_of(identification).substr(0, 6))
           .Pause(60ms)
           .Send(bytes_of(identification).substr(6)),
       true, false, failure_ack(), ""},
      {"silent", Step().Read(Request::telegram), true, false, failure_ack(), ""},
  };
  for (const auto& c : cases) {
    LoopbackServer server({c.step});
    Aim(server.port());
    client.BinaryProtocol = true;
    client.CheckLeadingCR = c.check_leading_cr;
    EXPECT_EQ(TransferIdentification(), c.printed) << c.what;
    EXPECT_EQ(result, c.accepted) << c.what;
    EXPECT_EQ(bytes_of(reply), c.reply) << c.what;
  }
}

TEST_F(CanLink, SilentServerCostsTheReceiveTimeOut) {
  LoopbackServer server({Step()});
  Aim(server.port());
  // Replaces the 300 ms that Aim has just set.
  client.ReceiveTimeout = 200;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(TransferIdentification(), "");
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(result);
  // Bounded by ReceiveTimeout, not by the default of 2000 ms, which a wait
  // never undercuts; the margin below it absorbs a busy machine.
  EXPECT_GE(took, 200ms);
  EXPECT_LT(took, 2000ms);
}

TEST_F(CanLink, NoListenerNonBlocking) {
  // A non-blocking connect that is still under way is no error, hence 0x0. The transfer goes on to
  // send, and there the refusal shows: no byte has left, so the whole request is still to send, 26
  // of 26 or 12 of 12.
  const struct {
    bool binary;
    const char* printed;
  } cases[] = {
      {false, "connect error 0x0\nSendBuffer error 0x0 (bytes to send 26 of 26; timeout: 1000)\n"},
      {true, "connect error 0x0\nSendBuffer error 0x0 (bytes to send 12 of 12; timeout: 1000)\n"},
  };
  RefusingPort refusing;
  for (const auto& c : cases) {
    Aim(refusing.port());
    client.BinaryProtocol = c.binary;
    EXPECT_EQ(TransferIdentification(), c.printed);
    EXPECT_FALSE(result);
  }
}

TEST_F(CanLink, NoListenerBlockingFailsInTheConnectCall) {
  RefusingPort refusing;
  Aim(refusing.port());
  // In blocking mode the connect call waits for the answer and gets the refusal itself, so the
  // message has the real code: 0x274d is 10061.
  client.SetNonBlocking(0);
  CaptureStdout();
  EXPECT_FALSE(client.Connect(1000));
  EXPECT_EQ(GetCapturedStdout(),
            "socket error (connect) 10061: ECONNREFUSED\nconnect error 0x274d\n");
  EXPECT_FALSE(client.Opened);
  EXPECT_FALSE(client.Connected);
}

// Every host that does not resolve or parse becomes 0.0.0.0, which Linux would connect to
// this machine: to the server here, which must never see the connection.
TEST_F(CanLink, AnAddressThatDoesNotResolveConnectsNowhere) {
  const std::string hosts[] = {
      "999.1.1.1",
      "127.0.0.1junk",
      "",
      "0.0.0.0",
      std::string(70, 'a') + ".example",  // a label over 63 characters: no name server asked
      std::string(255, '1'),              // refused by SetHost: the host stays empty
  };
  LoopbackServer server({Step().Send("wrong heat pump\n")});
  for (const std::string& host : hosts) {
    for (uint8_t blocking : {0, 1}) {
      // A new client for each run: SetHost ignores the 255 characters, and a reused client would
      // keep the host of the run before.
      KTcpCanClient aimed;
      aimed.SetHost(host.c_str());
      aimed.SetPort(server.port());
      aimed.SetNonBlocking(blocking == 0 ? 1 : 0);
      CaptureStdout();
      EXPECT_FALSE(aimed.Connect(1000)) << host;
      // Both modes must give the same text at once: a non-blocking connect may not pass here as
      // still under way. 0x2741 is 10049.
      EXPECT_EQ(GetCapturedStdout(),
                "socket error (connect) 10049: EADDRNOTAVAIL\nconnect error 0x2741\n")
          << host;
      EXPECT_FALSE(aimed.Opened);
    }
  }
  // Expected to run out: the 200 ms give a stray connection time to show up.
  EXPECT_FALSE(server.WaitForServed(1, 200ms));
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(CanLink, ResetByTheServerThenTheNextExchangeWorks) {
  // One step for each connection: the first is reset, the second answered, so the second transfer
  // must have connected anew.
  LoopbackServer server({Step().Reset(), Step().Send("0d000d01000b000000000026\n")});
  Aim(server.port());
  EXPECT_EQ(TransferIdentification(), "socket error (recv) 10054: ECONNRESET\n");
  EXPECT_FALSE(result);
  EXPECT_EQ(TransferIdentification(), "");
  EXPECT_TRUE(result);
  EXPECT_EQ(bytes_of(reply), bytes_of(identification));
}

TEST_F(CanLink, ServerClosingAtOnceFailsTheExchange) {
  // The server may close before or after the request arrives; either way the
  // exchange fails and the client stays usable.
  LoopbackServer server(
      {Step().Read(Request::none).Close(), Step().Send("0d000d01000b000000000026\n")});
  Aim(server.port());
  // The printed text is not compared, as it depends on when the close arrives.
  TransferIdentification();
  EXPECT_FALSE(result);
  EXPECT_EQ(TransferIdentification(), "");
  EXPECT_TRUE(result);
}

TEST_F(CanLink, ConnectAndDisconnectStates) {
  LoopbackServer server({Step().Read(Request::none)});
  Aim(server.port());
  CaptureStdout();
  EXPECT_TRUE(client.Connect(1000));
  EXPECT_TRUE(client.Connected);
  EXPECT_TRUE(client.Opened);
  // Kept to show that a second Connect reuses the open socket instead of replacing it.
  const int handle = client.Socket;
  EXPECT_TRUE(client.Connect(1000));  // already connected: the same socket
  EXPECT_EQ(client.Socket, handle);
  client.Disconnect();
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_FALSE(client.Connected);
  EXPECT_FALSE(client.Opened);
  EXPECT_EQ(client.Socket, invalid_socket);
}

// The bytes of a test pattern that shows a chunk sent twice or skipped.
std::string pattern(size_t size) {
  std::string bytes(size, '\0');
  // i * 7 alone repeats every 256 bytes, and 10240 is 40 times 256, so every chunk would begin
  // alike. The slow term i / 251 tells them apart: byte 0 is 0, byte 10240 is 40.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

TEST_F(CanLink, SendBufferSendsEveryByteOnce) {
  // Nothing, a single byte, exactly one chunk, two chunks with a rest of 4520, and 3 MiB.
  for (size_t size :
       {size_t(0), size_t(1), size_t(10240), size_t(10240 * 2 + 4520), size_t(3 << 20)}) {
    LoopbackServer server({Step().Read(Request::until_close)});
    Aim(server.port());
    const std::string bytes = pattern(size);
    CaptureStdout();
    ASSERT_TRUE(client.Connect(1000));
    // Each chunk may wait this long for room: a server slowed down by a busy machine or a
    // sanitizer still takes every byte.
    EXPECT_TRUE(client.SendBuffer(bytes.data(), static_cast<int32_t>(size), 10000)) << size;
    // The server reads until the connection closes, so the request is complete only after this.
    client.Disconnect();
    EXPECT_EQ(GetCapturedStdout(), "");
    ASSERT_TRUE(server.WaitForServed(1, 5s));
    // Compared as a plain condition, so that a failure does not print megabytes.
    EXPECT_TRUE(server.requests()[0] == bytes) << size;
  }
}

// A packet socket pair keeps the boundary of every send call, so the reader
// sees the chunks as they went out.
TEST(SendBufferChunks, AreAtMost10240BytesEach) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
  // Nobody reads until SendBuffer has returned, so the buffers are enlarged to hold the chunks
  // meanwhile.
  const int buffer_size = 1 << 20;
  ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &buffer_size, sizeof buffer_size);
  ::setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &buffer_size, sizeof buffer_size);
  KTcpClient client;
  // Setting these three fields puts the client into the connected state without a Connect, which
  // could not give it this kind of socket.
  client.Socket = pair[0];  // closed by the client
  client.Opened = true;
  client.Connected = true;
  const std::string bytes = pattern(10240 * 2 + 4520);
  CaptureStdout();
  EXPECT_TRUE(client.SendBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), 1000));
  EXPECT_EQ(GetCapturedStdout(), "");

  std::vector<size_t> chunks;
  std::string received;
  char chunk[65536];
  ssize_t size;
  // Each recv takes one packet, and the buffer is larger than a chunk, so none is cut.
  // MSG_DONTWAIT ends the loop once the packets are used up; the client's end is still open, and a
  // plain recv would wait.
  while ((size = ::recv(pair[1], chunk, sizeof chunk, MSG_DONTWAIT)) > 0) {
    chunks.push_back(static_cast<size_t>(size));
    received.append(chunk, static_cast<size_t>(size));
  }
  ::close(pair[1]);
  EXPECT_EQ(chunks, (std::vector<size_t>{10240, 10240, 4520}));
  EXPECT_TRUE(received == bytes);
}

TEST_F(CanLink, SendBufferOfNothingIsDoneWithoutASocket) {
  CaptureStdout();
  // No data or no length counts as done before any socket is needed: this client has not been
  // connected.
  EXPECT_TRUE(client.SendBuffer(nullptr, 10, 1000));
  EXPECT_TRUE(client.SendBuffer("abc", 0, 1000));
  EXPECT_EQ(GetCapturedStdout(), "");
}

TEST_F(CanLink, SendBufferToAResetPeerFailsWithoutSigpipe) {
  LoopbackServer server({Step().Reset()});
  Aim(server.port());
  ASSERT_TRUE(client.Connect(1000));
  ASSERT_TRUE(client.SendBuffer("\n\n", 2, 1000));
  // Waits for the reset, so that the large send meets a connection already broken.
  ASSERT_TRUE(server.WaitForServed(1, 2s));
  const std::string bytes = pattern(16 << 20);
  CaptureStdout();
  EXPECT_FALSE(client.SendBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), 1000));
  const std::string printed = GetCapturedStdout();
  // How many bytes are left is not fixed, so only the text around the number is compared; rfind
  // from position 0 asks whether the output begins with it. 0x2746 is 10054.
  EXPECT_EQ(printed.rfind("socket error (send) 10054: ECONNRESET\n"
                          "SendBuffer error 0x2746 (bytes to send ",
                          0),
            0u)
      << printed;
  EXPECT_NE(printed.find(" of 16777216; timeout: 1000)\n"), std::string::npos) << printed;
  EXPECT_FALSE(client.Connected);
  EXPECT_FALSE(client.Opened);
}

TEST_F(CanLink, SendLineStripsTrailingBlanksAndAppendsLf) {
  // Only blanks at the end are removed, not an LF: "x\n" gets a second one. A line of blanks
  // shrinks to the LF alone.
  const struct {
    const char* line;
    const char* sent;
  } cases[] = {{"abc   ", "abc\n"}, {"a b ", "a b\n"}, {"", "\n"}, {"   ", "\n"}, {"x\n", "x\n\n"}};
  for (const auto& c : cases) {
    LoopbackServer server({Step().Read(Request::until_close)});
    Aim(server.port());
    // SendLine changes the caller's buffer, so it must be writable and have room for the added LF.
    char line[16];
    std::strcpy(line, c.line);
    ASSERT_TRUE(client.Connect(1000));
    EXPECT_TRUE(client.SendLine(line, 1000));
    client.Disconnect();
    EXPECT_STREQ(line, c.sent);
    ASSERT_TRUE(server.WaitForServed(1, 2s));
    EXPECT_EQ(server.requests()[0], c.sent) << '"' << c.line << '"';
  }
}

TEST_F(CanLink, ReceiveLineKeepsTheLf) {
  LoopbackServer server({Step().Read(Request::none).Send("0d 00\nrest")});
  Aim(server.port());
  ASSERT_TRUE(client.Connect(1000));
  // Room for the longest line, 36 characters with its LF, and the terminator.
  char buffer[37];
  EXPECT_TRUE(client.ReceiveLine(buffer));
  EXPECT_STREQ(buffer, "0d 00\n");
  // Nothing after the LF was taken.
  char next[5] = {};
  // A ReceiveLine that read ahead would have swallowed some of these four bytes.
  EXPECT_EQ(client.Receive(next, 4, 0, 1000), 4);
  EXPECT_STREQ(next, "rest");
  client.Disconnect();
}

TEST_F(CanLink, BlockingTransferWorksWithoutWaits) {
  // The pause makes the reply come after the request, so the read really has to block for it.
  LoopbackServer server({Step().Pause(20ms).Send("0d000d01000b000000000026\n")});
  Aim(server.port());
  // Before the transfer, which opens the socket in the mode stored by then.
  client.SetNonBlocking(0);
  EXPECT_EQ(TransferIdentification(), "");
  EXPECT_TRUE(result);
  EXPECT_EQ(telegram_text(reply), "0d000d01000b000000000026");
}

}  // namespace
