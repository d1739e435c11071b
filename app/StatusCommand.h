// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// `konnarit status`: the running instance's state, read from the session bus; needs no display.
// Exit status 0, 2 for a bad option, 3 when no instance can be reached.

// argv[1] is "status".
int runStatusCommand(int argc, char** argv);
