// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a hostile or unlucky user can put where the program expects one of its files.

#include <QString>

enum class SpecialKind { Fifo, Folder, LinkToDevZero, Socket };

// Creates `kind` at `path`; false with the reason when it cannot. As root, the link to /dev/zero
// goes to a zero device node of its own beside `path`.
bool makeSpecialFile(const QString& path, SpecialKind kind, QString* why);
// The words the program's error uses for it, e.g. "is a FIFO, not a file".
QString specialKindText(SpecialKind kind);
