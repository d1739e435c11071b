// SPDX-License-Identifier: GPL-3.0-or-later
// The registry's value lines: any text reads as a value or not, and a value read is written as
// a line that reads back to the same name and value.
#include "FuzzInput.h"
#include "platform/storage/RegistryValue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const platform::ValueLine read = platform::readValueLine(QString::fromUtf8(fuzz::bytes(data, size)));
    if (read.result != platform::ValueLine::Result::Ok)
        return 0;
    (void)read.value.text();
    const QByteArray written = platform::writeValueLine(read.name, read.value, QByteArray());
    const platform::ValueLine again = platform::readValueLine(QString::fromUtf8(written));
    fuzz::check(again.result == platform::ValueLine::Result::Ok, "a written value line that does not read");
    fuzz::check(again.name == read.name, "a value name that does not read back");
    fuzz::check(again.value == read.value, "a value that does not read back");
    return 0;
}
