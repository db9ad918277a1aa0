#include "comm/kcan_server.h"

#include <cstdio>
#include <new>

#include "comm/kcan232.h"
#include "comm/kcan_cs.h"
#include "comm/section_hold.h"

inline namespace QUENDEL_VARIANT {

namespace {

constexpr int stop_settle_ms = 10;

std::unique_ptr<KCanDriver> create_driver(std::uint8_t kind) {
  if (kind == KCanServer::cs_driver) return std::make_unique<KCanCS>();
  return std::make_unique<KCan232>();
}

}  // namespace

KCanServer::KCanServer()
    : lock_(new (std::nothrow) KCriticalSection()), ring_(new KCanFrame[ring_size]) {}

KCanServer::~KCanServer() {
  EndThread();
  if (driver_ != nullptr) {
    driver_->Close();
    driver_.reset();
  }
  lock_.reset();
  ring_.reset();
}

void KCanServer::EndThread() {
  if (ThreadId() != 0 && !Finished()) {
    Terminate();
    WaitFor();
  }
}

bool KCanServer::Init(const char* device_name) {
  if (initialised_) return false;
  initialised_ = true;
  if (DriverKind != cs_driver) DriverKind = can232_driver;
  if (driver_ == nullptr) {
    driver_ = create_driver(DriverKind);
    driver_->SetClock(*clock_);
  }
  driver_->Simulation = Simulation;
  return driver_->Init(device_name);
}

void KCanServer::SetDriver(std::unique_ptr<KCanDriver> driver) {
  // The driver stays for the life of the server once Init has run.
  if (initialised_) return;
  driver_ = std::move(driver);
  if (driver_ != nullptr) driver_->SetClock(*clock_);
}

void KCanServer::SetClock(WaitClock& clock) {
  clock_ = &clock;
  if (driver_ != nullptr) driver_->SetClock(clock);
}

void KCanServer::SetTrace(bool on) {
  Trace = on;
  // A handed-in driver counts as made by Init, as every other driver is.
  if (initialised_ && driver_ != nullptr) driver_->Trace = on;
}

bool KCanServer::Send(const KCanFrame& frame) {
  if (driver_ == nullptr) return false;
  return driver_->Send(frame);
}

std::int32_t KCanServer::NextIndex(std::int32_t index) {
  return (index + ring_size + 1) % ring_size;
}

void KCanServer::PutFrame(const KCanFrame& frame) {
  if (lock_ == nullptr) return;
  SectionHold hold(*lock_);
  if (!hold.held()) return;
  const bool was_empty = write_index_ == read_index_;
  const std::int32_t write_index = NextIndex(write_index_);
  write_index_ = write_index;
  // A full ring drops its oldest unread frame.
  if (write_index == read_index_) read_index_ = NextIndex(read_index_);
  ring_[write_index] = frame;
  if (was_empty) frame_ready_.Signal();
}

bool KCanServer::GetFrame(KCanFrame& out) {
  if (write_index_ == read_index_) return false;
  if (lock_ == nullptr) return false;
  SectionHold hold(*lock_);
  if (!hold.held() || write_index_ == read_index_) return false;
  const std::int32_t read_index = NextIndex(read_index_);
  read_index_ = read_index;
  out = ring_[read_index];
  if (write_index_ == read_index_) frame_ready_.Clear();
  return true;
}

void KCanServer::Execute() {
  if (thread_trace_on()) std::printf("start CanServer\n");
  Init(nullptr);
  if (driver_ == nullptr || !driver_->IsOpen()) Terminate();
  // An idle line sleeps in the driver until input comes, a time rule of the line falls due
  // or Terminate wakes it.
  if (!Terminated()) driver_->SetIdleMode(KCanDriver::IdleMode::wait, TerminateFd());
  while (!Terminated()) {
    // A device that went away ends the thread, as one that never opened does.
    if (!driver_->IsOpen()) Terminate();
    KCanFrame frame;
    if (driver_->Receive(frame)) {
      frame.counter = frame_counter_++;
      PutFrame(frame);
    }
  }
  if (driver_ != nullptr) driver_->SetIdleMode(KCanDriver::IdleMode::sleep);
  if (thread_trace_on()) std::printf("stop CanServer\n");
}

void KCanServer::Stop() {
  Terminate();
  WaitFor();
  clock_->Sleep(stop_settle_ms);
}

}  // namespace QUENDEL_VARIANT
