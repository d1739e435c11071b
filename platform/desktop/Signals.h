// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace platform {

// A desktop session ends its programs with SIGTERM (and a closed terminal with SIGHUP): these,
// and Ctrl+C, end the event loop as Exit does, so the program shuts down in its usual order and
// writes its settings. A box open then closes, and one shown during the shutdown does not wait:
// the session may be going away, so what it says goes to standard error and one notification
// (MessageBox.h). A second signal, or a shutdown that has not ended 10 seconds after the first,
// ends the program at once. Call once, after the application object exists.
void quitOnTerminationSignals();

// Whether a termination signal has asked the program to end.
bool endingBySignal();

} // namespace platform
