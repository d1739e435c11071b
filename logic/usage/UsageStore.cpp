// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/usage/UsageStore.h"

#include "platform/Errors.h"
#include "platform/storage/AtomicFile.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace usage {

UsageStore::UsageStore(ErrorSink sink) : m_sink(std::move(sink)) {}

QString UsageStore::path() const {
    const QString path = usageFilePath();
    return path.isEmpty() ? UsageFileName : path;
}

void UsageStore::tell(const QString& message) {
    if (message.isEmpty() || m_told.contains(message))
        return;
    m_told.insert(message);
    if (m_sink)
        m_sink(message);
}

bool UsageStore::fileUnchanged() const {
    return m_loaded && m_unreadReason.isEmpty() && history::fileIdentity(path()) == m_known;
}

void UsageStore::refresh() {
    if (!fileUnchanged())
        load();
}

UsageStore::Read UsageStore::read(const QString& path) {
    Read read;
    read.before = history::fileIdentity(path);
    try {
        read.lines = readUsageFileAt(path);
    } catch (const platform::FileOpenError& error) {
        read.failed = true;
        read.error = error.message();
        read.reason = error.reason();
    }
    read.changedMeanwhile = history::fileIdentity(path) != read.before;
    return read;
}

void UsageStore::adopt(Read read) {
    m_loaded = !read.changedMeanwhile; // changed while it was read: read again next time
    m_cleared = false;
    if (read.failed) {
        m_unreadReason = read.reason.isEmpty() ? QStringLiteral("unknown reason") : read.reason;
        m_known.reset();
        m_lines = m_unsaved;
        tell(read.error + QStringLiteral(" The connections are shown without their volumes."));
        return;
    }
    m_unreadReason.clear();
    m_known = read.before;
    read.lines.append(m_unsaved);
    m_lines = std::move(read.lines);
    tell(brokenLinesMessage(m_lines, path()));
}

void UsageStore::load() {
    adopt(read(usageFilePath()));
}

std::future<UsageStore::Read> UsageStore::startRefresh() {
    if (fileUnchanged())
        return {};
    return std::async(std::launch::async, &UsageStore::read, usageFilePath());
}

void UsageStore::finishRefresh(std::future<Read> pending) {
    if (!pending.valid()) {
        refresh();
        return;
    }
    adopt(pending.get());
}

void UsageStore::append(const QString& historyLine, const Volume& volume) {
    m_lines.append(historyLine, volume);
    m_unsaved.append(historyLine, volume);
}

void UsageStore::refuseUnread() const {
    if (m_unreadReason.isEmpty() || !usageFileExists())
        return;
    throw platform::unreadFileRefusal(path(), m_unreadReason);
}

void UsageStore::save(const history::HistoryLineList& history) {
    // The lines on disk must never be replaced by a list that was not read from them.
    if (!fileUnchanged()) {
        const bool cleared = m_cleared;
        const UsageList unsaved = m_unsaved;
        load();
        if (cleared)
            m_lines = unsaved;
    }
    refuseUnread();
    const QByteArray bytes = m_lines.toFileBytes(history);
    if (!bytes.isEmpty() || usageFileExists()) {
        writeUsageFile(bytes);
        // What is held is now what the file says: the lines left out are gone from both.
        m_lines = UsageList::fromFileBytes(bytes);
        m_known = history::fileIdentity(path());
    }
    m_unsaved.clear();
    m_cleared = false;
}

void UsageStore::saveNew(const std::function<const history::HistoryLineList&()>& history) {
    if (m_unsaved.isEmpty() && m_unreadReason.isEmpty() && !m_cleared)
        return;
    if (!appendUnsaved())
        save(history());
}

bool UsageStore::appendUnsaved() {
    if (m_cleared || !m_unreadReason.isEmpty() || m_unsaved.isEmpty())
        return false;
    const QString file = usageFilePath();
    const QByteArray name = QFile::encodeName(file);
    struct stat info {};
    // A missing file is made whole, as the save makes it.
    if (file.isEmpty() || ::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // A file the program could not read back, or may not write, is the whole save's to refuse.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(name.constData(), R_OK | W_OK) != 0)
        return false;
    if (info.st_size > 0) {
        QFile existing(file);
        char last = 0;
        if (!existing.open(QIODevice::ReadOnly) || !existing.seek(info.st_size - 1) || existing.read(&last, 1) != 1 ||
            (last != '\n' && last != '\r'))
            return false;
    }
    QByteArray bytes;
    for (const QByteArray& line : m_unsaved.lineTexts())
        bytes += line + "\r\n";
    if (info.st_size + bytes.size() > MaxUsageFileBytes)
        return false;
    // Held as last read, and still so: what is held stays true with the new lines, which it has.
    const bool heldIsFile = fileUnchanged();
    platform::appendToFile(file, bytes);
    m_unsaved.clear();
    m_known = history::fileIdentity(file);
    // Otherwise what is held is not the file, and the next refresh reads it.
    m_loaded = heldIsFile && m_known.has_value();
    return true;
}

void UsageStore::addToFile(const QString& historyLine, const Volume& volume) {
    Read fresh = read(usageFilePath());
    UsageList lines = fresh.lines; // the file's own, without the lines not saved yet
    adopt(std::move(fresh));
    refuseUnread();
    if (lines.match(history::HistoryLineList{historyLine}).of(0))
        return;
    lines.append(historyLine, volume);
    QByteArray bytes;
    for (const QByteArray& text : lines.lineTexts())
        bytes += text + "\r\n";
    writeUsageFile(bytes);
    m_lines = UsageList::fromFileBytes(bytes);
    m_lines.append(m_unsaved);
    m_known = history::fileIdentity(path());
}

void UsageStore::clear() {
    m_lines.clear();
    m_unsaved.clear();
    m_cleared = true;
}

void UsageStore::rescueUnsaved() {
    if (m_unsaved.isEmpty())
        return;
    appendUsageRescueFile(m_unsaved);
    m_unsaved.clear();
}

} // namespace usage
