// SPDX-License-Identifier: GPL-3.0-or-later
// The real program prints its history from the history window's Print button on a private
// print server whose default queue writes PDFs, and reads them back as a reader of the page
// would.
#include "logic/history/HistoryFile.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "support/PdfText.h"
#include "support/PrivateCups.h"
#include "support/PrivateDisplay.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

const QString Queue = QStringLiteral("KonnaritPDF");

QStringList historyOf(int count) {
    QStringList lines;
    const platform::TDateTime first = platform::encodeDate(2026, 10, 1) + platform::encodeTime(9, 0, 0);
    for (int n = 0; n < count; ++n) {
        const platform::TDateTime start = first + n * 0.5;
        lines.append(history::buildHistoryLine(start, start + platform::encodeTime(0, 20, n % 60),
                                               QStringLiteral("Provider %1").arg(n + 1)));
    }
    return lines;
}

// "1. " and the line, as -layout sets them out: a run of blanks may be wider or narrower.
QRegularExpression numbered(int n, const QString& line) {
    QString text = QRegularExpression::escape(line);
    text.replace(QRegularExpression(QStringLiteral("(\\\\ )+")), QStringLiteral("\\s+"));
    return QRegularExpression(QStringLiteral("^\\s*%1\\.\\s+%2\\s*$").arg(n).arg(text),
                              QRegularExpression::MultilineOption);
}

// The program on the private display, in the test's home, printing on the private server.
class Program {
public:
    Program(const PrivateDisplay& display, const TestEnv& env, const PrivateCups& cups) : m_display(display) {
        QProcessEnvironment e = env.programEnvironment(display.environment());
        cups.applyTo(e);
        env.startProgram(m_process, e, QProcess::ForwardedChannels);
    }
    ~Program() {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }

