// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/line/LinePatterns.h"

#include "platform/storage/Paths.h"
#include "platform/storage/RegularFile.h"

#include <QtDebug>

#include <fnmatch.h>

#include <optional>

namespace platform::tapi {

namespace {

// Longer than any interface name needs; keeps a garbled file from handing us megabytes.
constexpr qsizetype MaxPatternLength = 64;
constexpr qint64 MaxFileSize = 64 * 1024;

// Whether fnmatch sees a bracket expression closed: a "]" right after "[", "[!" or "[^" is a
// member, and a backslash takes the next character as it is.
bool bracketsClosed(const QByteArray& pattern) {
    // A bracket's members are skipped as one unit. In "a[]b]c" the scan meets "[" at 1, takes the
    // "]" at 2 as a member, finds the closing one at 4 and goes on from there. For "[]" the same
    // rule leaves nothing to close it, so the answer is false.
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        // An escaped "[" opens nothing, so "\[x" passes. A backslash at the very end just runs the
        // index past the size and ends the loop.
        if (pattern[i] == '\\') {
            ++i;
            continue;
        }
        if (pattern[i] != '[')
            continue;
        qsizetype j = i + 1;
        if (j < pattern.size() && (pattern[j] == '!' || pattern[j] == '^'))
            ++j;
        if (j < pattern.size() && pattern[j] == ']')
            ++j;
        while (j < pattern.size() && pattern[j] != ']')
            ++j;
        if (j >= pattern.size())
            return false;
        i = j;
    }
    return true;
}

// Why a pattern can never name a link; empty when it can be used.
QString problemOf(const QByteArray& pattern) {
    // Comment lines are dropped by parse() before they get here. This catches a comment mark after
    // a comma, as in "ppp*, ;wwan*", which would otherwise become a pattern of its own.
    if (pattern.startsWith(';') || pattern.startsWith('#'))
        return QStringLiteral("it starts like a comment");
    if (pattern.size() > MaxPatternLength)
        return QStringLiteral("it is longer than %1 bytes").arg(MaxPatternLength);
    for (const char c : pattern) {
        // Where plain char is signed, a byte from 0x80 up would be negative and count as a blank
        // below. Unsigned, the bytes of a UTF-8 name pass.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f)
            return QStringLiteral("it holds a blank or a control character");
        if (c == '/' || c == ':')
            return QStringLiteral("a link name never holds \"%1\"").arg(QLatin1Char(c));
    }
    if (!bracketsClosed(pattern))
        return QStringLiteral("its \"[\" is not closed");
    return {};
}

// The pattern as it can be shown on one line: bytes that are not printable ASCII as \xNN.
QString shown(const QByteArray& pattern) {
    QString text;
    for (const char c : pattern) {
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped too, as \x5c, so a "\x" in the shown text is always an escape
        // and never the file's own characters.
        if (byte < 0x20 || byte >= 0x7f || c == '\\')
            text += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
        else
            text += QLatin1Char(c);
    }
    return text;
}

} // namespace

LinePatterns::LinePatterns() : m_patterns(defaults()) {}

// The patterns are taken unchecked, and an empty list matches no link: falling back to the
// defaults is up to fromFile().
LinePatterns::LinePatterns(QList<QByteArray> patterns, Manager manager)
    : m_patterns(std::move(patterns)), m_manager(manager) {}

QString LinePatterns::fileName() {
    return QStringLiteral("telephony.ini");
}

QString LinePatterns::filePath() {
    return paths::settingsFile(fileName());
}

QList<QByteArray> LinePatterns::defaults() {
    return {QByteArrayLiteral("ppp*")};
}

LinePatterns LinePatterns::load() {
    return fromFile(filePath());
}

LinePatterns::Parsed LinePatterns::parseValue(const QByteArray& value) {
    Parsed parsed;
    // Empty parts vanish without a warning: "ppp*,,wwan*," gives two patterns and nothing ignored.
    // An empty value gives two empty lists.
    for (const QByteArray& part : value.split(',')) {
        const QByteArray pattern = part.trimmed();
        if (pattern.isEmpty())
            continue;
        if (const QString problem = problemOf(pattern); !problem.isEmpty())
            parsed.ignored.append({pattern, problem});
        else
            parsed.patterns.append(pattern);
    }
    return parsed;
}

