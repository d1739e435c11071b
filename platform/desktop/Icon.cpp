// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/Icon.h"

#include <QImage>

namespace platform {

namespace {
// Counts the icons destroyed in this process; a null handle does not change the count.
int g_destroyed = 0;
}

void DestroyIcon(HICON icon) {
    if (!icon)
        return;
    delete icon;
    ++g_destroyed;
}

int destroyedIconCount() {
    return g_destroyed;
}

} // namespace platform
