#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "comm/kcan_elster.h"
#include "protocol/slcan.h"
#include "tests/support/pty_pair.h"
#include "tests/support/slcan_adapter_standin.h"

// One read request of a KCanElster through its own SLCAN driver on a pseudo-terminal, against
// an adapter stand-in that answers every request line with `answer`, after a "z" for the sent
// frame when `acknowledges` is set. Returns SendRequest's result; RxFrame holds what decided.
struct SlcanRequestDialogue {
  bool Run(const KCanFrame& request, const KCanFrame& answer, bool acknowledges) {
    if (!pty.ok()) return false;
    testing::internal::CaptureStdout();
    const bool opened = elster.Init(pty.slave_name().c_str(), 0x680);
    testing::internal::GetCapturedStdout();
    if (!opened) return false;
    adapter.take_written();  // the set-up
    elster.Resume();

    char answer_line[32] = "";
    slcan_format(answer_line, answer);
    std::atomic<bool> done{false};
    std::thread peer([&] {
      // Every try's request gets its reply, until the request has ended (at most 10 s).
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!done && std::chrono::steady_clock::now() < deadline) {
        if (adapter.read_line(50).empty()) continue;
        if (acknowledges) adapter.reply("z\r");
        adapter.reply(std::string(answer_line) + "\r");
      }
    });
    elster.TxFrame = request;
    const bool answered = elster.SendRequest(3, true, 50);
    done = true;
    elster.Stop();
    peer.join();
    return answered;
  }

  PtyPair pty;
  SlcanAdapterStandin adapter{pty};
  KCanElster elster;
};
