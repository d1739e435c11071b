// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace platform {

// Empty when there is a display the program can show its window on; else one sentence saying
// why not. Asked before the toolkit starts, which would otherwise abort with a core dump.
QString displayProblem();

} // namespace platform
