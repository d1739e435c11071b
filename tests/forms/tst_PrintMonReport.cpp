// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/MonitorFixture.h"
#include "forms/PrintMon.h"
#include "forms/PrintMonReport.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/desktop/Printer.h"
#include "support/PdfText.h"
#include "support/TestClock.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cups/cups.h>

using platform::MessageBox;
using platform::PrintOutput;

namespace {

// Prints the history report to a PDF file and reads its words, positions, fonts and pixels back to
// check them. Some tests call history::printHistoryReport directly, with lines made here and a
// fixed clock. Others click the buttons of a TForm2 set up through a MonitorFixture, and then also
// compare the history in memory and the log on disk. The tests share one PDF path, so a test has
// to print before it reads. For the case without a printer, CUPS is pointed at a socket that does
// not exist before the printing starts.
QStringList historyOf(int count) {
    QStringList lines;
    for (int n = 1; n <= count; ++n)
        lines.append(QStringLiteral("%1/11/2026 10:00:00  %1/11/2026 10:30:00  00:30:00  Line %2")
                         .arg(n % 28 + 1, 2, 10, QLatin1Char('0'))
                         .arg(n));
    return lines;
}

// Valid history lines, so that the window's tree can be built from them.
QByteArray historyFile(int count) {
    QStringList lines;
    for (int n = 0; n < count; ++n) {
        // A TDateTime counts in days, so 0.25 puts the starts six hours apart and the ten-minute
        // sessions never overlap. With 141 lines the last one starts 35 days after the first, on 6
        // October 1998.
        const platform::TDateTime start = platform::encodeDate(1998, 9, 1) + n * 0.25;
        lines.append(
            history::buildHistoryLine(start, start + platform::encodeTime(0, 10, 0), QStringLiteral("Office")));
    }
    return history::HistoryLineList(lines).toFileBytes();
}

// One sample of the two buttons, taken while a report is printing.
struct ButtonStates {
    bool print;
    bool clear;
};

} // namespace

