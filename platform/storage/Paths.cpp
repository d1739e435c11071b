// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/Paths.h"
#include "platform/ProgramName.h"

#include "platform/Errors.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace platform::paths {

// Works out where settings live from the environment at each call, so a changed variable counts at
// once, and makes that folder on request. Working out a path creates nothing; code about to write
// calls ensureSettingsDir first.
QString settingsDir() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The XDG rules ignore a relative value.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    // cleanPath folds the doubled slash left by a base such as "/x/".
    return QDir::cleanPath(base + QLatin1Char('/') + programName());
}

QString settingsFile(const QString& bareName) {
    return settingsDir() + QLatin1Char('/') + bareName;
}

namespace {

// A folder the user made is left as it is: they may have meant it so. But its files are the
// total, the settings and the connection being timed, so they hear of it, once a run.
void sayIfSharedOnce(const QString& dir) {
    static std::atomic_bool said{false};
    struct stat info {};
    if (said || ::stat(QFile::encodeName(dir).constData(), &info) != 0 || (info.st_mode & (S_IRGRP | S_IROTH)) == 0)
        return;
    if (said.exchange(true))
        return;
    std::fprintf(stderr,
                 "%s: The settings folder \"%s\" can be read by other users (mode %04o); its files are made for "
                 "you alone, but the folder is left as it is. \"chmod 700\" on it keeps it to yourself.\n",
                 qPrintable(programName()), QFile::encodeName(dir).constData(), unsigned(info.st_mode & 07777));
}

} // namespace

void ensureSettingsDir() {
    const QString dir = settingsDir();
    if (QFileInfo(dir).isDir()) {
        sayIfSharedOnce(dir);
        return;
    }
    // The parent (~/.config) may be missing too; it gets the usual mode, our own folder 0700.
    const QString parent = QFileInfo(dir).absolutePath();
    auto fail = [&dir](const QString& reason) {
        throw Error(QStringLiteral("Cannot create folder \"%1\". %2").arg(dir, asSentence(reason)));
    };
    if (!QDir().mkpath(parent))
        fail(QStringLiteral("Its parent folder %1 cannot be created").arg(parent));
    if (::mkdir(QFile::encodeName(dir).constData(), 0700) != 0 && errno != EEXIST)
        fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (!QFileInfo(dir).isDir())
        fail(QStringLiteral("Something that is not a folder stands in its place"));
}

QString currentDir() {
    return QDir::currentPath();
}

} // namespace platform::paths
