// SPDX-License-Identifier: GPL-3.0-or-later
// The date and time parses under the format settings of several locales, chosen by the first
// byte: any text parses or raises the conversion error, and a date or time read is written as a
// text that reads back to it.
#include "DateTimeSettings.h"
#include "FuzzInput.h"
#include "platform/Errors.h"

#include <cmath>

namespace {

bool sameSecond(platform::TDateTime a, platform::TDateTime b) {
    return std::llround(a * 86400.0) == std::llround(b * 86400.0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Fields fields(QByteArrayView(data, qsizetype(size)));
    const std::uint8_t choice = fields.byte();
    fuzz::useDateTimeSettings(choice);
    const QString text = QString::fromUtf8(fields.rest());

    const auto date = platform::tryParseDate(text, fuzz::CurrentYear);
    if (date) {
        // Two digits of a year stand for this century; only such dates read back from every form.
        const int year = platform::fourDigitYear(*date);
        if (year >= 2000 && year <= 2099)
            fuzz::check(sameSecond(platform::parseDate(platform::dateText(*date), fuzz::CurrentYear), *date),
                        "a date that does not read back");
    }
    const auto time = platform::tryParseTime(text);
    if (time) {
        fuzz::check(sameSecond(platform::parseTime(platform::longTimeText(*time)), *time),
                    "a time that does not read back");
        fuzz::check(platform::clockText(*time).size() == 8, "a clock text that is not hh:mm:ss");
    }

    // Raising an error costs far more than a parse under the sanitizers, so the raising forms are
    // held to the same answers on a sixteenth of the inputs only.
    if (choice >= 0xf0) {
        try {
            fuzz::check(sameSecond(platform::parseDate(text, fuzz::CurrentYear), date.value()),
                        "the two date parses differ");
        } catch (const platform::ConvertError&) {
            fuzz::check(!date, "a date raised as no date");
        }
        try {
            fuzz::check(sameSecond(platform::parseTime(text), time.value()), "the two time parses differ");
        } catch (const platform::ConvertError&) {
            fuzz::check(!time, "a time raised as no time");
        }
    }
    return 0;
}
