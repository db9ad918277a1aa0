#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ChildProcess;

// A virtual X display for end-to-end window tests: Xvfb with one screen (1920x1200 unless
// another size is asked for) on a display number it finds free itself (several tests and worktrees
// may run at once), and, unless asked not to, Debian's trayer as the system tray at the bottom
// right, where a Windows desktop has its notification area. There is no window manager, so windows
// have no frames (a form's client coordinates are its window coordinates), and a window
// the system places goes to the top left, where it covers nothing of the tray. Every
// wait is bounded; the destructor stops trayer and the server. The helpers run the X
// tools (xdotool, xclip, import) against this display.
class XDisplay {
 public:
  explicit XDisplay(bool with_tray = true, int screen_width = 1920, int screen_height = 1200);
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  // False when the server or the tray did not start; error() says why.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // ":N".
  const std::string& name() const { return name_; }
  // DISPLAY and the xcb platform, for a window program that is to show itself here.
  std::vector<std::pair<std::string, std::string>> environment() const;

  struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    int centre_x() const { return x + width / 2; }
    int centre_y() const { return y + height / 2; }
  };

  // Runs an X tool found on PATH against this display; its output (standard output and
  // error together), or nothing when it failed or did not end within timeout_ms.
  std::optional<std::string> run(const std::vector<std::string>& command,
                                 int timeout_ms = 5000) const;
  // Ids of the mapped windows whose class, or whose name, matches the pattern.
  std::vector<std::string> visible_windows(const std::string& pattern, bool by_name = false) const;
  // Waits until such a window is mapped; its id.
  std::optional<std::string> wait_for_window(const std::string& pattern, bool by_name = false,
                                             int timeout_ms = 10000) const;
  // The window's place on the screen (xdotool's place of a window nested in another one,
  // such as a control's own window, is off: screen_place gives that).
  std::optional<Rect> geometry(const std::string& window) const;
  // The place on the screen of any window, nested ones too; the pointer moves to its corner.
  std::optional<Rect> screen_place(const std::string& window) const;
  // Waits until the tray has taken in an icon of the program with that window class (a
  // small window of the program inside the tray's panel); its id.
  std::optional<std::string> wait_for_tray_icon(const std::string& program,
                                                int timeout_ms = 10000) const;
  bool click(int x, int y, int button = 1) const;
  bool click_window(const std::string& window, int button = 1) const;
  // Keys ("ctrl+c", "Return") or typed text, sent to the window after giving it the focus.
  bool key(const std::string& window, const std::string& keys) const;
  bool type(const std::string& window, const std::string& text) const;
  // The text of the CLIPBOARD selection.
  std::optional<std::string> clipboard() const;
  // A PNG of the whole screen, or of one window, kept in the build tree's screenshots
  // folder under that name; its path.
  std::optional<std::string> screenshot(const std::string& file_name,
                                        const std::string& window = "root") const;
  static std::string screenshot_folder();

 private:
  bool start_server(int screen_width, int screen_height);
  bool start_tray();

  std::string error_;
  std::string name_;
  pid_t server_ = -1;
  std::unique_ptr<ChildProcess> tray_;
};
