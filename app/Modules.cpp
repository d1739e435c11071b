// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Modules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <dlfcn.h>

namespace modules {

namespace {

struct Module {
    void* handle = nullptr;
    QString failure;
};

// dlopen, not QLibrary: the program loads a module before any application object exists, and
// nothing more of Qt Core need be mapped for it. Never unloaded.
Module load(const QString& fileName) {
    Module m;
    // The program's own folder, whatever name it was started by.
    const QString bin = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    QStringList reasons;
    for (const QString& dir : {bin, bin + QStringLiteral("/../") + QStringLiteral(KONNARIT_PRIVATE_LIBDIR)}) {
        const QString path = QDir::cleanPath(dir + QLatin1Char('/') + fileName);
        if (!QFile::exists(path))
            continue;
        if ((m.handle = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_LOCAL)))
            return m;
        reasons << QString::fromLocal8Bit(dlerror());
    }
    m.failure = reasons.isEmpty() ? QStringLiteral("the module %1 is not installed").arg(fileName)
                                  : reasons.join(QStringLiteral("; "));
    return m;
}

} // namespace

void* entry(const QString& fileName, const char* symbol, QString& failure) {
    static QHash<QString, Module> loaded;
    auto it = loaded.find(fileName);
    if (it == loaded.end())
        it = loaded.insert(fileName, load(fileName));
    if (!it->handle) {
        failure = it->failure;
        return nullptr;
    }
    if (void* found = dlsym(it->handle, symbol))
        return found;
    failure = QStringLiteral("the module %1 has no %2").arg(fileName, QLatin1String(symbol));
    return nullptr;
}

} // namespace modules
