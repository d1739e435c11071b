// SPDX-License-Identifier: GPL-3.0-or-later
// The integer conversion of the settings file and the registry: any text converts or not, and
// every number it gives reads back from its decimal and hexadecimal forms.
#include "FuzzInput.h"
#include "platform/storage/IntConvert.h"

#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    const auto number = platform::strToInt(text);
    if (!number)
        return 0;
    fuzz::check(platform::strToInt(QString::number(*number)) == number, "a number that does not read back");
    const QString hex = QStringLiteral("$") + QString::number(static_cast<std::uint32_t>(*number), 16);
    fuzz::check(platform::strToInt(hex) == number, "a number that does not read back in hexadecimal");
    return 0;
}