class TestPrintMonReport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and each of its data rows. The British settings make dates
    // print as day/month/year, which the expected headings and footers rely on whatever the
    // machine's locale is.
    void init() {
        platform::setFormatSettings(platform::FormatSettings::fromLocale(QLocale(QStringLiteral("en_GB"))));
        QString why;
        // A QSKIP here skips the test about to run, so a machine without the PDF tools reports
        // skips and not failures.
        if (!PdfText::available(&why))
            QSKIP(qPrintable(why));
        QVERIFY(m_dir.isValid());
        // The path is the same for each test, so a report overwrites the one before it.
        m_pdf = m_dir.filePath(QStringLiteral("report.pdf"));
    }

    void pagesOfSeventyLines_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("footers");
        QTest::newRow("one line") << 1 << QStringList{"Page 1/1"};
        // 70 and 71 lie on the two sides of the page break: a full page must not bring an empty
        // second one with it, and one line more must open a new page.
        QTest::newRow("one full page") << 70 << QStringList{"Page 1/1"};
        QTest::newRow("line 71 alone on page 2") << 71 << QStringList{"Page 1/2", "Page 2/2"};
        QTest::newRow("line 141 alone on page 3") << 141 << QStringList{"Page 1/3", "Page 2/3", "Page 3/3"};
    }
    void pagesOfSeventyLines() {
        QFETCH(int, count);
        QFETCH(QStringList, footers);
        const QStringList lines = historyOf(count);
        history::printHistoryReport(history::HistoryLineList(lines), m_clock, PrintOutput::pdf(m_pdf, 1200));

        const QStringList pages = PdfText::layoutPages(m_pdf);
        QCOMPARE(pages.size(), footers.size());
        for (int p = 0; p < pages.size(); ++p) {
            const QString& page = pages.at(p);
            QVERIFY2(page.contains(QStringLiteral("Konnarit Report 21/12/2026")), qPrintable(page));
            // The gaps between the footer's parts come out of the PDF as a varying number of
            // spaces, hence \s+ between them.
            const QRegularExpression footer(QRegularExpression::escape(footers.at(p)) +
                                            QStringLiteral("\\s+21/12/2026\\s+10:11:12\\s+Printed by Konnarit"));
            QVERIFY2(page.contains(footer), qPrintable(page));
            // Lines 70p+1 to 70p+70 stand there, numbered, and no other.
            for (int n = 1; n <= count; ++n) {
                // The pattern covers a whole text line, so that number 1 is not found inside 11 or
                // 141. escape() turns the double space between the columns into two escaped
                // spaces, which are then loosened to \s+, since the extracted text need not keep
                // the exact gap.
                const QRegularExpression numbered(
                    QStringLiteral("^\\s*%1\\.\\s+%2\\s*$")
                        .arg(n)
                        .arg(QRegularExpression::escape(lines.at(n - 1))
                                 .replace(QStringLiteral("\\ \\ "), QStringLiteral("\\s+"))),
                    QRegularExpression::MultilineOption);
                QCOMPARE(page.contains(numbered), (n - 1) / 70 == p);
            }
        }
    }

    void theLayoutIsTheSameAtAnyResolution_data() {
        QTest::addColumn<int>("dpi");
        QTest::newRow("300 dpi") << 300;
        QTest::newRow("600 dpi") << 600;
        QTest::newRow("1200 dpi") << 1200;
    }
    // The expected places are in inches and the same for each row, so a length left in device dots
    // would show up at two of the three resolutions.
    void theLayoutIsTheSameAtAnyResolution() {
        QFETCH(int, dpi);
        history::printHistoryReport(history::HistoryLineList(historyOf(70)), m_clock, PrintOutput::pdf(m_pdf, dpi));
        const QList<PdfWord> words = PdfText::words(m_pdf);
        const double top = 0; // a PDF file is printable to its edges
        // Word boxes are in points, 72 to the inch. A word that is not found gives -1, which is
        // far from the expected places and so fails the check.
        const auto inches = [&](const QString& text) {
            const PdfWord w = PdfText::find(words, 1, text);
            return w.box.isNull() ? -1.0 : (w.box.top() - top) / 72.0;
        };
        QVERIFY(qAbs(inches(QStringLiteral("Konnarit")) - 0.5) < 0.02);
        QVERIFY(qAbs(inches(QStringLiteral("1.")) - 0.967) < 0.02);
        QVERIFY(qAbs(inches(QStringLiteral("2.")) - inches(QStringLiteral("1.")) - 40.0 / 300) < 0.005);
        QVERIFY(qAbs(inches(QStringLiteral("70.")) - 10.167) < 0.02);
        QVERIFY(qAbs(inches(QStringLiteral("Page")) - 10.667) < 0.02);
        // The line's text starts an inch to the right of its number.
        const PdfWord number = PdfText::find(words, 1, QStringLiteral("1."));
        // The first line made by historyOf is dated 02/11/2026, because 1 % 28 + 1 is 2.
        const PdfWord text = PdfText::find(words, 1, QStringLiteral("02/11/2026"));
        QVERIFY(qAbs(text.box.left() - number.box.left() - 72) < 0.5);
        // The body is at 8 points, in the monospaced face that stands in for Courier New.
        QVERIFY2(number.box.height() > 7 && number.box.height() < 10, qPrintable(QString::number(number.box.height())));
        QVERIFY2(PdfText::fonts(m_pdf).contains(QStringLiteral("LiberationMono")), qPrintable(PdfText::fonts(m_pdf)));
        // The footer's page, date and time at the design's 6 points; the credit after them, our own
        // text, no smaller than the body, on the same line.
        const PdfWord page = PdfText::find(words, 1, QStringLiteral("Page"));
        const PdfWord credit = PdfText::find(words, 1, QStringLiteral("Printed"));
        QVERIFY2(page.box.height() < number.box.height() - 1, qPrintable(QString::number(page.box.height())));
        QVERIFY2(credit.box.height() >= number.box.height() - 0.01, qPrintable(QString::number(credit.box.height())));
        QVERIFY(credit.box.left() > page.box.right());
        // Bottoms are compared and not tops, because words of different sizes on one line differ
        // in their tops.
        QVERIFY2(qAbs(credit.box.bottom() - page.box.bottom()) < 1.5,
                 qPrintable(QStringLiteral("%1 %2").arg(credit.box.bottom()).arg(page.box.bottom())));
    }

    void theReportIsBlackOnTheSheetUnderADarkTheme() {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
            QSKIP("pdftoppm is not installed (./test installs poppler-utils)");
        // The palette belongs to the whole application. The guard puts it back even when a failing
        // check returns early, so the later tests do not run with the dark one.
        const QPalette before = QApplication::palette();
        const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
        QPalette dark(QColor(50, 50, 50));
        dark.setColor(QPalette::WindowText, QColor(240, 240, 240));
        dark.setColor(QPalette::Text, QColor(240, 240, 240));
        QApplication::setPalette(dark);
        history::printHistoryReport(history::HistoryLineList(historyOf(3)), m_clock, PrintOutput::pdf(m_pdf, 300));

        // The first page as a printer puts it on paper: its ink is black, and there is ink.
        const QString page = m_dir.filePath(QStringLiteral("page"));
        QProcess render;
        // With -singlefile, pdftoppm adds no page number to the name, so the picture is the given
        // path plus ".png". At 150 dpi the small text still has pixels dark enough to count as
        // black.
        render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-f"),
                                                  QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                                  QStringLiteral("-singlefile"), QStringLiteral("-png"), m_pdf, page});
        QVERIFY(render.waitForFinished(30000));
        QCOMPARE(render.exitCode(), 0);
        const QImage image(page + QStringLiteral(".png"));
        QVERIFY(!image.isNull());
        int inked = 0;
        int black = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Bare paper is skipped, so the counts cover printed pixels alone.
                if (pixel == Qt::white)
                    continue;
                ++inked;
                // Only black and the greys of its anti-aliased edges.
                QVERIFY2(pixel.red() == pixel.green() && pixel.green() == pixel.blue(), qPrintable(pixel.name()));
                // The grey check above would let the theme's light text through, as 240, 240, 240
                // is a grey too. Counting pixels darker than 40 of 255 is what tells black ink
                // from it.
                if (pixel.value() < 40)
                    ++black;
            }
        }
        // The minimum also fails a blank page, on which the loop would have found nothing to
        // object to.
        QVERIFY2(black > 500, qPrintable(QStringLiteral("%1 black of %2 inked pixels").arg(black).arg(inked)));
    }

    void anEmptyHistoryGivesOneBlankPage() {
        history::printHistoryReport({}, m_clock, PrintOutput::pdf(m_pdf, 1200));
        // With no lines there is no heading or footer either: the PDF still has its one page, but
        // not a single word on it.
        QCOMPARE(PdfText::pageCount(m_pdf), 1);
        QVERIFY(PdfText::words(m_pdf).isEmpty());
    }

    void noPrinterRaisesThePrinterErrorAndPrintsNothing() {
        TestEnv env;
        // The environment has to be changed first: cupsSetServer(nullptr) drops the server name
        // that libcups has remembered and makes it work out the default again, this time from
        // CUPS_SERVER.
        qputenv("CUPS_SERVER", QFile::encodeName(m_dir.filePath(QStringLiteral("no-server.sock"))));
        cupsSetServer(nullptr);
        QVERIFY_THROWS_EXCEPTION(
            platform::PrinterError,
            history::printHistoryReport(history::HistoryLineList(historyOf(3)), m_clock, PrintOutput::systemQueue()));
    }

    void printAndClearAreOffWhileTheReportPrints() {
        MonitorFixture m;
        // 141 lines make three pages, 70 + 70 + 1, so there are page changes during which the
        // event loop can run. The log is written before start(), and the window's history is
        // expected to hold the same 141 lines.
        TestEnv::write(QStringLiteral("Monitor.log"), historyFile(141));
        m.services.printer = PrintOutput::pdf(m_pdf, 300);
        m.start();
        TForm2 form2{m.services, m.form->recorder()};
        form2.show();
        // Pages are handed over with the event loop running: a click on Clear then finds it off.
        QList<ButtonStates> seen;
        QTimer during;
        // The states are noted before the clicks, so a click cannot change the sample it belongs
        // to. The answer Yes is set up so that a Clear that did get through would not be stopped
        // by a question, and the history checks below would notice it.
        connect(&during, &QTimer::timeout, &form2, [&] {
            seen.append({form2.BitBtn1->isEnabled(), form2.BitBtn2->isEnabled()});
            m.boxes->setNextAnswer(MessageBox::Answer::Yes);
            QTest::mouseClick(form2.BitBtn2, Qt::LeftButton);
            QTest::mouseClick(form2.BitBtn1, Qt::LeftButton);
        });
        // A timer of 0 ms fires whenever the event loop gets a turn. Printing runs inside the
        // click on the next line, so the samples are taken before that call returns.
        during.start(0);
        QTest::mouseClick(form2.BitBtn1, Qt::LeftButton);
        during.stop();

        // Without a sample the loop below would pass without checking anything, so the timer must
        // have fired at least once.
        QVERIFY(!seen.isEmpty());
        for (const ButtonStates& states : seen) {
            QVERIFY(!states.print);
            QVERIFY(!states.clear);
        }
        QVERIFY(form2.BitBtn1->isEnabled());
        QVERIFY(form2.BitBtn2->isEnabled());
        QVERIFY(form2.isVisible());
        // No box was shown, the lines are still in memory and the log is unchanged byte for byte,
        // so the clicks made during printing had no effect.
        QCOMPARE(m.boxes->takeShownTexts(), QStringList{});
        QCOMPARE(m.form->HistoryLines().size(), 141);
        QCOMPARE(MonitorFixture::log(), historyFile(141));
        // A second report started from within the first could have disturbed the file; it has the
        // three pages of one complete report.
        QCOMPARE(PdfText::pageCount(m_pdf), 3);
    }

    void withoutAPrinterTheErrorIsShownAndTheButtonsComeBack() {
        MonitorFixture m;
        TestEnv::write(QStringLiteral("Monitor.log"), historyFile(3));
        m.start();
        TForm2 form2{m.services, m.form->recorder()};
        form2.show();
        // The same redirection as in the test that calls the report directly, but here the error
        // has to pass through the window's click handler.
        qputenv("CUPS_SERVER", QFile::encodeName(m_dir.filePath(QStringLiteral("no-server.sock"))));
        cupsSetServer(nullptr);
        QTest::mouseClick(form2.BitBtn1, Qt::LeftButton);
        // Exactly one box with this text is expected. The buttons must come back on this failing
        // path as well, or the user could not try again.
        QCOMPARE(m.boxes->takeShownTexts(), QStringList{QStringLiteral("Cannot print: there is no printer.")});
        QVERIFY(form2.BitBtn1->isEnabled());
        QVERIFY(form2.BitBtn2->isEnabled());
        QVERIFY(form2.isVisible());
        QCOMPARE(m.form->HistoryLines().size(), 3);
        QCOMPARE(MonitorFixture::log(), historyFile(3));
    }

private:
    // The report's own heading and footers say when it was printed.
    const TestClock m_clock{platform::encodeDate(2026, 12, 21) + platform::encodeTime(10, 11, 12)};
    // The directory lives as long as the test object and is removed with it, together with the PDF
    // and the rendered page.
    QTemporaryDir m_dir;
    QString m_pdf;
};

QTEST_MAIN(TestPrintMonReport)
#include "tst_PrintMonReport.moc"
