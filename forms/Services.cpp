// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/Services.h"

#include "platform/desktop/MessageBox.h"

MonitorServices MonitorServices::system() {
    MonitorServices services;
    services.boxes = platform::screenMessageBoxes();
    services.clocks = platform::systemClocks();
    return services;
}
