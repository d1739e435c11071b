// SPDX-License-Identifier: GPL-3.0-or-later
// The last chance at the end of the program for what a failed save left in memory.
#include "forms/MainMon.h"

#include "platform/Errors.h"
#include "platform/desktop/Guard.h"

#include <QStringList>

void TForm1::saveWhatIsLeft(const QStringList& problems) {
    if (!problems.isEmpty())
        platform::showException(*m_services.boxes, platform::Error(problems.join(QLatin1Char(' '))));
}