LinePatterns::Parsed LinePatterns::parse(const QByteArray& content) {
    // Keys that stand before the first section header belong to no section and are skipped.
    bool inLine = false;
    QByteArray value;
    std::optional<QByteArray> manager;
    for (const QByteArray& rawLine : content.split('\n')) {
        // Trimming also takes the carriage return of a file with CRLF line ends, which would
        // otherwise keep "[Line]" from being recognised.
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            // Any other header ends the section, and a later [Line] resumes it with the values
            // read so far still held.
            inLine = line.compare("[Line]", Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inLine || equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        // A later key overwrites an earlier one, so an empty "Patterns=" at the end discards the
        // patterns above it. The value stays untrimmed here because parseValue() trims each part.
        if (key.compare("Patterns", Qt::CaseInsensitive) == 0)
            value = line.mid(equals + 1);
        else if (key.compare("NetworkManager", Qt::CaseInsensitive) == 0)
            manager = line.mid(equals + 1).trimmed();
    }
    Parsed parsed = parseValue(value);
    // An empty "NetworkManager=" counts as not set and is not warned about. An unknown word goes
    // to badManager while the choice stays at its initial Metered.
    if (manager && !manager->isEmpty()) {
        if (manager->compare("metered", Qt::CaseInsensitive) == 0)
            parsed.manager = Manager::Metered;
        else if (manager->compare("all", Qt::CaseInsensitive) == 0)
            parsed.manager = Manager::All;
        else if (manager->compare("off", Qt::CaseInsensitive) == 0)
            parsed.manager = Manager::Off;
        else
            parsed.badManager = *manager;
    }
    return parsed;
}

QString LinePatterns::managerWarning(const QString& path, const QByteArray& value) {
    return QStringLiteral("%1: the value \"%2\" of NetworkManager is ignored: it is not metered, all or off. "
                          "\"metered\" is used.")
        .arg(path, shown(value));
}

QString LinePatterns::warning(const QString& path, const Ignored& ignored) {
    // One arg() call with all three texts replaces the markers in a single pass, so a "%2" inside
    // the path or the pattern is shown as it is and not filled in.
    return QStringLiteral("%1: the pattern \"%2\" is ignored: %3.").arg(path, shown(ignored.pattern), ignored.reason);
}

LinePatterns LinePatterns::fromFile(const QString& path) {
    // Never blocks on a FIFO put in its place: the line is read on the UI thread.
    const RegularFile file = readRegularFile(path, MaxFileSize);
    // Only an unreadable file is warned about; the other failures fall silently to the defaults
    // below. The text goes through "%s" because a path may hold percent signs, which qWarning
    // would take as format directives.
    if (file.status == RegularFile::Status::Unreadable)
        qWarning("%s", qPrintable(QStringLiteral("%1: %2. The default pattern \"%3\" is used.")
                                      .arg(path, file.problem, QString::fromLatin1(defaults().join(", ")))));
    if (file.status != RegularFile::Status::Read)
        return {};
    const Parsed parsed = parse(file.data);
    for (const Ignored& ignored : parsed.ignored)
        qWarning("%s", qPrintable(warning(path, ignored)));
    if (!parsed.badManager.isEmpty())
        qWarning("%s", qPrintable(managerWarning(path, parsed.badManager)));
    // The two settings fall back separately: a file with "NetworkManager=off" and no usable
    // pattern gives "ppp*" with the manager still off.
    return LinePatterns(parsed.patterns.isEmpty() ? defaults() : parsed.patterns, parsed.manager);
}

bool LinePatterns::matches(const QByteArray& interfaceName) const {
    for (const QByteArray& pattern : m_patterns) {
        // With no flags, fnmatch compares the whole name and minds case: "ppp*" matches "ppp0" and
        // "ppp", but not "xppp0" or "PPP0".
        if (::fnmatch(pattern.constData(), interfaceName.constData(), 0) == 0)
            return true;
    }
    return false;
}

} // namespace platform::tapi
