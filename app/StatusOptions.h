// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What `konnarit status` was asked for on its command line: the form it prints in and whether
// it follows the instance. Help and bad options are answered here.

#include <QStringList>

#include <cstdio>
#include <optional>

enum class StatusForm { Text, Json, Waybar };

struct StatusOptions {
    StatusForm form = StatusForm::Text;
    bool watch = false;
};

struct ParsedStatusOptions {
    StatusOptions options;
    std::optional<int> exitCode; // set where the command ends here: help shown, a bad option
};

// `arguments` as the program got them, "status" taken out.
ParsedStatusOptions parseStatusOptions(const QStringList& arguments);

// Writes a text at once: a panel reads it line by line through a pipe.
void sayStatus(FILE* stream, const QString& text);
