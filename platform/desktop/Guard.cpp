// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/Guard.h"
#include "platform/ProgramName.h"

#include "platform/Errors.h"
#include "platform/desktop/MessageBox.h"

#include <QString>
#include <cstdio>

namespace platform {

namespace {

// Turns a caught exception into an error box. Both public functions end in showText, which catches
// whatever the box throws and falls back on standard error; an exception that left these noexcept
// functions would terminate the process.
void showText(MessageBoxes& boxes, const QString& text) noexcept {
    try {
        boxes.error(text);
    } catch (...) {
        // Showing the box itself failed (out of memory): stderr is all that is left.
        std::fprintf(stderr, "%s: an error could not be shown\n", qPrintable(programName()));
    }
}

} // namespace

void showException(MessageBoxes& boxes, const std::exception& error) noexcept {
    // Declared outside the try block, so that the box still appears, if need be with an empty
    // text, when the conversion throws.
    QString text;
    try {
        text = QString::fromUtf8(error.what());
        if (!text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1Char('!')))
            text += QLatin1Char('.');
    } catch (...) {
    }
    showText(boxes, text);
}

void showUnknownException(MessageBoxes& boxes) noexcept {
    showText(boxes, QStringLiteral("An unexpected error ended the operation."));
}

} // namespace platform
