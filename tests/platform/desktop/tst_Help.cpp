// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/Help.h"
#include "platform/desktop/HelpViewer.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTextBrowser>

using namespace platform;

namespace {

// Opens, reuses and closes the help viewer through WinHelpA, and checks where findHelpFile looks
// for the text it shows. A request leads to a file beside the program or in the share folder, then
// to the one HelpViewer that instance() returns; a missing file leads to a message in the same
// window. That viewer is state shared by the tests, so cleanup closes it after each of them.
QString binDir() {
    return QCoreApplication::applicationDirPath();
}
// The path is cleaned because the tests compare it as text: for a program in /x/bin it is
// /x/share/konnarit, without the "..".
QString shareDir() {
    return QDir::cleanPath(binDir() + QStringLiteral("/../share/konnarit"));
}

// A help file of its own name for one test, removed again when it goes.
class PlacedFile {
public:
    // A file that cannot be written ends the whole run through qFatal, since a constructor cannot
    // fail a test. The folder is made if needed, but the destructor removes just the file.
    PlacedFile(const QString& dir, const QString& name, const QByteArray& content) : m_path(dir + '/' + name) {
        QDir().mkpath(dir);
        QFile file(m_path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(m_path));
    }
    ~PlacedFile() { QFile::remove(m_path); }
    QString path() const { return m_path; }

private:
    QString m_path;
};

// The process number keeps test runs side by side from removing each other's files.
QString uniqueName(const char* stem) {
    return QStringLiteral("%1_%2.HLP").arg(QLatin1String(stem)).arg(QCoreApplication::applicationPid());
}

// Hidden viewers count too, so one that was merely hidden instead of freed is noticed.
int viewerCount() {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        count += qobject_cast<HelpViewer*>(widget) ? 1 : 0;
    return count;
}

} // namespace

