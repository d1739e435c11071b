// SPDX-License-Identifier: GPL-3.0-or-later
// The machine facts of the about box from any bytes: the processor's model from /proc/cpuinfo,
// the organization file and the owner's name from a password entry; each gives one line of text.
// Input: login name NUL GECOS field NUL the file.
#include "FuzzInput.h"
#include "platform/storage/MachineInfo.h"

namespace {

bool oneLine(const QString& text) {
    return !text.isEmpty() && !text.contains(QLatin1Char('\n')) && text.trimmed() == text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Fields fields(QByteArrayView(data, qsizetype(size)));
    platform::machine::PasswdEntry entry;
    entry.loginName = fields.next().toByteArray();
    entry.gecos = fields.next().toByteArray();
    const QByteArray file = fields.rest().toByteArray();

    (void)platform::machine::ownerName(entry);
    if (const auto cpu = platform::machine::processorName(file))
        fuzz::check(oneLine(*cpu), "a processor model that is not one line");
    if (const auto organization = platform::machine::organizationName(file))
        fuzz::check(oneLine(*organization), "an organization that is not one line");
    return 0;
}
