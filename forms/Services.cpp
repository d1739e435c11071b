// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/Services.h"

MonitorServices MonitorServices::system() {
    MonitorServices services;
    services.clocks = platform::systemClocks();
    return services;
}