class TestHelp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() {
        WinHelpA(nullptr, QString(), HELP_QUIT, 0);
        // Objects given to deleteLater are freed by the event loop, which does not run here, so
        // their deletion is delivered by hand before counting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(viewerCount(), 0);
    }

    void theBuildPlacesTheHelpFileBesideTheProgram() {
        const QString found = findHelpFile(QStringLiteral("MONITOR.HLP"));
        QCOMPARE(found, binDir() + QStringLiteral("/MONITOR.HLP"));
        QFile copy(found);
        QFile source(QStringLiteral(KONNARIT_SOURCE_DIR "/data/MONITOR.HLP"));
        QVERIFY(copy.open(QIODevice::ReadOnly) && source.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), source.readAll());
    }

    void aFileIsFoundBesideTheProgramFirstThenInTheInstalledShare() {
        const bool hadShare = QDir(shareDir()).exists();
        // Declared before the placed files and so run after they are removed. rmpath takes only
        // empty folders, and a share folder that was there before is left alone.
        auto removeShare = qScopeGuard([&] {
            if (!hadShare)
                QDir().rmpath(shareDir());
        });
        const QString both = uniqueName("BOTH");
        const QString shareOnly = uniqueName("SHARE");
        const PlacedFile besideBoth(binDir(), both, "<h1>beside</h1>");
        const PlacedFile sharedBoth(shareDir(), both, "<h1>shared</h1>");
        const PlacedFile sharedOnly(shareDir(), shareOnly, "<h1>shared</h1>");
        // Both folders hold this name; the copy beside the program wins.
        QCOMPARE(findHelpFile(both), besideBoth.path());
        QCOMPARE(findHelpFile(shareOnly), sharedOnly.path());
        QCOMPARE(findHelpFile(uniqueName("NOWHERE")), QString());
        // An empty name joined to a folder would give the folder itself, which exists, so it has
        // to be refused.
        QCOMPARE(findHelpFile(QString()), QString());
    }

    void helpOpensOneViewerAtTheContentsAndReusesIt() {
        QVERIFY(WinHelpA(nullptr, QStringLiteral("MONITOR.HLP"), HELP_CONTENTS, 0));
        HelpViewer* viewer = HelpViewer::instance();
        QVERIFY(viewer);
        QVERIFY(viewer->isVisible());
        QCOMPARE(viewer->windowTitle(), QStringLiteral("Konnarit Help"));
        QCOMPARE(viewer->browser()->documentTitle(), QStringLiteral("Konnarit Help"));

        // Away from the top, then a second request: the same window, back at the contents.
        viewer->browser()->setSource(QUrl(QStringLiteral("#files")));
        QVERIFY(viewer->backButton()->isEnabled());
        // Hiding does not free the viewer, so the next request has to show this same window again.
        viewer->hide();
        QVERIFY(WinHelpA(nullptr, QStringLiteral("MONITOR.HLP"), HELP_CONTENTS, 0));
        QCOMPARE(HelpViewer::instance(), viewer);
        QCOMPARE(viewerCount(), 1);
        QVERIFY(viewer->isVisible());
        QCOMPARE(viewer->browser()->source().fileName(), QStringLiteral("MONITOR.HLP"));
        QCOMPARE(viewer->browser()->source().fragment(), QString());
        QCOMPARE(viewer->browser()->verticalScrollBar()->value(), 0);
    }

    void aScreenReaderMeetsTheViewerAsAFrame() {
        QVERIFY(WinHelpA(nullptr, QStringLiteral("MONITOR.HLP"), HELP_CONTENTS, 0));
        // Qt keeps the interface in its own cache, so it is not deleted here.
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(HelpViewer::instance());
        QVERIFY(window);
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Konnarit Help"));
    }

    void backAndContentsNavigate() {
        QVERIFY(WinHelpA(nullptr, QStringLiteral("MONITOR.HLP"), HELP_CONTENTS, 0));
        HelpViewer* viewer = HelpViewer::instance();
        // Small enough that the text does not fit; otherwise there would be nothing to scroll and
        // the position below would stay 0.
        viewer->resize(400, 300);
        QTextBrowser* browser = viewer->browser();
        QVERIFY(!viewer->backButton()->isEnabled());
        // A jump within the page is a step in the browser's history, which is what gives the Back
        // button something to return to.
        browser->setSource(QUrl(QStringLiteral("#files")));
        QCOMPARE(browser->source().fragment(), QStringLiteral("files"));
        QVERIFY(browser->verticalScrollBar()->value() > 0);
        viewer->backButton()->click();
        QCOMPARE(browser->source().fragment(), QString());
        browser->setSource(QUrl(QStringLiteral("#settings")));
        viewer->contentsButton()->click();
        QCOMPARE(browser->source().fragment(), QString());
        QCOMPARE(browser->verticalScrollBar()->value(), 0);
    }

    void everyLinkOfTheHelpFileLeadsToASection() {
        QFile file(QStringLiteral(KONNARIT_SOURCE_DIR "/data/MONITOR.HLP"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        QSet<QString> anchors;
        for (const auto& match : QRegularExpression(QStringLiteral("name=\"([^\"]+)\"")).globalMatch(html))
            anchors.insert(match.captured(1));
        int links = 0;
        for (const auto& match : QRegularExpression(QStringLiteral("href=\"([^\"]*)\"")).globalMatch(html)) {
            const QString target = match.captured(1);
            // A link must point into the same file: "#files" passes only if some name="files"
            // exists, and a link to any other address fails.
            QVERIFY2(target.startsWith('#') && anchors.contains(target.mid(1)), qPrintable(target));
            ++links;
        }
        // Without links the loop would pass having checked nothing.
        QVERIFY(links > 0);
    }

    void aMissingFileIsReportedByTheViewer_data() {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QStringList>("named");
        const QString bare = uniqueName("MISSING");
        // A bare name is searched for in two folders, so the message has to name both; a full path
        // is tried as it stands and named alone.
        QTest::newRow("bare name: both folders") << bare << QStringList{bare, binDir(), shareDir()};
        const QString path = QDir::tempPath() + '/' + bare;
        QTest::newRow("path: the path itself") << path << QStringList{path};
    }
    void aMissingFileIsReportedByTheViewer() {
        QFETCH(QString, request);
        QFETCH(QStringList, named);
        // Shown first, so the missing file must not leave the old text on screen.
        QVERIFY(WinHelpA(nullptr, QStringLiteral("MONITOR.HLP"), HELP_CONTENTS, 0));
        // The request fails, yet the viewer stays up, because the message is shown in it.
        QVERIFY(!WinHelpA(nullptr, request, HELP_CONTENTS, 0));
        HelpViewer* viewer = HelpViewer::instance();
        QVERIFY(viewer && viewer->isVisible());
        QCOMPARE(viewerCount(), 1);
        const QString text = viewer->browser()->toPlainText();
        for (const QString& part : named)
            QVERIFY2(text.contains(part), qPrintable(text));
        QVERIFY2(text.endsWith('.') && !text.contains('\n'), qPrintable(text)); // one sentence
        // With no file shown there are no contents to go to.
        QVERIFY(!viewer->contentsButton()->isEnabled());

        // The file shown again after the message.
        QVERIFY(WinHelpA(nullptr, QStringLiteral("MONITOR.HLP"), HELP_CONTENTS, 0));
        QCOMPARE(viewer->browser()->documentTitle(), QStringLiteral("Konnarit Help"));
        QVERIFY(viewer->contentsButton()->isEnabled());
    }

    void quitClosesTheViewerAndAnOwnerTakesItAlong() {
        QVERIFY(WinHelpA(nullptr, QStringLiteral("MONITOR.HLP"), HELP_CONTENTS, 0));
        QVERIFY(WinHelpA(nullptr, QStringLiteral("MONITOR.HLP"), HELP_QUIT, 0));
        // No deferred deletion is delivered before this check: quitting has to free the viewer at
        // once.
        QCOMPARE(HelpViewer::instance(), nullptr);
        QCOMPARE(viewerCount(), 0);

        auto* owner = new QWidget;
        QVERIFY(WinHelpA(owner, QStringLiteral("MONITOR.HLP"), HELP_CONTENTS, 0));
        QVERIFY(HelpViewer::instance());
        // Without this attribute an open help window does not keep the program running once its
        // other windows are closed.
        QVERIFY(HelpViewer::instance()->testAttribute(Qt::WA_QuitOnClose) == false);
        // The viewer goes with its owner, and instance() must not be left pointing at the freed
        // window.
        delete owner;
        QCOMPARE(HelpViewer::instance(), nullptr);

        // The Close button frees it too.
        QVERIFY(WinHelpA(nullptr, QStringLiteral("MONITOR.HLP"), HELP_CONTENTS, 0));
        // A QPointer turns null when its object is destroyed, which a plain pointer could not
        // show.
        QPointer<HelpViewer> viewer = HelpViewer::instance();
        viewer->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(viewer.isNull());
    }
};

QTEST_MAIN(TestHelp)
#include "tst_Help.moc"
