// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <exception>
#include <utility>

namespace platform {

// The application's standard error box for an error that ended an operation.
void showException(const std::exception& error) noexcept;
void showUnknownException() noexcept;

// Every event handler and the line callback run through here: an error ends the handler and is
// shown in the standard error box, and nothing is thrown into Qt's event loop or the line layer.
template <typename F> void guarded(F&& handler) noexcept {
    try {
        std::forward<F>(handler)();
    } catch (const std::exception& error) {
        showException(error);
    } catch (...) {
        showUnknownException();
    }
}

} // namespace platform
