// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's name as the build gives it (a value of the build, so that nothing here is
// written for one program): its settings folder, the prefix of its messages, its data folder.

#include <QString>

namespace platform {

// As typed, for folders and messages.
inline QString programName() {
    return QStringLiteral(PLATFORM_PROGRAM_NAME);
}

// As a title, for windows and file comments.
inline QString programTitle() {
    return QStringLiteral(PLATFORM_PROGRAM_TITLE);
}

} // namespace platform
