// SPDX-License-Identifier: GPL-3.0-or-later
// pppd's pid files and the /proc files of its process, read from any bytes: the pid, the parent,
// the command line and its options, and the names made fit to show.
#include "FuzzInput.h"
#include "platform/line/LinkNames.h"

#include <QString>

namespace {

bool fitToShow(const QByteArray& name) {
    for (const QChar c : QString::fromUtf8(name)) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform::links;
    const QByteArray input = fuzz::bytes(data, size);

    fuzz::check(parsePidFile(input).pid >= 0, "a negative pid");
    (void)parseParentPid(input);
    const QList<QByteArray> arguments = parseCommandLine(input);
    (void)interfaceFromArguments(arguments);
    const QByteArray entry = withoutControlCharacters(nameFromArguments(arguments));
    fuzz::check(fitToShow(entry), "a control or format character in a connection's name");
    fuzz::check(withoutControlCharacters(entry) == entry, "a shown name that changes when shown again");
    fuzz::check(fitToShow(withoutControlCharacters(parseComm(input))), "a control character in a program's name");
    return 0;
}
