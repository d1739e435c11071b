// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which network links make up line device 0: glob patterns on the interface name, from the
// telephony settings file "telephony.ini" of the settings directory:
//
//     [Line]
//     Patterns=ppp*, wwan*
//
// The same section says which of the network manager's connections are part of the line too:
// "NetworkManager=metered" (the default: those it calls metered), "all" (every one it activates)
// or "off".
//
// A missing or unreadable file, anything but a regular file of at most 64 KiB, or a file without
// a usable pattern gives the default "ppp*". A file that cannot be read, and a pattern that can
// never name a link (left out), are each told in one warning line naming the file.

#include <QByteArray>
#include <QList>
#include <QString>

namespace platform::tapi {

class LinePatterns {
public:
    enum class Manager { Metered, All, Off };

    LinePatterns(); // the default patterns
    explicit LinePatterns(QList<QByteArray> patterns, Manager manager = Manager::Metered);

    // A pattern left out, and why ("its \"[\" is not closed").
    struct Ignored {
        QByteArray pattern;
        QString reason;
    };
    struct Parsed {
        QList<QByteArray> patterns; // empty when the file names none that can be used
        QList<Ignored> ignored;
        Manager manager = Manager::Metered;
        QByteArray badManager; // a "NetworkManager=" value that is none of the three, as written
    };

    // Reads the telephony settings file afresh.
    static LinePatterns load();
    // Reads the given file; defaults when it is missing, unreadable, not a regular file, larger
    // than 64 KiB or names no usable pattern. Every pattern left out is warned about.
    static LinePatterns fromFile(const QString& path);
    // The content of a telephony settings file: the last "Patterns=" of its [Line] section.
    static Parsed parse(const QByteArray& content);
    // The patterns of a "Patterns=" value.
    static Parsed parseValue(const QByteArray& value);
    // The warning line for a pattern of `path` that is left out.
    static QString warning(const QString& path, const Ignored& ignored);
    // The warning line for a "NetworkManager=" value of `path` that is none of the three.
    static QString managerWarning(const QString& path, const QByteArray& value);

    static QString fileName(); // the bare name in the settings directory
    static QString filePath(); // in the settings directory
    static QList<QByteArray> defaults();

    bool matches(const QByteArray& interfaceName) const;
    const QList<QByteArray>& patterns() const { return m_patterns; }
    Manager manager() const { return m_manager; }

private:
    QList<QByteArray> m_patterns;
    Manager m_manager = Manager::Metered;
};

} // namespace platform::tapi
