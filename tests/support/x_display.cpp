/*
 * Runs a private X server and a tray as child processes, and drives windows there through
 * command-line tools. The constructor lets Xvfb choose a display number, reads it back over a pipe
 * and keeps it in name_, which the tools get as DISPLAY. The window helpers go through run, so a
 * tool that fails or takes too long shows up as an empty result or false, while error_ is kept for
 * a failed start. Waiting for a window or an icon means asking again, with 50 ms pauses, until a
 * deadline.
 */
#include "tests/support/x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/spawn.h"

namespace {

std::string on_path(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::string candidate = folder + "/" + tool;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  // With no match the bare name is returned, and it is left to the start of the process to fail.
  return tool;
}

// Reads what the server writes to its display-number descriptor: "N\n" once it listens.
std::string read_display_number(int fd, int timeout_ms) {
  std::string number;
  // One deadline covers the whole number: it may arrive in pieces, and each poll gets just the
  // time that is left.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (number.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) return {};
    char chunk[16];
    const ssize_t got = read(fd, chunk, sizeof chunk);
    // End of file means the server closed its end before sending a whole line.
    if (got <= 0) return {};
    number.append(chunk, static_cast<size_t>(got));
  }
  return number.substr(0, number.find('\n'));
}

// SIGTERM comes first so that the server can remove its lock file and socket; after 2.5 s it is
// killed. The last waitpid collects the killed process, which would otherwise stay a zombie.
void stop_process(pid_t pid) {
  kill(pid, SIGTERM);
  if (reap_within(pid, 2500)) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

XDisplay::XDisplay(bool with_tray, int screen_width, int screen_height) {
  if (!start_server(screen_width, screen_height)) return;
  if (with_tray) start_tray();
}

XDisplay::~XDisplay() {
  // The tray goes first, while the display it is connected to still exists.
  tray_.reset();
  if (server_ > 0) stop_process(server_);
}

bool XDisplay::start_server(int screen_width, int screen_height) {
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
    error_ = "no pipe for Xvfb";
    return false;
  }
  const std::string server = on_path("Xvfb");
  const std::string screen =
      std::to_string(screen_width) + "x" + std::to_string(screen_height) + "x24";
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  // Without GLX, which the windows do not use: at start its GL library probes the processors
  // by moving the server onto each in turn, and on a busy one it can wait many seconds.
  server_ = spawn_process(
      server, {"-displayfd", "3", "-nolisten", "tcp", "-extension", "GLX", "-screen", "0", screen},
      {}, {{3, pipe_ends[1]}, {0, null}, {1, null}, {2, null}});
  if (null >= 0) close(null);
  // This copy has to be closed before reading: while it is open, a server that dies at once gives
  // no end of file, and the read would last its full 10 s.
  close(pipe_ends[1]);
  const std::string number = server_ > 0 ? read_display_number(pipe_ends[0], 10000) : "";
  close(pipe_ends[0]);
  if (number.empty()) {
    error_ = "Xvfb did not start (is it installed?)";
    return false;
  }
  name_ = ":" + number;
  return true;
}

bool XDisplay::start_tray() {
  // A tray that has not mapped its panel in time on a busy machine gets a second start.
  for (int attempt = 0; attempt < 2; ++attempt) {
    tray_ = std::make_unique<ChildProcess>(
        on_path("trayer"),
        std::vector<std::string>{"--edge", "bottom", "--align", "right", "--widthtype", "pixel",
                                 "--width", "240", "--height", "32", "--SetDockType", "false",
                                 "--transparent", "false", "--tint", "0xd8d8d8"},
        std::vector<std::pair<std::string, std::string>>{{"DISPLAY", name_}});
    if (tray_->started() && wait_for_window("^panel$|trayer", false, 15000)) return true;
    // Ends the failed tray before the next try, and leaves tray_ empty if that was the last one.
    tray_.reset();
  }
  error_ = "trayer did not start (is it installed?)";
  return false;
}

std::vector<std::pair<std::string, std::string>> XDisplay::environment() const {
  return {{"DISPLAY", name_}, {"QT_QPA_PLATFORM", "xcb"}};
}

std::optional<std::string> XDisplay::run(const std::vector<std::string>& command,
                                         int timeout_ms) const {
  // After a failed server start the name is empty, so no tool is started that could reach another
  // display.
  if (command.empty() || name_.empty()) return std::nullopt;
  ChildProcess tool(on_path(command[0]),
                    std::vector<std::string>(command.begin() + 1, command.end()),
                    {{"DISPLAY", name_}});
  const std::optional<int> code = tool.wait_exit(timeout_ms);
  if (!code || *code != 0) return std::nullopt;
  return tool.output();
}

std::vector<std::string> XDisplay::visible_windows(const std::string& pattern, bool by_name) const {
  std::vector<std::string> ids;
  const auto found =
      run({"xdotool", "search", "--onlyvisible", by_name ? "--name" : "--class", pattern});
  // A failed search, whether through an error or a timeout, reads the same as no window found.
  if (!found) return ids;
  std::istringstream lines(*found);
  std::string line;
  while (std::getline(lines, line)) {
    // The output may hold error text as well, so a line counts as an id only if it is all digits,
    // with a carriage return allowed: "4194311\r" is kept as "4194311".
    if (!line.empty() && line.find_first_not_of("0123456789\r") == std::string::npos) {
      if (line.back() == '\r') line.pop_back();
      ids.push_back(line);
    }
  }
  return ids;
}

