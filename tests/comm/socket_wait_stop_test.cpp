// A socket's wait for an answer ends at a stop: a program that waits on a silent server ends
// at once instead of after the wait's whole time.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

#include "comm/ktcp_client.h"
#include "platform/stop_signal.h"
#include "tests/support/stop_test_process.h"

namespace {

// A server on 127.0.0.1 that takes connections into its backlog and never answers or closes
// them: nothing but the stop can end a wait for it. Its port; 0 when none could be made.
std::uint16_t silent_listener() {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(listener, 1) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return 0;
  }
  return ntohs(address.sin_port);
}

// The stop comes while the receive waits; the wait ends without data, silently, and the
// socket stays open.
TEST(SocketWaitStop, AStopEndsAReceiveWaitingOnASilentServer) {
  expect_stop_test_passes([] {
    const std::uint16_t port = silent_listener();
    KTcpClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(port);
    if (port == 0 || !client.Connect(1000)) return StopTestResult::set_up_failed;
    std::thread stopper([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      note_stop_signal();
    });
    char byte = 0;
    testing::internal::CaptureStdout();
    const int received = client.Receive(&byte, 1, 0, 600'000);
    const bool silent = testing::internal::GetCapturedStdout().empty();
    stopper.join();
    return passed_if(received == 0 && silent && client.Opened);
  });
}

}  // namespace
