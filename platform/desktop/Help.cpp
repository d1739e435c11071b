// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/Help.h"

#include "platform/desktop/HelpViewer.h"

#include <QFileInfo>

namespace platform {

QString findHelpFile(const QString& bareName) {
    if (bareName.isEmpty())
        return {};
    for (const QString& dir : helpSearchDirs()) {
        const QFileInfo candidate(dir + QLatin1Char('/') + bareName);
        if (candidate.isFile())
            return candidate.absoluteFilePath();
    }
    return {};
}

bool WinHelpA(QWidget* owner, const QString& helpFile, std::uint32_t command, std::uintptr_t data) {
    Q_UNUSED(data);
    switch (command) {
    case HELP_QUIT:
        HelpViewer::quit();
        return true;
    case HELP_CONTENTS:
    case HELP_CONTEXT: // our help file has no topic numbers: a topic request opens the contents
        break;
    default:
        return false;
    }

    // A name with a folder is taken as it is; a bare name is looked for where the program is.
    const bool bare = !helpFile.contains(QLatin1Char('/'));
    const QString path = bare ? findHelpFile(helpFile) : QFileInfo(helpFile).absoluteFilePath();
    HelpViewer* viewer = HelpViewer::open(owner);
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        viewer->showMissing(bare ? helpFile : path, bare ? helpSearchDirs() : QStringList());
        return false;
    }
    return viewer->showContents(path);
}

} // namespace platform
