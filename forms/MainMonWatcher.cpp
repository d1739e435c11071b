// SPDX-License-Identifier: GPL-3.0-or-later
// The call-state watcher as the window shows it: the recorder watches the line, the status
// text is its.
#include "forms/MainMon.h"

bool TForm1::isLogging() const {
    return m_recorder.isLogging();
}
