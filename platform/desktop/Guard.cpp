// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/Guard.h"
#include "platform/ProgramName.h"

#include "platform/Errors.h"
#include "platform/desktop/MessageBox.h"

#include <QString>
#include <cstdio>

namespace platform {

namespace {

void showText(const QString& text) noexcept {
    try {
        MessageBox::error(text);
    } catch (...) {
        // Showing the box itself failed (out of memory): stderr is all that is left.
        std::fprintf(stderr, "%s: an error could not be shown\n", qPrintable(programName()));
    }
}

} // namespace

void showException(const std::exception& error) noexcept {
    QString text;
    try {
        text = QString::fromUtf8(error.what());
        if (!text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1Char('!')))
            text += QLatin1Char('.');
    } catch (...) {
    }
    showText(text);
}

void showUnknownException() noexcept {
    showText(QStringLiteral("An unexpected error ended the operation."));
}

} // namespace platform
