#pragma once

// Ctrl+C or SIGTERM asks busquery to stop: a wait at the prompt ends at once, an exchange
// under way is finished first (the socket layer goes on with an interrupted receive). The
// handler holds for one signal only, so a second Ctrl+C ends a wait on a silent server by
// the signal's default action.
void install_one_shot_stop_signals();
