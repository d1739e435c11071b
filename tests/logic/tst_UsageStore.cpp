// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/history/HistoryLines.h"
#include "logic/usage/UsageStore.h"
#include "platform/Errors.h"
#include "support/NotAFile.h"
#include "support/ReadOnlyFolder.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace usage;
using history::HistoryLineList;

namespace {

// Runs the store that keeps the received and sent volumes of connections in Monitor.usage, beside
// a history whose lines serve as keys. Each test makes its own TestEnv, drives the store through
// load, append, save or clear and then looks at the file, mostly byte for byte. The history handed
// to save decides which stored volumes stay. What append adds waits in unsavedLines until a save
// succeeds or rescueUnsaved writes it elsewhere.
const QString a = QStringLiteral("21/12/26 07:00:00  21/12/26 07:10:00  00:10:00  ppp0");
const QString b = QStringLiteral("21/12/26 08:00:00  21/12/26 08:00:30  00:00:30  ppp0");
// A stored line keeps the two times of its history line, without duration and device, then
// received and sent counts and CRLF. The volume {20, 2} of b thus ends in "20  2", as in usageOfB.
const QByteArray usageOfA = "21/12/26 07:00:00  21/12/26 07:10:00  10  1\r\n";
const QByteArray usageOfB = "21/12/26 08:00:00  21/12/26 08:00:30  20  2\r\n";

// The sink holds a pointer to this object, so a Told is declared before its store and must neither
// move nor go before it.
struct Told {
    QStringList messages;
    UsageStore::ErrorSink sink() {
        return [this](const QString& message) { messages << message; };
    }
};

} // namespace

