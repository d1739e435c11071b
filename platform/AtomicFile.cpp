// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/AtomicFile.h"

#include "platform/Errors.h"

#include <QFile>
#include <QSaveFile>

namespace platform {

void writeFileAtomically(const QString& path, const QByteArray& data, const QString& shownName) {
    const QString name = shownName.isEmpty() ? path : shownName;
    QSaveFile file(path);
    // Never fall back to writing in place: that is what leaves a half-written file behind.
    file.setDirectWriteFallback(false);
    // Unbuffered, so that a write cut short by a full disk shows in the count: a buffered
    // flush lets the short write pass and the commit would then keep a truncated file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw FileCreateError(name, file.errorString());
    if (file.write(data) != data.size()) {
        const QString reason = file.error() == QFileDevice::NoError
                                   ? QStringLiteral("Not all of it could be written; the disk may be full.")
                                   : file.errorString();
        file.cancelWriting();
        throw FileCreateError(name, reason);
    }
    if (!file.commit())
        throw FileCreateError(name, file.errorString());
}

QByteArray readWholeFile(const QString& path, const QString& shownName) {
    const QString name = shownName.isEmpty() ? path : shownName;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileOpenError(name, file.errorString());
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileOpenError(name, file.errorString());
    return data;
}

} // namespace platform
