#pragma once

#include <initializer_list>

// How a program loop that found nothing to do waits: until input arrives on one of `fds`,
// a stop is asked (Ctrl+C, SIGTERM) or timeout_ms passes (-1: no limit), whichever comes
// first. When one of the sources has no descriptor to wait on (-1: a scripted device in
// tests), the loop looks again after 1 ms, as a polling loop does.
void wait_idle(std::initializer_list<int> fds, int timeout_ms);

// The pause of a pass that found work: the loop looks again after 1 ms, so that work that
// keeps coming (frames falling due together, a full ring) goes out at one pass a millisecond.
void pause_busy_pass();