class tst_UsageStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A missing file is no error: load tells nothing. A history line without a volume gives save
    // nothing to write, so no file appears.
    void aMissingFileIsNoVolumesAndIsNotMadeForNothing() {
        TestEnv env;
        Told told;
        UsageStore store(told.sink());
        store.load();
        QVERIFY(store.lines().isEmpty());
        store.save(HistoryLineList{a});
        QVERIFY(!QFile::exists(QStringLiteral("Monitor.usage")));
        QVERIFY(told.messages.isEmpty());
    }

    void aNewConnectionIsAddedToWhatTheFileHolds() {
        TestEnv env;
        TestEnv::write(QStringLiteral("Monitor.usage"), usageOfA);
        UsageStore store;
        store.load();
        store.append(b, {20, 2});
        // Save takes the whole history, not just the new line. Without a in the list, its stored
        // volume would be dropped.
        store.save(HistoryLineList{a, b});
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.usage")), usageOfA + usageOfB);
        QVERIFY(store.unsavedLines().isEmpty());
        // The index is the place in the list handed to volumesOf, so 1 means b.
        QCOMPARE(store.volumesOf(HistoryLineList{a, b}).of(1), std::optional(Volume{20, 2}));
    }

    // Nothing was loaded, so save itself has to read the file. Writing only what it holds in
    // memory would lose the volume of a.
    void aSaveBeforeAnyLoadReadsTheFileFirst() {
        TestEnv env;
        TestEnv::write(QStringLiteral("Monitor.usage"), usageOfA);
        UsageStore store;
        store.append(b, {20, 2});
        store.save(HistoryLineList{a, b});
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.usage")), usageOfA + usageOfB);
    }

    void aHandDeletedHistoryLineTakesItsVolumeWithIt() {
        TestEnv env;
        TestEnv::write(QStringLiteral("Monitor.usage"), usageOfA + usageOfB);
        UsageStore store;
        store.load();
        // Nothing was appended here; the missing history line alone is reason enough to change the
        // file.
        store.save(HistoryLineList{b});
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.usage")), usageOfB);
    }

    void brokenLinesAreToldOnceAndNeverStopTheRest() {
        TestEnv env;
        TestEnv::write(QStringLiteral("Monitor.usage"), usageOfA + "mended by hand\r\n" + usageOfB);
        Told told;
        UsageStore store(told.sink());
        store.load();
        store.load();
        QCOMPARE(told.messages.size(), 1);
        QVERIFY2(told.messages[0].contains(QStringLiteral("\"%1/Monitor.usage\"").arg(env.workDir())),
                 qPrintable(told.messages[0]));
        QVERIFY2(told.messages[0].contains(QStringLiteral("Line 2: ")), qPrintable(told.messages[0]));
        const LineVolumes volumes = store.volumesOf(HistoryLineList{a, b});
        QCOMPARE(volumes.count(), 2);
        store.save(HistoryLineList{a, b});
        // The broken line keeps its text and its place, because a user may still want to mend it.
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.usage")), usageOfA + "mended by hand\r\n" + usageOfB);
    }

    // Clear drops broken lines as well, which a plain save keeps. The file stays in place with no
    // bytes in it, and loading that is not an error.
    void clearEmptiesTheFile() {
        TestEnv env;
        TestEnv::write(QStringLiteral("Monitor.usage"), usageOfA + "broken\r\n");
        UsageStore store;
        store.load();
        store.clear();
        store.save(HistoryLineList{});
        QVERIFY(QFile::exists(QStringLiteral("Monitor.usage")));
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.usage")), QByteArray());
        store.load();
        QVERIFY(store.lines().isEmpty());
    }

    void clearOfAFileNotReadYetEmptiesItToo() {
        TestEnv env;
        TestEnv::write(QStringLiteral("Monitor.usage"), usageOfA);
        UsageStore store;
        store.clear();
        // Appended after the clear, so this line is not swept away with the old content.
        store.append(b, {20, 2});
        store.save(HistoryLineList{b});
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.usage")), usageOfB);
    }

    void aFailedSaveIsKeptForTheNextOne() {
        TestEnv env;
        TestEnv::write(QStringLiteral("Monitor.usage"), usageOfA);
        UsageStore store;
        store.load();
        store.append(b, {20, 2});
        {
            // The folder is read-only just for this block; the save after it has to succeed again.
            ReadOnlyFolder folder(env.workDir());
            QVERIFY(folder.ok());
            try {
                store.save(HistoryLineList{a, b});
                QFAIL("the save succeeded");
            } catch (const platform::FileCreateError& error) {
                QVERIFY2(error.message().contains(env.workDir() + QStringLiteral("/Monitor.usage")),
                         qPrintable(error.message()));
            }
        }
        // The failed save must leave the old content whole, neither cut short nor half written,
        // and b still waiting in the store.
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.usage")), usageOfA);
        QCOMPARE(store.unsavedLines().size(), 1);
        // Read afresh with the history: the unsaved line stays with it, and the next save writes it.
        store.load();
        store.save(HistoryLineList{a, b});
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.usage")), usageOfA + usageOfB);
        QVERIFY(store.unsavedLines().isEmpty());
    }

    void aFileThatCannotBeReadIsNeverReplaced() {
        TestEnv env;
        QString why;
        // A plain open of a FIFO for reading waits for a writer, so a load that did not look at
        // the kind of file first would hang here.
        QVERIFY2(makeSpecialFile(env.workDir() + QStringLiteral("/Monitor.usage"), SpecialKind::Fifo, &why),
                 qPrintable(why));
        Told told;
        UsageStore store(told.sink());
        store.load();
        QCOMPARE(told.messages.size(), 1);
        QVERIFY2(told.messages[0].contains(specialKindText(SpecialKind::Fifo)), qPrintable(told.messages[0]));
        QVERIFY(!store.unreadReason().isEmpty());
        store.append(b, {20, 2});
        // What the file holds is unknown, so save refuses to replace it and throws. The sink hears
        // nothing more; the exception carries the failure, and b goes on waiting.
        QVERIFY_THROWS_EXCEPTION(platform::FileCreateError, store.save(HistoryLineList{a, b}));
        QCOMPARE(told.messages.size(), 1);
        QCOMPARE(store.unsavedLines().size(), 1);

        // Readable again: what it holds goes first, then the line that waited.
        QVERIFY(QFile::remove(env.workDir() + QStringLiteral("/Monitor.usage")));
        TestEnv::write(QStringLiteral("Monitor.usage"), usageOfA);
        // No load comes between: save tries the file again by itself and puts b after what it
        // finds there.
        store.save(HistoryLineList{a, b});
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.usage")), usageOfA + usageOfB);
    }

    void whatNoSaveCouldWriteGoesToTheRescueFile() {
        TestEnv env;
        // A folder under the file's name makes the save fail.
        QDir().mkpath(QStringLiteral("Monitor.usage"));
        UsageStore store;
        store.load();
        store.append(b, {20, 2});
        QVERIFY_THROWS_EXCEPTION(platform::FileCreateError, store.save(HistoryLineList{b}));
        store.rescueUnsaved();
        QVERIFY(store.unsavedLines().isEmpty());
        QCOMPARE(TestEnv::read(env.settingsDir() + QStringLiteral("/Monitor.usage.unsaved")), usageOfB);
        // The first rescue emptied the unsaved lines, so a second one has nothing to add and must
        // neither double nor empty the rescue file.
        store.rescueUnsaved();
        QCOMPARE(TestEnv::read(env.settingsDir() + QStringLiteral("/Monitor.usage.unsaved")), usageOfB);
    }
};

QTEST_GUILESS_MAIN(tst_UsageStore)
#include "tst_UsageStore.moc"
