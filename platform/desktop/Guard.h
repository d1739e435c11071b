// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>
#include <memory>
#include <utility>

namespace platform {

class MessageBoxes;

// The application's standard error box for an error that ended an operation, among `boxes`.
void showException(MessageBoxes& boxes, const std::exception& error) noexcept;
void showUnknownException(MessageBoxes& boxes) noexcept;

// Every event handler and the line callback run through here: an error ends the handler and is
// shown in the standard error box among the boxes of the window or widget that runs it, and
// nothing is thrown into Qt's event loop or the line layer. The boxes are held for the handler's
// time: a handler may close the window that gave them.
template <typename F> void guarded(std::shared_ptr<MessageBoxes> boxes, F&& handler) noexcept {
    try {
        std::forward<F>(handler)();
    } catch (const std::exception& error) {
        showException(*boxes, error);
    } catch (...) {
        showUnknownException(*boxes);
    }
}

} // namespace platform
