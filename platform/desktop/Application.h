// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace platform {

// Settings of the application as a whole, made once at start-up.
class Application {
public:
    static void setTitle(const QString& title);
    static QString title();
    static void setHelpFile(const QString& helpFile);
    static QString helpFile();
};

} // namespace platform
