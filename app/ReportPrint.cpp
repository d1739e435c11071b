// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ReportPrint.h"

namespace reportcmd {

// Writes the command's bytes and error lines; usageError hands back its status so callers can
// return it directly.
void print(FILE* stream, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

void printError(const QString& message) {
    print(stderr, (QStringLiteral("konnarit: ") + message + QLatin1Char('\n')).toUtf8());
}

int usageError(const QString& message) {
    printError(message);
    print(stderr, "Try 'konnarit report --help'.\n");
    return UsageError;
}

bool stdoutFlushed() {
    // The stream's error flag also remembers earlier failed writes, whose results print() ignores.
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

} // namespace reportcmd
