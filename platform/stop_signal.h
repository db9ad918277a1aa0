#pragma once

// Ctrl+C (SIGINT) and SIGTERM ask a console program to stop: its loops poll
// stop_signal_received() and end in order, closing ports and ending threads, instead
// of the process dying in the middle of a telegram.
// With first_only the handler holds for one signal: a second one has its default action
// (busquery: should the first one not end it, a second Ctrl+C does).
void install_stop_signals(bool first_only = false);
bool stop_signal_received();
// Sets the flag as a signal would (for tests and for a program's own end).
void note_stop_signal();
// A descriptor that turns readable once a stop was noted (by a signal or note_stop_signal)
// and stays so, for a loop that waits for input to wait for the stop request too.
int stop_signal_fd();
