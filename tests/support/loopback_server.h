#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A scripted TCP server on 127.0.0.1 for client tests. It takes one connection
// per script step, in order, in a thread of its own: it reads the request,
// records it, then carries out the step's actions, for instance
//
//   LoopbackServer server({LoopbackServer::Step().Send("0d").Pause(20ms).Send("00\n")});
//
// Unless a step closes or resets the connection itself, the server then waits
// for the client to close it (at most hold_limit). Every wait is bounded, and
// the destructor stops the thread within a few milliseconds.
class LoopbackServer {
 public:
  using milliseconds = std::chrono::milliseconds;

  // How much of the request the server reads before it acts.
  enum class Request {
    text_line,    // up to and including the first empty line ("\n\n")
    telegram,     // 12 bytes
    until_close,  // everything until the client shuts its side down
    none,         // nothing: act at once
  };

  class Step {
   public:
    Step& Read(Request form);
    Step& Send(std::string bytes);
    Step& Pause(milliseconds duration);
    // count bytes of fill, written as fast as the client takes them.
    Step& SendBulk(size_t count, char fill = 'x');
    // One byte of TCP urgent data (out of band).
    Step& SendUrgent(char byte);
    // Closes with SO_LINGER 0, so the client sees a connection reset.
    Step& Reset();
    Step& Close();

   private:
    friend class LoopbackServer;
    enum class Kind { send, pause, send_bulk, send_urgent, reset, close };
    struct Action {
      Kind kind;
      std::string bytes;
      milliseconds duration{0};
      size_t count = 0;
    };
    Request request_ = Request::text_line;
    std::vector<Action> actions_;
  };

  // repeat: start the script again after its last step (for benchmarks and
  // programs that connect many times). port 0 takes an ephemeral port.
  explicit LoopbackServer(std::vector<Step> script, bool repeat = false, uint16_t port = 0);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  uint16_t port() const { return port_; }
  // The request bytes of each connection so far, in order.
  std::vector<std::string> requests() const;
  // Waits until count connections were served to their end.
  bool WaitForServed(size_t count, milliseconds limit) const;
  // Waits until the requests of count connections were read (the client's send is done).
  bool WaitForRequests(size_t count, milliseconds limit) const;

  milliseconds request_limit{2000};
  milliseconds hold_limit{5000};

 private:
  void Run();
  void Serve(int connection, const Step& step);
  std::string ReadRequest(int connection, Request form);
  bool Perform(int connection, const Step::Action& action);
  void AwaitClientClose(int connection);
  bool WaitReadable(int fd, std::chrono::steady_clock::time_point deadline) const;
  bool WaitWritable(int fd, std::chrono::steady_clock::time_point deadline) const;

  std::vector<Step> script_;
  bool repeat_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable served_changed_;
  std::vector<std::string> requests_;
  size_t served_ = 0;
  std::thread thread_;
};

// A loopback port on which nothing listens: it stays bound while the object
// lives, so no other socket takes it, and a connection to it is refused. Port 0 takes an
// ephemeral port; a fixed one (the CAN server's, under a CanServerPortClaim) may be held by
// another socket, which bound() tells.
class RefusingPort {
 public:
  explicit RefusingPort(uint16_t port = 0);
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  bool bound() const { return socket_ >= 0; }
  uint16_t port() const { return port_; }

 private:
  int socket_ = -1;
  uint16_t port_ = 0;
};
