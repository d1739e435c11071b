// SPDX-License-Identifier: GPL-3.0-or-later
// The profile-file reader and writer on any file: a value written reads back, another key's
// value stays as it was, and writing the same value again changes nothing.
// Input: section NUL key NUL other key NUL value NUL the file.
#include "FuzzInput.h"
#include "platform/storage/Profile.h"

#include <QString>

namespace {

// Names and values the settings use: printable, no blanks around them, none of the characters
// the file's syntax gives a meaning.
bool plain(const QString& text) {
    if (text.isEmpty() || text.trimmed() != text)
        return false;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0) || QStringLiteral("[]=\"';#").contains(c))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Fields fields(QByteArrayView(data, qsizetype(size)));
    const QString section = QString::fromLatin1(fields.next());
    const QString key = QString::fromLatin1(fields.next());
    const QString otherKey = QString::fromLatin1(fields.next());
    const QString value = QString::fromLatin1(fields.next());
    const QByteArray document = fields.rest().toByteArray();

    (void)platform::profileValue(document, section, key, QStringLiteral("default"));
    if (!plain(section) || !plain(key) || !plain(value) || value.size() > platform::ProfileValueMax)
        return 0;

    const QByteArray written = platform::profileWithValue(document, section, key, value);
    fuzz::check(platform::profileValue(written, section, key, QString()) == value,
                "a written value that reads back otherwise");
    if (otherKey.compare(key, Qt::CaseInsensitive) != 0)
        fuzz::check(platform::profileValue(written, section, otherKey, QStringLiteral("-")) ==
                        platform::profileValue(document, section, otherKey, QStringLiteral("-")),
                    "a write that changed another key");
    fuzz::check(platform::profileWithValue(written, section, key, value) == written,
                "a second write that changed the file");
    return 0;
}
