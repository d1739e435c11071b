// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/line/LinePatterns.h"

#include "platform/storage/AtomicFile.h"
#include "platform/storage/Paths.h"

#include <fnmatch.h>

namespace platform::tapi {

namespace {

// Longer than any interface name needs; keeps a garbled file from handing us megabytes.
constexpr qsizetype MaxPatternLength = 64;
constexpr qint64 MaxFileSize = 64 * 1024;

bool usable(const QByteArray& pattern) {
    if (pattern.isEmpty() || pattern.size() > MaxPatternLength)
        return false;
    for (const char c : pattern) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f || c == '/')
            return false;
    }
    return true;
}

} // namespace

LinePatterns::LinePatterns() : m_patterns(defaults()) {}

LinePatterns::LinePatterns(QList<QByteArray> patterns) : m_patterns(std::move(patterns)) {}

QString LinePatterns::fileName() {
    return QStringLiteral("telephony.ini");
}

QList<QByteArray> LinePatterns::defaults() {
    return {QByteArrayLiteral("ppp*")};
}

LinePatterns LinePatterns::load() {
    return fromFile(paths::settingsFile(fileName()));
}

QList<QByteArray> LinePatterns::parseValue(const QByteArray& value) {
    QList<QByteArray> patterns;
    for (const QByteArray& part : value.split(',')) {
        const QByteArray pattern = part.trimmed();
        if (usable(pattern))
            patterns.append(pattern);
    }
    return patterns;
}

LinePatterns LinePatterns::fromFile(const QString& path) {
    // Read at every status tick on the UI thread, so a FIFO in its place must not block.
    const RegularFile file = readRegularFile(path, MaxFileSize);
    if (file.status != RegularFile::Status::Read)
        return {};
    const QByteArray& content = file.data;
    bool inLine = false;
    QList<QByteArray> patterns;
    for (const QByteArray& rawLine : content.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            inLine = line.compare("[Line]", Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inLine || equals < 0)
            continue;
        if (line.left(equals).trimmed().compare("Patterns", Qt::CaseInsensitive) == 0)
            patterns = parseValue(line.mid(equals + 1));
    }
    if (patterns.isEmpty())
        return {};
    return LinePatterns(patterns);
}

bool LinePatterns::matches(const QByteArray& interfaceName) const {
    for (const QByteArray& pattern : m_patterns) {
        if (::fnmatch(pattern.constData(), interfaceName.constData(), 0) == 0)
            return true;
    }
    return false;
}

} // namespace platform::tapi
