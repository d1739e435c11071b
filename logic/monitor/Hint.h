// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/DateTime.h"

#include <QString>

namespace monitor {

// "Monitoring since 1st May, 1998", with the user's name of the month.
QString monitoringSinceHint(platform::TDateTime since);

// 1st, 2nd, 3rd, 4th ... 11th, 12th, 13th ... 21st, 22nd, 23rd ... 31st.
QString ordinal(int day);

} // namespace monitor
