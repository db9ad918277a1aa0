/*
 * Imitates a serial port in memory: tests queue input, line errors, modem lines and failures, and
 * the code under test meets them through the device calls. Two running totals, bytes queued and
 * bytes taken, fix where in the input an error lies, so reads stop there until line_errors
 * collects it. Device calls that can be made to fail pass through enter, which counts them and
 * looks up the scripted error. Public calls lock the mutex, while the helpers enter,
 * bytes_before_error and update_input_event rely on the caller holding it.
 */
#include "tests/support/scripted_serial_device.h"

#include <algorithm>
#include <cerrno>
#include <thread>

void ScriptedSerialDevice::queue_input(const std::vector<std::uint8_t>& bytes) {
  std::lock_guard lock(mutex_);
  input_.insert(input_.end(), bytes.begin(), bytes.end());
  bytes_queued_ += bytes.size();
  update_input_event();
}

void ScriptedSerialDevice::queue_input(const std::string& bytes) {
  // Takes no lock of its own, because the overload it calls does.
  queue_input(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// Break, framing and parity errors take a place in the input, behind the bytes queued so far.
// Other bits have no place: they gather until the next line_errors call and do not by themselves
// signal the input event.
void ScriptedSerialDevice::inject_line_errors(std::uint32_t bits) {
  constexpr std::uint32_t marked_in_input = CE_BREAK | CE_FRAME | CE_RXPARITY;
  std::lock_guard lock(mutex_);
  if ((bits & marked_in_input) != 0) {
    placed_errors_.push_back({bytes_queued_, bits & marked_in_input});
  }
  counted_errors_ |= bits & ~marked_in_input;
  update_input_event();
}

int ScriptedSerialDevice::bytes_before_error() const {
  if (placed_errors_.empty()) return static_cast<int>(input_.size());
  // With 10 bytes queued before the error and 4 taken, 6 may still be read. At 0 the error is
  // next, and reads return nothing even if later bytes wait.
  return static_cast<int>(placed_errors_.front().after_bytes - bytes_taken_);
}

void ScriptedSerialDevice::set_modem_lines(std::uint32_t ms_bits) {
  std::lock_guard lock(mutex_);
  // Signals only a real change, and the signal stays until modem_status clears it, even if the
  // lines change back before then.
  if (ms_bits != modem_lines_) modem_changed_.Signal();
  modem_lines_ = ms_bits;
}

void ScriptedSerialDevice::report_modem_changes(ModemChanges how) {
  std::lock_guard lock(mutex_);
  modem_report_ = how;
}

void ScriptedSerialDevice::give_input_fd() {
  std::lock_guard lock(mutex_);
  has_input_fd_ = true;
  update_input_event();
}

// Called after each change to the input or the placed errors. A waiting error counts as input,
// otherwise a reader that sleeps on the descriptor would not wake to collect it.
void ScriptedSerialDevice::update_input_event() {
  if (!input_.empty() || !placed_errors_.empty()) {
    input_event_.Signal();
  } else {
    input_event_.Clear();
  }
}

int ScriptedSerialDevice::input_fd() const {
  std::lock_guard lock(mutex_);
  // Gives -1 until the test has called give_input_fd, and whenever the device is closed.
  return has_input_fd_ && open_ ? input_event_.fd() : -1;
}

int ScriptedSerialDevice::watch_modem_changes() {
  std::lock_guard lock(mutex_);
  modem_watched_ = open_;
  return open_ ? 0 : EBADF;
}

ModemChanges ScriptedSerialDevice::modem_changes() const {
  std::lock_guard lock(mutex_);
  // Changes count as polled until watching has begun on an open device; closing ends the watch.
  return modem_watched_ ? modem_report_ : ModemChanges::polled;
}

int ScriptedSerialDevice::modem_change_fd() const {
  std::lock_guard lock(mutex_);
  return modem_watched_ && modem_report_ == ModemChanges::reported ? modem_changed_.fd() : -1;
}

void ScriptedSerialDevice::set_write_limit(int bytes_per_call) {
  std::lock_guard lock(mutex_);
  write_limit_ = bytes_per_call;
}

void ScriptedSerialDevice::set_write_delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  write_delay_ = delay;
}

void ScriptedSerialDevice::fail(Call call, int error) {
  std::lock_guard lock(mutex_);
  // An error of 0 removes the scripted failure; any other value stays in force for every later
  // call of that kind.
  if (error == 0) {
    failures_.erase(call);
  } else {
    failures_[call] = error;
  }
}

std::vector<std::string> ScriptedSerialDevice::opened_paths() const {
  std::lock_guard lock(mutex_);
  return opened_paths_;
}

std::vector<SerialSettings> ScriptedSerialDevice::configurations() const {
  std::lock_guard lock(mutex_);
  return configurations_;
}

std::vector<std::uint8_t> ScriptedSerialDevice::written() const {
  std::lock_guard lock(mutex_);
  return written_;
}

std::vector<int> ScriptedSerialDevice::write_calls() const {
  std::lock_guard lock(mutex_);
  return write_calls_;
}

std::vector<ScriptedSerialDevice::BreakChange> ScriptedSerialDevice::breaks() const {
  std::lock_guard lock(mutex_);
  return breaks_;
}

bool ScriptedSerialDevice::dtr() const {
  std::lock_guard lock(mutex_);
  return dtr_;
}

bool ScriptedSerialDevice::rts() const {
  std::lock_guard lock(mutex_);
  return rts_;
}

int ScriptedSerialDevice::calls(Call call) const {
  std::lock_guard lock(mutex_);
  auto found = calls_.find(call);
  return found == calls_.end() ? 0 : found->second;
}

// Counts the call before looking for a failure, so failed calls appear in calls() too.
int ScriptedSerialDevice::enter(Call call) {
  ++calls_[call];
  auto found = failures_.find(call);
  return found == failures_.end() ? 0 : found->second;
}

int ScriptedSerialDevice::open(const char* path) {
  std::lock_guard lock(mutex_);
  // Recorded before the failure check, so the list also shows attempts that did not open.
  opened_paths_.push_back(path);
  if (int error = enter(Call::Open)) return error;
  open_ = true;
  return 0;
}

int ScriptedSerialDevice::close() {
  std::lock_guard lock(mutex_);
  int error = enter(Call::Close);
  modem_watched_ = false;
  open_ = false;  // a failing close gives the device up all the same
  return error;
}

bool ScriptedSerialDevice::is_open() const {
  std::lock_guard lock(mutex_);
  return open_;
}

int ScriptedSerialDevice::configure(const SerialSettings& settings) {
  std::lock_guard lock(mutex_);
  if (int error = enter(Call::Configure)) return error;
  if (!open_) return EBADF;
  // Rejected settings are not recorded and leave DTR and RTS as they were.
  if (int error = serial_settings_error(settings)) return error;
  configurations_.push_back(settings);
  dtr_ = settings.dtr != 0;
  // Under RTS/CTS flow control the setting does not decide RTS, so the old state stays.
  if (!settings.rts_cts_flow) rts_ = settings.rts;
  return 0;
}

int ScriptedSerialDevice::set_dtr(bool on) {
  std::lock_guard lock(mutex_);
  if (int error = enter(Call::SetDtr)) return error;
  dtr_ = on;
  return 0;
}

int ScriptedSerialDevice::set_rts(bool on) {
  std::lock_guard lock(mutex_);
  if (int error = enter(Call::SetRts)) return error;
  rts_ = on;
  return 0;
}

int ScriptedSerialDevice::queued_input(int& count) {
  std::lock_guard lock(mutex_);
  count = 0;
  if (int error = enter(Call::QueuedInput)) return error;
  count = bytes_before_error();
  return 0;
}

int ScriptedSerialDevice::read(std::uint8_t* buffer, int max, int& count) {
  std::lock_guard lock(mutex_);
  count = 0;
  if (int error = enter(Call::Read)) return error;
  // Stops at the next placed error even when the buffer has room, so the caller can tell which
  // bytes came before it.
  count = std::min(max, bytes_before_error());
  std::copy_n(input_.begin(), count, buffer);
  input_.erase(input_.begin(), input_.begin() + count);
  // Advances towards the next error's position, which line_errors compares with this total.
  bytes_taken_ += static_cast<std::uint64_t>(count);
  update_input_event();
  return 0;
}

int ScriptedSerialDevice::write(const std::uint8_t* data, int count, int& written) {
  std::chrono::milliseconds delay;
  {
    std::lock_guard lock(mutex_);
    written = 0;
    // Holds the size asked for, not the size accepted, and includes calls that fail.
    write_calls_.push_back(count);
    if (int error = enter(Call::Write)) return error;
    // A negative limit means none. With a limit of 4, a write of 10 takes 4 bytes and returns
    // ETIME.
    written = write_limit_ < 0 ? count : std::min(count, write_limit_);
    written_.insert(written_.end(), data, data + written);
    delay = write_delay_;
  }
  // Sleeps after the lock is released, so other threads can use the device during a slow write.
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
  return written == count ? 0 : ETIME;
}

int ScriptedSerialDevice::line_errors(std::uint32_t& bits) {
  std::lock_guard lock(mutex_);
  bits = 0;
  if (int error = enter(Call::LineErrors)) return error;
  // An error is handed over only once all bytes before it were read, and one placed error per
  // call. Taking it lets reads go on to the bytes behind it.
  if (!placed_errors_.empty() && placed_errors_.front().after_bytes == bytes_taken_) {
    bits = placed_errors_.front().bits;
    placed_errors_.pop_front();
  }
  bits |= counted_errors_;
  // Reported once, then forgotten, whether or not a placed error came with them.
  counted_errors_ = 0;
  update_input_event();
  return 0;
}

int ScriptedSerialDevice::modem_status(std::uint32_t& bits) {
  std::lock_guard lock(mutex_);
  bits = 0;
  if (int error = enter(Call::ModemStatus)) return error;
  // Cleared under the same lock that reads the lines, so a change made afterwards signals again
  // and is not lost.
  modem_changed_.Clear();
  bits = modem_lines_;
  return 0;
}

int ScriptedSerialDevice::set_break(bool on) {
  std::lock_guard lock(mutex_);
  if (int error = enter(Call::SetBreak)) return error;
  // The time lets a test measure how long a break lasted, from its on entry to its off entry.
  breaks_.push_back({on, std::chrono::steady_clock::now()});
  return 0;
}
