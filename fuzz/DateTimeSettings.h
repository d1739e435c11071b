// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The date and time settings of a few locales that differ in order, widths, separators and
// designators, one chosen by a byte of the input, and a fixed current year, so the parses of dates
// without a year or with two digits of it give the same result on every run.

#include "platform/DateTime.h"

#include <QList>
#include <QLocale>

#include <cstdint>

namespace fuzz {

constexpr int CurrentYear = 2026;

inline void useDateTimeSettings(std::uint8_t choice) {
    static const QList<platform::FormatSettings> all = [] {
        QList<platform::FormatSettings> settings;
        for (const char* name : {"C", "en_US", "en_GB", "de_DE", "fr_FR", "fi_FI", "hu_HU", "ja_JP", "ko_KR", "zh_CN",
                                 "ar_EG", "es_MX", "en_AU", "sq_AL", "bg_BG", "fa_IR"})
            settings.append(platform::FormatSettings::fromLocale(QLocale(QString::fromLatin1(name))));
        return settings;
    }();
    static int current = -1;
    const int index = choice % all.size();
    if (index != current) {
        platform::setFormatSettings(all.at(index));
        current = index;
    }
}

} // namespace fuzz
