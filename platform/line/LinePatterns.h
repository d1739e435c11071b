// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which network links make up line device 0: glob patterns on the interface name, from the
// telephony settings file "telephony.ini" of the settings directory:
//
//     [Line]
//     Patterns=ppp*, wwan*
//
// A missing or unreadable file, anything but a regular file of at most 64 KiB, or a file without
// a usable pattern gives the default "ppp*".

#include <QByteArray>
#include <QList>
#include <QString>

namespace platform::tapi {

class LinePatterns {
public:
    LinePatterns(); // the default patterns
    explicit LinePatterns(QList<QByteArray> patterns);

    // Reads the telephony settings file afresh.
    static LinePatterns load();
    // Reads the given file; defaults when it is missing, unreadable, not a regular file, larger
    // than 64 KiB or names no usable pattern.
    static LinePatterns fromFile(const QString& path);
    // The patterns of a "Patterns=" value; empty when none is usable.
    static QList<QByteArray> parseValue(const QByteArray& value);

    static QString fileName(); // the bare name in the settings directory
    static QList<QByteArray> defaults();

    bool matches(const QByteArray& interfaceName) const;
    const QList<QByteArray>& patterns() const { return m_patterns; }

private:
    QList<QByteArray> m_patterns;
};

} // namespace platform::tapi