    // Opens the history window by a double click on the main window; its id, or empty.
    QString openHistory() {
        const QString main =
            QStringLiteral("\"Konnarit\": \\(\"konnarit\" \"Konnarit\"\\)\\s+220x17\\+(\\d+)\\+(\\d+)");
        if (!waitFor([&] { return !m_display.windows(main).isEmpty(); }))
            return {};
        const QRegularExpressionMatch at = QRegularExpression(main).match(m_display.tree());
        xdotool({QStringLiteral("mousemove"), QString::number(at.captured(1).toInt() + 110),
                 QString::number(at.captured(2).toInt() + 8), QStringLiteral("click"), QStringLiteral("--repeat"),
                 QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
        return window(QStringLiteral("\"History\": .*609x305"));
    }

    // The first window whose line in the tree matches, once it is shown; empty when none comes.
    QString window(const QString& pattern) { return m_display.shownWindow(pattern); }

    // Keys typed into the window, as a user with the window focused types them.
    void type(const QString& window, const QString& keys) {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
    }

    bool running() const { return m_process.state() == QProcess::Running; }

private:
    void xdotool(const QStringList& arguments) { m_display.run(QStringLiteral("xdotool"), arguments); }

    const PrivateDisplay& m_display;
    QProcess m_process;
};

} // namespace

class TestPrintEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QString why;
        if (!PdfText::available(&why))
            QSKIP(qPrintable(why));
        if (!m_display.start(&why))
            QSKIP(qPrintable(why));
    }

    void printsTheHistoryFromThePrintButton() {
        PrivateCups cups;
        QString why;
        if (!cups.startWithPdfQueue(Queue, &why))
            QSKIP(qPrintable(why));
        TestEnv env;
        const QStringList lines = historyOf(71);
        history::writeHistoryFile(history::HistoryLineList(lines));
        const QByteArray file = TestEnv::read(QStringLiteral("Monitor.log"));

        Program program(m_display, env, cups);
        const QString window = program.openHistory();
        QVERIFY2(!window.isEmpty(), qPrintable(m_display.tree()));
        program.type(window, QStringLiteral("alt+p"));
        QVERIFY2(waitFor([&] { return !cups.outputFiles().isEmpty(); }, 60000), qPrintable(cups.logTail()));
        QVERIFY2(cups.waitForJobs(), qPrintable(cups.logTail()));
        const QString today = platform::dateText(platform::systemClocks()->now());

        // One job, under the report's name, two pages.
        QCOMPARE(cups.outputFiles().size(), 1);
        QVERIFY2(cups.pageLog().contains(QStringLiteral(" Konnarit Report ")), qPrintable(cups.pageLog()));
        const QString pdf = cups.outputDir() + QLatin1Char('/') + cups.outputFiles().first();
        QCOMPARE(PdfText::pageCount(pdf), 2);
        const QStringList pages = PdfText::layoutPages(pdf);
        QCOMPARE(pages.size(), 2);
        for (const QString& page : pages)
            QVERIFY2(page.contains(QStringLiteral("Konnarit Report ") + today), qPrintable(page));
        QVERIFY2(pages.at(0).contains(numbered(1, lines.first())), qPrintable(pages.at(0)));
        QVERIFY2(pages.at(0).contains(numbered(70, lines.at(69))), qPrintable(pages.at(0)));
        QVERIFY2(pages.at(0).contains(QStringLiteral("Page 1/2")), qPrintable(pages.at(0)));
        QVERIFY2(pages.at(1).contains(numbered(71, lines.at(70))), qPrintable(pages.at(1)));
        QVERIFY2(pages.at(1).contains(QStringLiteral("Page 2/2")), qPrintable(pages.at(1)));
        // Line 71 stands alone on its page.
        QStringList numbers;
        for (auto it = QRegularExpression(QStringLiteral("^\\s*(\\d+)\\. "), QRegularExpression::MultilineOption)
                           .globalMatch(pages.at(1));
             it.hasNext();)
            numbers.append(it.next().captured(1));
        QCOMPARE(numbers, QStringList{QStringLiteral("71")});

        // The layout of a 300-dpi page, whatever the queue's resolution: the first line about
        // 0.97 inch below the top of the printable area, one line every 40/300 inch.
        const double top = cups.printableTop(Queue);
        QVERIFY(top >= 0);
        const QList<PdfWord> words = PdfText::words(pdf);
        const PdfWord first = PdfText::find(words, 1, QStringLiteral("1."));
        const PdfWord second = PdfText::find(words, 1, QStringLiteral("2."));
        const PdfWord seventieth = PdfText::find(words, 1, QStringLiteral("70."));
        const PdfWord alone = PdfText::find(words, 2, QStringLiteral("71."));
        QVERIFY(!first.box.isNull() && !second.box.isNull() && !seventieth.box.isNull() && !alone.box.isNull());
        const auto inches = [&](const PdfWord& w) { return (w.box.top() - top) / 72.0; };
        QVERIFY2(qAbs(inches(first) - 290.0 / 300) < 0.03, qPrintable(QString::number(inches(first))));
        QVERIFY2(qAbs(inches(second) - inches(first) - 40.0 / 300) < 0.005,
                 qPrintable(QString::number(inches(second) - inches(first))));
        QVERIFY2(qAbs(inches(seventieth) - 3050.0 / 300) < 0.03, qPrintable(QString::number(inches(seventieth))));
        QVERIFY2(qAbs(inches(alone) - inches(first)) < 0.005, qPrintable(QString::number(inches(alone))));

        // The window stays open and the history is as it was.
        QVERIFY(m_display.mapped(window));
        QVERIFY(program.running());
        QCOMPARE(TestEnv::read(env.workDir() + QStringLiteral("/Monitor.log")), file);
    }

    void withoutAPrinterTheErrorIsShownAndNothingChanges() {
        PrivateCups cups;
        QString why;
        if (!m_display.startAccessibility(&why))
            QSKIP(qPrintable(why));
        if (!cups.start(&why))
            QSKIP(qPrintable(why));
        TestEnv env;
        history::writeHistoryFile(history::HistoryLineList(historyOf(3)));
        const QByteArray file = TestEnv::read(QStringLiteral("Monitor.log"));

        Program program(m_display, env, cups);
        const QString window = program.openHistory();
        QVERIFY2(!window.isEmpty(), qPrintable(m_display.tree()));
        program.type(window, QStringLiteral("alt+p"));
        const QString box = program.window(QStringLiteral("\"Error\":"));
        QVERIFY2(!box.isEmpty(), qPrintable(m_display.tree()));
        // The box's text, as a screen reader reads it.
        QVERIFY2(waitFor([&] {
                     return m_display.accessibleTree().contains(QStringLiteral("Cannot print: there is no printer."));
                 }),
                 qPrintable(m_display.accessibleTree()));
        program.type(box, QStringLiteral("Return"));
        QVERIFY(waitFor([&] { return !m_display.mapped(box); }));

        QVERIFY(m_display.mapped(window));
        QVERIFY(program.running());
        QCOMPARE(TestEnv::read(env.workDir() + QStringLiteral("/Monitor.log")), file);
        QVERIFY(cups.outputFiles().isEmpty());
    }

private:
    PrivateDisplay m_display;
};

QTEST_GUILESS_MAIN(TestPrintEndToEnd)
#include "tst_PrintEndToEnd.moc"
