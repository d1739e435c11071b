// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/LoadWindows.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <dlfcn.h>

#include <cstdio>

namespace windows {

namespace {

struct Module {
    void* handle = nullptr;
    QString failure;
};

// Loaded once and never unloaded: the applications and windows it makes are its own. dlopen, not
// QLibrary: the window program loads it before any application object exists, and nothing more of
// Qt Core need be mapped for it.
const Module& module() {
    static const Module loaded = [] {
        Module m;
        const QString name = QStringLiteral(KONNARIT_WINDOWS_MODULE);
        // The program's own folder, whatever name it was started by.
        const QString bin = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
        QStringList reasons;
        for (const QString& dir : {bin, bin + QStringLiteral("/../") + QStringLiteral(KONNARIT_PRIVATE_LIBDIR)}) {
            const QString path = QDir::cleanPath(dir + QLatin1Char('/') + name);
            if (!QFile::exists(path))
                continue;
            if ((m.handle = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_LOCAL)))
                return m;
            reasons << QString::fromLocal8Bit(dlerror());
        }
        m.failure = reasons.isEmpty() ? QStringLiteral("the module %1 is not installed").arg(name)
                                      : reasons.join(QStringLiteral("; "));
        return m;
    }();
    return loaded;
}

template <typename Entry> Entry entry(const char* symbol, QString& failure) {
    const Module& m = module();
    if (!m.handle) {
        failure = m.failure;
        return nullptr;
    }
    if (const auto found = reinterpret_cast<Entry>(dlsym(m.handle, symbol)))
        return found;
    failure =
        QStringLiteral("the module %1 has no %2").arg(QStringLiteral(KONNARIT_WINDOWS_MODULE), QLatin1String(symbol));
    return nullptr;
}

} // namespace

int runWindowProgram(int& argc, char** argv) {
    QString failure;
    if (const auto run = entry<Run>(RunSymbol, failure))
        return run(argc, argv);
    std::fprintf(stderr, "konnarit: cannot show the windows: %s.\n", qPrintable(failure));
    return 1;
}

std::unique_ptr<QCoreApplication> chartApplication(int& argc, char** argv) {
    QString failure;
    if (const auto make = entry<ChartApplication>(ChartApplicationSymbol, failure))
        return std::unique_ptr<QCoreApplication>(make(argc, argv));
    return std::make_unique<QCoreApplication>(argc, argv);
}

Chart drawChart(const report::Report& report, qint64 allowanceSeconds, QSize size, qreal scale) {
    Chart chart;
    if (const auto draw = entry<DrawChart>(DrawChartSymbol, chart.error))
        draw(report, allowanceSeconds, size, scale, chart);
    return chart;
}

} // namespace windows
