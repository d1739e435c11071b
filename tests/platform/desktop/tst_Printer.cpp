// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Errors.h"
#include "platform/desktop/Printer.h"
#include "support/PrivateCups.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cups/cups.h>

using platform::Printer;

namespace {

// Prints through Printer and reads back what came out, either from a PDF file written at a chosen
// resolution or from a queue of a private CUPS server. A job runs from beginDoc through drawing
// and newPage to endDoc, and a refusal can surface at either end as a PrinterError. The outside
// tools pdfinfo and pdftotext judge the result; runTool returns their standard output, which is
// empty if the tool cannot start. The first test has to stay first, because it checks what is
// loaded before anything prints.
QString runTool(const QString& tool, const QStringList& arguments) {
    QProcess process;
    process.start(tool, arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The box of the first word on the page, in points from the page's top-left corner.
QRectF wordBox(const QString& bbox, const QString& word) {
    // Matches a word element in the output of pdftotext -bbox. The word is escaped so that its
    // punctuation is not read as a pattern, and if it is not found the null rectangle tells the
    // caller.
    const QRegularExpression re(QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                                               "yMax=\"([\\d.]+)\">%1</word>")
                                    .arg(QRegularExpression::escape(word)));
    const QRegularExpressionMatch m = re.match(bbox);
    if (!m.hasMatch())
        return {};
    return QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                  QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
}

// Starts a job on the default queue and returns the message of the refusal, or an empty string if
// the job could begin.
QString beginError() {
    try {
        Printer printer;
        printer.beginDoc();
    } catch (const platform::PrinterError& error) {
        return error.message();
    }
    return {};
}

} // namespace

class TestPrinter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt's printer comes with the first job, not with the program: first of the tests, so that
    // nothing has printed before.
    void printingIsLoadedWithTheFirstJob() {
        // Linux lists the libraries mapped into the process here. The file is opened anew at each
        // call, so a library loaded in between is seen.
        const auto mapped = [] {
            QFile maps(QStringLiteral("/proc/self/maps"));
            return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6PrintSupport");
        };
        QVERIFY(!mapped());
        // Merely making a Printer must not load the library; beginDoc may.
        Printer idle;
        QVERIFY(!mapped());
        QTemporaryDir dir;
        Printer printer(platform::PrintOutput::pdf(dir.filePath(QStringLiteral("job.pdf")), 300));
        printer.beginDoc();
        printer.canvas().textOut(0, 0, QStringLiteral("first"));
        printer.endDoc();
        QVERIFY(mapped());
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("job.pdf"))).size() > 0);
    }

    void textStandsAtDevicePositionsAndPointSizes_data() {
        QTest::addColumn<int>("dpi");
        QTest::newRow("300 dpi") << 300;
        QTest::newRow("600 dpi") << 600;
        QTest::newRow("1200 dpi") << 1200;
    }
    void textStandsAtDevicePositionsAndPointSizes() {
        QFETCH(int, dpi);
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext is not installed (./test installs it)");
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("job.pdf"));
        Printer printer(platform::PrintOutput::pdf(pdf, dpi));
        printer.setTitle(QStringLiteral("Konnarit Report"));
        printer.beginDoc();
        QCOMPARE(printer.pageNumber(), 1);
        QCOMPARE(printer.resolution(), dpi);
        printer.canvas().setFont(QFont(QStringLiteral("Courier New")));
        printer.canvas().setFontSize(10);
        printer.canvas().setFontStyle(platform::FontStyle::Italic);
        // One inch from the left and two from the top of the printable area.
        printer.canvas().textOut(dpi, 2 * dpi, QStringLiteral("first"));
        printer.newPage();
        QCOMPARE(printer.pageNumber(), 2);
        printer.canvas().setFontSize(20);
        // Half an inch from the left and one from the top: 150 and 300 dots at 300 dpi, which is
        // 36 and 72 points on the page.
        printer.canvas().textOut(dpi / 2, dpi, QStringLiteral("second"));
        printer.endDoc();
        QVERIFY(!printer.printing());

        QVERIFY(
            runTool(QStringLiteral("pdfinfo"), {pdf}).contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))));
        QVERIFY(runTool(QStringLiteral("pdfinfo"), {pdf}).contains(QStringLiteral("Konnarit Report")));
        const QString bbox = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        const QString pageBreak = QStringLiteral("</page>");
        // Each word is looked for on its own page only, so text drawn on the wrong side of newPage
        // is not found.
        const QRectF first = wordBox(bbox.section(pageBreak, 0, 0), QStringLiteral("first"));
        const QRectF second = wordBox(bbox.section(pageBreak, 1, 1), QStringLiteral("second"));
        QVERIFY2(!first.isNull() && !second.isNull(), qPrintable(bbox));
        // A PDF file can be printed to its edges, so its printable area is the whole page; the
        // text's cell is put below the position, so its top is there.
        const QMarginsF margins;
        // An inch is 72 points, so a position of dpi dots comes out at 72 and one of 2 * dpi at
        // 144, whatever the resolution.
        QVERIFY2(qAbs(first.left() - margins.left() - 72) < 1, qPrintable(bbox));
        QVERIFY2(qAbs(first.top() - margins.top() - 144) < 2, qPrintable(bbox));
        QVERIFY2(qAbs(second.left() - margins.left() - 36) < 1, qPrintable(bbox));
        QVERIFY2(qAbs(second.top() - margins.top() - 72) < 3, qPrintable(bbox));
        // Point sizes follow the resolution: the same height at any of them.
        QVERIFY2(first.height() > 9 && first.height() < 13, qPrintable(bbox));
        // Twice the point size of the first word, so twice its range.
        QVERIFY2(second.height() > 18 && second.height() < 26, qPrintable(bbox));
    }

    void noPrinterAtAllIsSaid() {
        TestEnv env;
        QTemporaryDir dir;
        // No server listens at this path, so no queue can be found, not even one the machine
        // really has.
        qputenv("CUPS_SERVER", QFile::encodeName(dir.filePath(QStringLiteral("no-server.sock"))));
        // Makes the CUPS library drop the server it has settled on and read CUPS_SERVER again;
        // without this an earlier choice would stay in force.
        cupsSetServer(nullptr);
        QCOMPARE(beginError(), QStringLiteral("Cannot print: there is no printer."));
    }

    void aQueueThatRefusesJobsIsNamedWithTheReason() {
        TestEnv env;
        PrivateCups cups;
        QString why;
        // A machine where the private server cannot be started skips the test instead of failing
        // it.
        if (!cups.startWithPdfQueue(QStringLiteral("Shelf"), &why))
            QSKIP(qPrintable(why));
        QVERIFY2(cups.rejectJobs(QStringLiteral("Shelf"), &why), qPrintable(why));
        cups.applyToThisProcess();
        // The queue refuses before the job begins, so the error comes from beginDoc and nothing
        // reaches the output folder.
        QCOMPARE(beginError(), QStringLiteral("Cannot print on \"Shelf\". The queue is not accepting jobs."));
        QVERIFY(cups.outputFiles().isEmpty());
    }

    void aJobRefusedWhenHandedOverIsNamedWithTheReason() {
        TestEnv env;
        PrivateCups cups;
        QString why;
        if (!cups.startWithPdfQueue(QStringLiteral("Shelf"), &why))
            QSKIP(qPrintable(why));
        cups.applyToThisProcess();
        Printer printer;
        printer.beginDoc();
        printer.canvas().textOut(100, 100, QStringLiteral("never printed"));
        // The queue still took jobs at beginDoc and stops only now, so the refusal can first show
        // when endDoc hands the job over.
        QVERIFY2(cups.rejectJobs(QStringLiteral("Shelf"), &why), qPrintable(why));
        try {
            printer.endDoc();
            QFAIL("the refused job was taken for printed");
        } catch (const platform::PrinterError& error) {
            QVERIFY2(error.message().startsWith(QStringLiteral("Cannot print on \"Shelf\". ")),
                     qPrintable(error.message()));
            QVERIFY2(error.message().contains(QStringLiteral("not accepting jobs")), qPrintable(error.message()));
        }
        // A failed endDoc still ends the job; the printer must not stay in the printing state.
        QVERIFY(!printer.printing());
    }

    void printsOnTheDefaultQueueUnderItsTitle() {
        TestEnv env;
        PrivateCups cups;
        QString why;
        if (!cups.startWithPdfQueue(QStringLiteral("Shelf"), &why))
            QSKIP(qPrintable(why));
        cups.applyToThisProcess();
        Printer printer;
        printer.setTitle(QStringLiteral("Konnarit Report"));
        printer.beginDoc();
        // No queue was chosen, so the printer has to settle on the default one.
        QCOMPARE(printer.queue(), QStringLiteral("Shelf"));
        printer.canvas().setFontSize(12);
        printer.canvas().textOut(300, 300, QStringLiteral("hello"));
        printer.endDoc();
        // The job is only handed over when endDoc returns; the server writes its file later, so
        // the test waits before it looks.
        QVERIFY2(cups.waitForJobs(), qPrintable(cups.logTail()));
        QCOMPARE(cups.outputFiles().size(), 1);
        // The spaces around the title make sure that it stands in the page log whole and not as
        // part of a longer word.
        QVERIFY2(cups.pageLog().contains(QStringLiteral(" Konnarit Report ")), qPrintable(cups.pageLog()));
        // The final "-" sends the text to standard output, where runTool picks it up.
        const QString text =
            runTool(QStringLiteral("pdftotext"),
                    {cups.outputDir() + QLatin1Char('/') + cups.outputFiles().first(), QStringLiteral("-")});
        QVERIFY2(text.contains(QStringLiteral("hello")), qPrintable(text));
    }
};

QTEST_MAIN(TestPrinter)
#include "tst_Printer.moc"
