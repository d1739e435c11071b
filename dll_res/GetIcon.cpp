// SPDX-License-Identifier: GPL-3.0-or-later
#include "dll_res/GetIcon.h"

#include "dll_res/GlobeFrames.h"

#include <QImage>

#include <array>

namespace {

// 1 to 8 for "ICON_1" to "ICON_8", else 0. Stops at the first character that does not match, so
// it never reads past the terminating null.
int iconNumber(const char* name) {
    if (!name)
        return 0;
    constexpr char prefix[] = "ICON_";
    for (std::size_t i = 0; i + 1 < sizeof prefix; ++i) {
        if (name[i] != prefix[i])
            return 0;
    }
    const char digit = name[sizeof prefix - 1];
    if (digit < '1' || digit > '8' || name[sizeof prefix] != '\0')
        return 0;
    return digit - '0';
}

// The pictures are the library's data, drawn when it was built; each is wrapped once. Every
// caller still gets an image object of its own (a copy that would be written to is detached).
const QImage& picture(int number) {
    static const std::array<QImage, dll_res::GlobeFrames> pictures = [] {
        std::array<QImage, dll_res::GlobeFrames> wrapped;
        for (int frame = 0; frame < dll_res::GlobeFrames; ++frame)
            wrapped[std::size_t(frame)] =
                QImage(reinterpret_cast<const uchar*>(dll_res::globeFramePixels[frame]), dll_res::GlobeSize,
                       dll_res::GlobeSize, dll_res::GlobeSize * 4, QImage::Format_ARGB32_Premultiplied);
        return wrapped;
    }();
    return pictures[std::size_t(number - 1)];
}

} // namespace

QImage* GetIcon(const char* name) {
    const int number = iconNumber(name);
    if (number == 0)
        return nullptr;
    try {
        return new QImage(picture(number));
    } catch (...) {
        // Nothing may be thrown across the library's C interface; no picture is a valid answer.
        return nullptr;
    }
}
