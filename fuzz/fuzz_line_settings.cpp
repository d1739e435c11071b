// SPDX-License-Identifier: GPL-3.0-or-later
// The line's settings file and its patterns: every pattern of any file is either kept, with
// nothing in it a link name never holds, or left out with a one-line warning; and the patterns
// match an interface name or not without fault; a NetworkManager value is one of the three or
// named in a one-line warning.
// Input: interface name NUL the file.
#include "FuzzInput.h"
#include "platform/line/LinePatterns.h"

#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using platform::tapi::LinePatterns;
    fuzz::Fields fields(QByteArrayView(data, qsizetype(size)));
    const QByteArray name = fields.next().toByteArray().left(15);
    const QByteArray file = fields.rest().toByteArray();

    const LinePatterns::Parsed parsed = LinePatterns::parse(file);
    for (const QByteArray& pattern : parsed.patterns)
        fuzz::check(!pattern.isEmpty() && pattern.size() <= 64 && !pattern.contains(' ') && !pattern.contains('/'),
                    "an unusable pattern kept");
    for (const LinePatterns::Ignored& ignored : parsed.ignored) {
        const QString warning = LinePatterns::warning(QStringLiteral("telephony.ini"), ignored);
        fuzz::check(!warning.contains(QLatin1Char('\n')) && !warning.contains(QLatin1Char('\r')),
                    "a warning of more than one line");
    }
    if (!parsed.badManager.isEmpty()) {
        const QString warning = LinePatterns::managerWarning(QStringLiteral("telephony.ini"), parsed.badManager);
        fuzz::check(!warning.contains(QLatin1Char('\n')) && !warning.contains(QLatin1Char('\r')),
                    "a warning of more than one line");
        fuzz::check(parsed.manager == LinePatterns::Manager::Metered, "a bad NetworkManager value not the default");
    }
    const LinePatterns patterns = parsed.patterns.isEmpty() ? LinePatterns() : LinePatterns(parsed.patterns);
    (void)patterns.matches(name);
    return 0;
}
