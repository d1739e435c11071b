// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/history/HistoryFile.h"
#include "logic/history/HistoryLines.h"
#include "support/TestEnv.h"

#include <QTest>

using history::HistoryLineList;

// Raw file bytes go into HistoryLineList::fromFileBytes, and these tests check what comes out
// again: the decoded text of each line, and the bytes toFileBytes would save. One table of files
// serves both the round trip and the cutting into pieces, so a row added there runs through both.
// Several tests make a fresh list for each question, because a list may answer differently once
// its lines are indexed. The last test takes the same path through a real file in a TestEnv.
class TestHistoryLines : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keepsTheBytesOfEveryLine_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QByteArray>("saved");
        // The length is passed because the literal holds a NUL, where the constructor without a
        // length would stop.
        QTest::newRow("NUL inside line 2 is dropped, the lines after it stay")
            << QByteArray("a  1\r\nb\0c  2\r\nd  3\r\n", 19) << QStringList{"a  1", "bc  2", "d  3"}
            << QByteArray("a  1\r\nbc  2\r\nd  3\r\n");
        // What a crashed file system leaves at the end of a file is no line; inside, an empty line stays one.
        QTest::newRow("NULs only: a line, then a tail of NULs")
            << QByteArray("\0\0\r\n\0", 5) << QStringList{""} << QByteArray("\r\n");
        QTest::newRow("two lines and 4096 NULs") << QByteArray("a  1\r\nb  2\r\n") + QByteArray(4096, '\0')
                                                 << QStringList{"a  1", "b  2"} << QByteArray("a  1\r\nb  2\r\n");
        // Without a line end the last line still counts, and saving adds the CR LF it lacked.
        QTest::newRow("a last line with NULs in it stays")
            << QByteArray("a  1\r\nb\0  2", 11) << QStringList{"a  1", "b  2"} << QByteArray("a  1\r\nb  2\r\n");
        QTest::newRow("Latin-1 line shown as Latin-1, saved as read")
            << QByteArray("x  B\xfcro\r\ny  Caf\xc3\xa9\r\n") << QStringList{"x  Büro", "y  Café"}
            << QByteArray("x  B\xfcro\r\ny  Caf\xc3\xa9\r\n");
        // 0xC3 opens a two-byte sequence but '(' cannot continue it, so the line is read as
        // Latin-1, where 0xC3 is Ã.
        QTest::newRow("broken UTF-8 sequence")
            << QByteArray("x \xc3( y\r\n") << QStringList{"x Ã( y"} << QByteArray("x \xc3( y\r\n");
        QTest::newRow("byte-order mark kept in the file, not shown")
            << QByteArray("\xef\xbb\xbfx\r\n") << QStringList{"x"} << QByteArray("\xef\xbb\xbfx\r\n");
        // CR LF counts as one line end, so the LF after it makes the empty fourth line.
        QTest::newRow("line ends of every kind are written CR LF")
            << QByteArray("a\nb\rc\r\n\nd") << QStringList{"a", "b", "c", "", "d"}
            << QByteArray("a\r\nb\r\nc\r\n\r\nd\r\n");
        // An empty file has no lines, unlike a file with a lone line end, which has one empty
        // line.
        QTest::newRow("empty file") << QByteArray() << QStringList{} << QByteArray();
        QTest::newRow("NULs alone") << QByteArray(4096, '\0') << QStringList{} << QByteArray();
    }
    void keepsTheBytesOfEveryLine() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, texts);
        QFETCH(QByteArray, saved);
        // Asked of a list of its own, so that no earlier call on the list can help with the
        // answer.
        QCOMPARE(HistoryLineList::fromFileBytes(file).isEmpty(), texts.isEmpty());
        const HistoryLineList lines = HistoryLineList::fromFileBytes(file);
        QCOMPARE(lines, texts);
        QCOMPARE(lines.toFileBytes(), saved);
        // Read again, the saved bytes give the same bytes again.
        QCOMPARE(HistoryLineList::fromFileBytes(saved).toFileBytes(), saved);
        // Walked once without an index (a report, a tree), the lines are the same, with their places.
        QStringList walked;
        // A failed QCOMPARE in here leaves only the lambda, and the walk goes on; the comparison
        // of all lines follows after it.
        HistoryLineList::fromFileBytes(file).forEachLine([&](qsizetype i, QByteArrayView bytes) {
            QCOMPARE(i, walked.size());
            walked.append(history::decodeLine(bytes));
        });
        QCOMPARE(walked, texts);
    }

    // Cut into pieces of any size, the lines are every line once, in order, with their places,
    // whether they are indexed or not.
    void piecesHoldEveryLineOnce_data() { keepsTheBytesOfEveryLine_data(); }
    void piecesHoldEveryLineOnce() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, texts);
        for (const bool indexed : {false, true}) {
            const HistoryLineList lines = HistoryLineList::fromFileBytes(file);
            // Asking for the size gets the list indexed; without it the pieces report -1 as their
            // first line.
            if (indexed)
                QCOMPARE(lines.size(), texts.size());
            // Sizes run 1 to 16 one by one, then 32, 64 and so on. The + 1 gives an empty file one
            // round and lets a short file fit into a single piece.
            for (qsizetype bytes = 1; bytes <= file.size() + 1; bytes = bytes < 16 ? bytes + 1 : bytes * 2) {
                QStringList walked;
                for (const HistoryLineList::Piece& piece : lines.pieces(bytes)) {
                    const qsizetype first = walked.size();
                    if (indexed)
                        QCOMPARE(piece.firstLine(), first);
                    else
                        QCOMPARE(piece.firstLine(), -1);
                    piece.forEachLine([&](qsizetype i, QByteArrayView line) {
                        // Inside a piece the lines count from 0, so a line's place in the whole
                        // list is first + i.
                        QCOMPARE(i, walked.size() - first);
                        walked.append(history::decodeLine(line));
                    });
                }
                QVERIFY2(walked == texts, qPrintable(QStringLiteral("pieces of %1 bytes, %2: %3")
                                                         .arg(bytes)
                                                         .arg(indexed ? "indexed" : "not indexed")
                                                         .arg(walked.join(QLatin1Char('|')))));
            }
        }
    }

    void firstLineIsReadAlone_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("first");
        QTest::newRow("CR LF") << QByteArray("a  1\r\nb") << "a  1";
        // A NUL at the very start neither ends the line nor makes it empty.
        QTest::newRow("NULs dropped") << QByteArray("\0x\0y\nz", 6) << "xy";
        QTest::newRow("Latin-1") << QByteArray("B\xfcro\r") << "Büro";
        QTest::newRow("an empty first line") << QByteArray("\nx") << "";
        QTest::newRow("no line end") << QByteArray("only") << "only";
    }
    void firstLineIsReadAlone() {
        QFETCH(QByteArray, file);
        QFETCH(QString, first);
        const HistoryLineList lines = HistoryLineList::fromFileBytes(file);
        QVERIFY(!lines.isEmpty());
        // first() is asked before and after at(0), as it must give the same text whatever state
        // at(0) leaves the list in.
        QCOMPARE(lines.first(), first);
        QCOMPARE(lines.at(0), first);
        QCOMPARE(lines.first(), first);
    }

    void lineEndsAreFoundAtEveryPlaceOfAWord() {
        // Lines of 0 to 19 bytes, so that every line end and NUL falls on every byte of an 8-byte
        // word and across the word's end, with tabs and other low bytes that end nothing.
        const char* ends[] = {"\r\n", "\n", "\r"};
        // The tab (0x09) and 0x0B are the neighbours of LF (0x0A), so a search that is off by one
        // value would cut lines here.
        const char bytes[] = {'a', '\t', 'b', '\x01', 'c', '\x0b', 'd', ' '};
        QByteArray file;
        QStringList texts;
        for (int length = 0; length < 20; ++length) {
            QByteArray line;
            for (int i = 0; i < length; ++i)
                line += bytes[i % 8];
            file += line;
            // Lengths 1, 5, 9, 13 and 17 get a NUL just before their line end; it is not in texts
            // because reading drops it.
            if (length % 4 == 1)
                file += QByteArray(1, '\0');
            file += ends[length % 3];
            texts.append(QString::fromLatin1(line));
        }
        const HistoryLineList lines = HistoryLineList::fromFileBytes(file);
        QCOMPARE(lines, texts);
    }

    void appendedLinesFollowTheLinesAsRead() {
        HistoryLineList lines = HistoryLineList::fromFileBytes("a  B\xfcro\r\n");
        lines.append(QStringLiteral("b  Café"));
        HistoryLineList more{QStringLiteral("c")};
        // This line is read as bytes while "c" was given as text; one list holds both kinds, and
        // += must carry each over unchanged.
        more += HistoryLineList::fromFileBytes("d\xff\n");
        lines += more;
        // Lines that were read keep their bytes 0xFC and 0xFF, text that was appended is written
        // as UTF-8, and the lone LF becomes CR LF.
        QCOMPARE(lines.toFileBytes(), QByteArray("a  B\xfcro\r\nb  Caf\xc3\xa9\r\nc\r\nd\xff\r\n"));
        QCOMPARE(lines.value(1), QStringLiteral("b  Café"));
        // The list has places 0 to 3; value() past the end gives an empty string.
        QCOMPARE(lines.value(4), QString());
        QStringList iterated;
        for (const QString& line : lines)
            iterated.append(line);
        QCOMPARE(iterated, (QStringList{"a  Büro", "b  Café", "c", "dÿ"}));
        lines.clear();
        QVERIFY(lines.isEmpty());
        QCOMPARE(lines.toFileBytes(), QByteArray());
    }

    void untouchedLinesGoBackToTheFileAsTheyWere() {
        TestEnv env;
        // One line in Latin-1 and one in UTF-8: writing the whole file in either encoding would
        // change the other line.
        const QByteArray file("12/09/98 10:00:00  x  00:00:01  B\xfcro\r\n"
                              "12/09/98 11:00:00  x  00:00:01  \xc3\xa9t\xc3\xa9\r\n");
        TestEnv::write(QStringLiteral("Monitor.log"), file);
        HistoryLineList lines = history::readHistoryFile();
        lines.append(QStringLiteral("new"));
        history::writeHistoryFile(lines);
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.log")), file + "new\r\n");
    }
};

QTEST_GUILESS_MAIN(TestHistoryLines)
#include "tst_HistoryLines.moc"
