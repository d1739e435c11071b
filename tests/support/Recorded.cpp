// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Recorded.h"

#include "platform/storage/Registry.h"
#include "support/TestEnv.h"

#include <QDir>

namespace recorded {

qint64 total() {
    platform::Registry registry;
    if (!registry.openKey(QStringLiteral("\\Tavq001\\Identification"), false))
        return 0;
    // Text that is no number gives 0 from toLongLong(), the same as a missing key.
    return registry.readString(QStringLiteral("Total")).toLongLong();
}

int seconds(const QString& duration) {
    const QStringList hms = duration.split(QLatin1Char(':'));
    // "01:02:03" gives 3600 + 120 + 3 = 3723. The -1 depends on the number of parts alone: a part
    // that is no number counts as 0.
    return hms.size() == 3 ? hms.at(0).toInt() * 3600 + hms.at(1).toInt() * 60 + hms.at(2).toInt() : -1;
}

QList<history::HistoryFields> historyLines(const TestEnv& env) {
    QList<history::HistoryFields> lines;
    for (const QString& text : history::decodeLines(TestEnv::read(env.workDir() + QStringLiteral("/Monitor.log"))))
        lines.append(history::splitHistoryLine(text));
    return lines;
}

QStringList journals(const TestEnv& env) {
    // The trailing `*` also matches names with something after ".journal". The result holds bare
    // file names, without the folder.
    return QDir(env.settingsDir()).entryList({QStringLiteral("*.journal*")}, QDir::Files);
}

} // namespace recorded
