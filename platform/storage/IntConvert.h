// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringView>

#include <cstdint>
#include <optional>

namespace platform {

// The integer conversion of the settings file and the registry: optional leading blanks, an
// optional "+" or "-", then decimal digits, or hexadecimal digits after "0x", "0X" or "$".
// The whole text must convert to a signed 32-bit number; hexadecimal runs up to FFFFFFFF and
// wraps into the negative numbers.
std::optional<std::int32_t> strToInt(QStringView text);

} // namespace platform
