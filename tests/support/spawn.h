#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

// A program that a test starts as a process of its own: the one fork and exec that the test
// support's processes (programs under test, X tools, the virtual display) go through.

// What the child finds at a descriptor: a copy of one of the test's descriptors, or nothing
// (closed, as a service manager or a script may leave a standard descriptor).
struct ChildDescriptor {
  int target;
  int source;  // closed_in_child: the target is closed
};
inline constexpr int closed_in_child = -1;

// A signal that the child starts with at a disposition of its own, whatever the test's is:
// ignored (as a shell's `trap "" PIPE` leaves SIGPIPE for the programs it starts) or at its
// default action; either way not blocked.
struct ChildSignal {
  int number;
  bool ignored;
};

// Starts `program` (a path, also its argv[0]) with `arguments` and `environment` set on top of
// the test's own, with `descriptors` set up in their order; every other descriptor of the test
// that is close-on-exec stays out of the child, and `signals` start as they say. The child's
// pid, or -1 when fork failed; a program that cannot be run ends with exit code 127.
pid_t spawn_process(const std::string& program, const std::vector<std::string>& arguments,
                    const std::vector<std::pair<std::string, std::string>>& environment,
                    const std::vector<ChildDescriptor>& descriptors,
                    const std::vector<ChildSignal>& signals = {});

// The exit code (or 128 + signal number) of the child once it ended within timeout_ms; it is
// reaped then.
std::optional<int> reap_within(pid_t pid, int timeout_ms);