std::optional<std::string> XDisplay::wait_for_window(const std::string& pattern, bool by_name,
                                                     int timeout_ms) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Looks at least once, even with a timeout of 0. The deadline is checked between looks, so a
  // slow search, itself limited to 5 s, can run past it.
  do {
    const std::vector<std::string> ids = visible_windows(pattern, by_name);
    if (!ids.empty()) return ids.front();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

std::optional<XDisplay::Rect> XDisplay::geometry(const std::string& window) const {
  const auto shell = run({"xdotool", "getwindowgeometry", "--shell", window});
  if (!shell) return std::nullopt;
  Rect place;
  int fields = 0;
  std::istringstream lines(*shell);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    // The tool prints one KEY=value per line: "WIDTH=240" gives the key WIDTH and the value 240.
    // Keys not named below are passed over.
    const std::string key = line.substr(0, equals);
    const int value = std::atoi(line.c_str() + equals + 1);
    if (key == "X") place.x = value, ++fields;
    if (key == "Y") place.y = value, ++fields;
    if (key == "WIDTH") place.width = value, ++fields;
    if (key == "HEIGHT") place.height = value, ++fields;
  }
  // All four fields have to be there, or a half-read answer would pass for a window at 0 or of no
  // size.
  if (fields != 4) return std::nullopt;
  return place;
}

std::optional<XDisplay::Rect> XDisplay::screen_place(const std::string& window) const {
  std::optional<Rect> place = geometry(window);
  // Puts the pointer on the window's own 0,0 and asks where it is on the screen. That replaces x
  // and y below, while width and height stay as geometry gave them.
  const auto corner =
      run({"xdotool", "mousemove", "--window", window, "0", "0", "getmouselocation", "--shell"});
  if (!place || !corner) return std::nullopt;
  std::istringstream lines(*corner);
  std::string line;
  int fields = 0;
  while (std::getline(lines, line)) {
    // rfind from position 0 is a prefix test, and the comma keeps the count under the same
    // condition.
    if (line.rfind("X=", 0) == 0) place->x = std::atoi(line.c_str() + 2), ++fields;
    if (line.rfind("Y=", 0) == 0) place->y = std::atoi(line.c_str() + 2), ++fields;
  }
  if (fields != 2) return std::nullopt;
  return place;
}

std::optional<std::string> XDisplay::wait_for_tray_icon(const std::string& program,
                                                        int timeout_ms) const {
  // The centre decides, and the far edges are outside: a panel at x 1680 that is 240 wide takes
  // centres from 1680 to 1919.
  const auto inside = [](const Rect& at, const Rect& panel) {
    return at.centre_x() >= panel.x && at.centre_x() < panel.x + panel.width &&
           at.centre_y() >= panel.y && at.centre_y() < panel.y + panel.height;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  do {
    // The panel is looked up anew in each round, and without one the search for the program's
    // windows is skipped.
    const std::vector<std::string> trays = visible_windows("^panel$|trayer");
    const auto panel = trays.empty() ? std::nullopt : geometry(trays.front());
    const std::vector<std::string> candidates =
        panel ? visible_windows(program) : std::vector<std::string>{};
    for (const std::string& candidate : candidates) {
      const auto at = geometry(candidate);
      if (at && inside(*at, *panel)) return candidate;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

bool XDisplay::click(int x, int y, int button) const {
  return run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click",
              std::to_string(button)})
      .has_value();
}

bool XDisplay::click_window(const std::string& window, int button) const {
  // Uses screen_place because an icon or control may be nested in another window, where geometry's
  // position is off.
  const auto place = screen_place(window);
  return place && click(place->centre_x(), place->centre_y(), button);
}

bool XDisplay::key(const std::string& window, const std::string& keys) const {
  // --sync waits for the focus to arrive before the keys are sent, since they go to whichever
  // window has it. --clearmodifiers lifts modifier keys held at that moment, which would alter the
  // combination.
  return run({"xdotool", "windowfocus", "--sync", window, "key", "--clearmodifiers", keys})
      .has_value();
}

bool XDisplay::type(const std::string& window, const std::string& text) const {
  // At 20 ms a character, some 250 characters use up the 5 s that run allows by default, so longer
  // text needs several calls.
  return run({"xdotool", "windowfocus", "--sync", window, "type", "--delay", "20", text})
      .has_value();
}

std::optional<std::string> XDisplay::clipboard() const {
  return run({"xclip", "-o", "-selection", "clipboard"});
}

std::string XDisplay::screenshot_folder() {
#ifdef QUENDEL_SCREENSHOT_DIR
  return QUENDEL_SCREENSHOT_DIR;
#else
  return "screenshots";
#endif
}

std::optional<std::string> XDisplay::screenshot(const std::string& file_name,
                                                const std::string& window) const {
  // The result is ignored because the folder usually exists already. Only the last level is
  // created, so its parent must be there.
  mkdir(screenshot_folder().c_str(), 0755);
  const std::string path = screenshot_folder() + "/" + file_name;
  // Capturing and writing the image gets 20 s in place of run's usual 5.
  if (!run({"import", "-window", window, path}, 20000)) return std::nullopt;
  return path;
}
