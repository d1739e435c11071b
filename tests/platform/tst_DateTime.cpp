// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/LocalTime.h"

#include <QTest>
#include <QTimeZone>

#include <ctime>

using namespace platform;

namespace {

// The year the parses are told it is: a date of two numbers falls in it.
constexpr int CurrentYear = 2026;

// Made while the program starts, before the date code's own start-up may have run.
const TDateTime MadeAtStartUp = encodeDate(1899, 12, 31) + encodeTime(6, 0, 0);

} // namespace

// The date and time forms under several locales, always built from an explicit QLocale.
class TestDateTime : public QObject {
    Q_OBJECT

private:
    // Replaces the format settings of the whole program, which the text and parse functions then
    // consult. A test that depends on a locale therefore calls this before it formats or parses.
    static void useLocale(const char* name) {
        setFormatSettings(FormatSettings::fromLocale(QLocale(QLatin1String(name))));
    }
    // A TDateTime counts days, with the time of day as the fraction, so date and time simply add
    // up: noon is the day's number plus 0.5.
    static TDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
        return encodeDate(y, mo, d) + encodeTime(h, mi, s, ms);
    }

private Q_SLOTS:
    // Qt Test calls this after each test function and after each data row, so a locale set by one
    // row does not leak into the next.
    void cleanup() { useLocale("en_US"); }

    // The UTC offsets, in minutes, of the moments a local time stands for, and of the one it is read
    // as; the same on every Qt version.
    void localTimesAcrossSummerTimeChanges_data() {
        QTest::addColumn<QDateTime>("fields");
        QTest::addColumn<QList<int>>("offsets");
        QTest::addColumn<QString>("readAs");
        // Hides the class's own at() within this function. The QDateTime only carries a date and a
        // time; UTC is used because it skips nothing, so 02:30 on 29 March stays 02:30 although
        // Berlin has no such time.
        const auto at = [](int month, int day, int hour, int minute) {
            return QDateTime(QDate(2026, month, day), QTime(hour, minute), QTimeZone::utc());
        };
        QTest::newRow("winter") << at(1, 15, 12, 0) << QList<int>{60} << "2026-01-15T12:00:00+01:00";
        QTest::newRow("summer") << at(7, 15, 12, 0) << QList<int>{120} << "2026-07-15T12:00:00+02:00";
        // 02:30 comes twice that night: at 00:30 UTC with +120 minutes and at 01:30 UTC with +60.
        // Both moments are listed, the earlier first, and the single reading takes the earlier.
        QTest::newRow("the hour that repeats: the summer one first")
            << at(10, 25, 2, 30) << QList<int>{120, 60} << "2026-10-25T02:30:00+02:00";
        QTest::newRow("the repeated hour's first minute")
            << at(10, 25, 2, 0) << QList<int>{120, 60} << "2026-10-25T02:00:00+02:00";
        QTest::newRow("just after the repeated hour")
            << at(10, 25, 3, 0) << QList<int>{60} << "2026-10-25T03:00:00+01:00";
        // No moment shows this time, so the list is empty, yet a single reading must still give
        // something. 02:30 at +01:00 is 01:30 UTC, which the clocks of that day show as 03:30 at
        // +02:00.
        QTest::newRow("the skipped hour: read with the winter offset")
            << at(3, 29, 2, 30) << QList<int>{} << "2026-03-29T03:30:00+02:00";
        QTest::newRow("just after the skipped hour")
            << at(3, 29, 3, 0) << QList<int>{120} << "2026-03-29T03:00:00+02:00";
    }
    void localTimesAcrossSummerTimeChanges() {
        QFETCH(QDateTime, fields);
        QFETCH(QList<int>, offsets);
        QFETCH(QString, readAs);
        qputenv("TZ", "Europe/Berlin");
        // The C library keeps the zone it has read; tzset() makes it look at TZ again.
        tzset();
        QList<int> found;
        for (const QDateTime& moment : localMoments(fields.date(), fields.time())) {
            // A moment is valid only if its own clock shows the date and time that were asked for;
            // an instant shifted by an hour would fail here.
            QCOMPARE(moment.date(), fields.date());
            QCOMPARE(moment.time(), fields.time());
            found.append(moment.offsetFromUtc() / 60);
        }
        QCOMPARE(found, offsets);
        const QDateTime read = localDateTime(fields.date(), fields.time());
        // Qt::ISODate writes no offset for a plain local time. Giving the value a fixed offset
        // first puts "+01:00" or "+02:00" into the text, which tells the two 02:30s apart.
        QCOMPARE(read.toOffsetFromUtc(read.offsetFromUtc()).toString(Qt::ISODate), readAs);
        // A zone kept for a run of lines reads them alike.
        const LocalZone zone;
        // The free functions and a LocalZone object must give the same answers, so callers may
        // switch between them.
        QCOMPARE(zone.moments(fields.date(), fields.time()), localMoments(fields.date(), fields.time()));
        const QDateTime kept = zone.dateTime(fields.date(), fields.time());
        QCOMPARE(kept.toOffsetFromUtc(kept.offsetFromUtc()).toString(Qt::ISODate), readAs);
    }

    void aKeptZoneReadsARunOfTimesAsEachAlone_data() {
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<QDate>("from");
        QTest::newRow("summer time in Europe") << QByteArray("Europe/Berlin") << QDate(2025, 1, 1);
        // Two years from June 2036 run past the end of 2037, where the listed changes of zone
        // files commonly stop and the rule at the file's end takes over.
        QTest::newRow("beyond the zone file's written changes") << QByteArray("Europe/Berlin") << QDate(2036, 6, 1);
        // The offset moves between 630 and 660 minutes, so code that assumes a full hour of change
        // would fail here.
        QTest::newRow("half an hour's summer time") << QByteArray("Australia/Lord_Howe") << QDate(2025, 1, 1);
        QTest::newRow("summer time given up") << QByteArray("America/Sao_Paulo") << QDate(2018, 1, 1);
        // The zone crossed the date line at the end of 2011 and left out 30 December, so for a
        // whole day of fields there is no moment at all.
        QTest::newRow("a day skipped") << QByteArray("Pacific/Apia") << QDate(2011, 6, 1);
        QTest::newRow("UTC") << QByteArray("UTC") << QDate(2025, 1, 1);
    }
    // Moments every 37 minutes for two years, through one kept zone, read as each read alone.
    void aKeptZoneReadsARunOfTimesAsEachAlone() {
        QFETCH(QByteArray, tz);
        QFETCH(QDate, from);
        const QByteArray before = qgetenv("TZ");
        qputenv("TZ", tz);
        tzset();
        // Made after tzset() and kept for the whole run. The LocalZone objects made afresh in the
        // loop are the yardstick: whatever the kept one remembers from earlier times must not
        // change an answer.
        const LocalZone kept;
        QDateTime fields(from, QTime(0, 0), QTimeZone::utc());
        const QDateTime until = fields.addYears(2);
        // 37 shares no factor with 60, so the minute of the hour keeps shifting (00:00, 00:37,
        // 01:14) and the run meets the changes at varying distances. A step shorter than an hour
        // cannot jump over a repeated or skipped one.
        for (; fields < until; fields = fields.addSecs(37 * 60)) {
            const QList<QDateTime> run = kept.moments(fields.date(), fields.time());
            const QList<QDateTime> alone = LocalZone().moments(fields.date(), fields.time());
            // A plain comparison would not say which of some 28,400 steps failed, so the fields go
            // into the message.
            QVERIFY2(run == alone, qPrintable(fields.toString(Qt::ISODate)));
            const QDateTime read = kept.dateTime(fields.date(), fields.time());
            QVERIFY2(read == LocalZone().dateTime(fields.date(), fields.time()),
                     qPrintable(fields.toString(Qt::ISODate)));
            for (const QDateTime& moment : run) {
                QCOMPARE(moment.time(), fields.time());
                // Checks the offset against Qt's own view of the system zone. Comparing only the
                // kept zone with a fresh one would miss a mistake that both share.
                QCOMPARE(QTimeZone::systemTimeZone().offsetFromUtc(moment), moment.offsetFromUtc());
            }
        }
        // A null value means that TZ was not set at all. Putting it back with qputenv would leave
        // TZ set but empty, which is not the same thing.
        if (before.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", before);
        tzset();
    }

    // Day 0 is 30 December 1899, so 31 December at 06:00 is 1 plus a quarter of a day. The
    // constant is computed during static initialization, whose order across source files is not
    // fixed, so encodeDate must not lean on another file's global being ready.
    void aDateMadeAtStartUpCountsFromTheEpoch() {
        QCOMPARE(MadeAtStartUp, 1.25);
        QCOMPARE(encodeDate(1899, 12, 30), 0.0);
    }

    void formsFollowTheLocale_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("shortDate");
        QTest::addColumn<QString>("longTime");
        QTest::newRow("en_US") << "en_US"
                               << "M/d/yy"
                               << "h:mm:ss AP";
        QTest::newRow("en_GB") << "en_GB"
                               << "dd/MM/yyyy"
                               << "HH:mm:ss";
        // The order of day, month and year and the number of digits come from the locale, while
        // the separator is a slash throughout these rows. Time separators are kept, as the Finnish
        // row shows.
        QTest::newRow("de_DE keeps its order but uses /") << "de_DE"
                                                          << "dd/MM/yy"
                                                          << "HH:mm:ss";
        QTest::newRow("C spells the month: it becomes a number") << "C"
                                                                 << "d/MM/yyyy"
                                                                 << "HH:mm:ss";
        QTest::newRow("fi_FI keeps its time separator") << "fi_FI"
                                                        << "d/M/yyyy"
                                                        << "H.mm.ss";
        QTest::newRow("zh_CN is year first, designator dropped with 24 hours") << "zh_CN"
                                                                               << "yyyy/M/d"
                                                                               << "HH:mm:ss";
        QTest::newRow("ko_KR designator first") << "ko_KR"
                                                << "yy/M/d"
                                                << "AP h:mm:ss";
    }
    void formsFollowTheLocale() {
        QFETCH(QString, locale);
        QFETCH(QString, shortDate);
        QFETCH(QString, longTime);
        // Looks at the returned settings directly and does not install them, so the program's
        // current format stays as it was.
        const FormatSettings s = FormatSettings::fromLocale(QLocale(locale));
        QCOMPARE(s.shortDateFormat(), shortDate);
        QCOMPARE(s.longTimeFormat(), longTime);
    }

    // Two rules show in these rows: a time of day of 00:00:00 is left out together with its blank,
    // and on a 12-hour clock the hours 0 and 12 are both written as 12.
    void dateTimeText_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("en_GB afternoon") << "en_GB" << at(1998, 9, 12, 14, 3, 27) << "12/09/1998 14:03:27";
        QTest::newRow("en_US afternoon") << "en_US" << at(1998, 9, 12, 14, 3, 27) << "9/12/98 2:03:27 PM";
        QTest::newRow("en_US morning, no leading zero") << "en_US" << at(1998, 9, 2, 9, 5, 7) << "9/2/98 9:05:07 AM";
        QTest::newRow("en_US noon is 12 PM") << "en_US" << at(2001, 1, 1, 12, 0, 1) << "1/1/01 12:00:01 PM";
        QTest::newRow("en_US half past midnight is 12 AM")
            << "en_US" << at(2001, 1, 1, 0, 30, 0) << "1/1/01 12:30:00 AM";
        QTest::newRow("de_DE") << "de_DE" << at(1998, 9, 12, 8, 3, 27) << "12/09/98 08:03:27";
        QTest::newRow("midnight is the date alone") << "en_GB" << at(1998, 5, 3) << "03/05/1998";
        // 999 ms stay below a full second and are cut, which leaves 00:00:00, so the date stands
        // alone.
        QTest::newRow("milliseconds do not count") << "en_GB" << at(1998, 5, 3, 0, 0, 0, 999) << "03/05/1998";
        // 23:59:59.9999 rounds to the nearest millisecond, 24:00:00.000. That is midnight of 4
        // May, so the day goes up and no time is written. Rounding must come before the value is
        // split into day and time.
        QTest::newRow("rounding to the millisecond carries into the next day")
            << "en_GB" << at(1998, 5, 3, 23, 59, 59) + 0.9999 / 86400.0 << "04/05/1998";
        QTest::newRow("C locale") << "C" << at(2026, 3, 4, 5, 6, 7) << "4/03/2026 05:06:07";
    }
    void dateTimeText() {
        QFETCH(QString, locale);
        QFETCH(double, value);
        QFETCH(QString, text);
        useLocale(locale.toLatin1().constData());
        // The platform:: prefix is needed because the test function has the same name and hides
        // the one it tests.
        QCOMPARE(platform::dateTimeText(value), text);
        // The date must hold no blank: a date and time text is taken apart at its first blank, as
        // everythingWrittenReadsBack does.
        QVERIFY(!platform::dateText(value).contains(QLatin1Char(' ')));
    }

    void clockText_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "00:00:00";
        QTest::newRow("time of day of a date") << at(1998, 9, 12, 15, 10, 0) << "15:10:00";
        // 25 hours and 10 minutes are about 1.0486 days. The whole day is dropped and 01:10:00
        // remains, so a duration of a day or more cannot be told from a shorter one.
        QTest::newRow("25h10m wraps") << 25 / 24.0 + 10 / 1440.0 << "01:10:00";
        QTest::newRow("24h is 00:00:00") << 1.0 << "00:00:00";
        // Rounding goes to milliseconds first and the rest is cut: 2.9996 s becomes 3.000 and
        // shows 3, while 2.9994 s becomes 2.999 and shows 2.
        QTest::newRow("2.9996 s rounds to 3") << 2.9996 / 86400 << "00:00:03";
        QTest::newRow("2.9994 s cuts to 2") << 2.9994 / 86400 << "00:00:02";
        QTest::newRow("negative uses the absolute value") << -5 / 86400.0 << "00:00:05";
    }
    void clockText() {
        QFETCH(double, value);
        QFETCH(QString, text);
        useLocale("en_US");
        QCOMPARE(platform::clockText(value), text);
    }

    void clockTextUsesTheTimeSeparator() {
        useLocale("fi_FI");
        // The separator is the locale's, here a full stop, and parseTime must expect the same one,
        // or text written by the program could not be read back.
        QCOMPARE(platform::clockText(encodeTime(1, 2, 3)), QStringLiteral("01.02.03"));
        QCOMPARE(platform::parseTime(QStringLiteral("01.02.03")), encodeTime(1, 2, 3));
    }

    void monthYearAndHintParts() {
        // A German locale with March shows both that the month names are the locale's and that an
        // umlaut comes through. The year in monthYearText has two digits, so 2005 gives "05".
        useLocale("de_DE");
        const TDateTime d = at(1998, 3, 5, 10, 0, 0);
        QCOMPARE(monthYearText(d), QStringLiteral("März 98"));
        QCOMPARE(monthYearText(at(2005, 9, 1)), QStringLiteral("September 05"));
        QCOMPARE(dayOfMonth(d), 5);
        QCOMPARE(longMonthName(d), QStringLiteral("März"));
        QCOMPARE(fourDigitYear(d), 1998);
    }

    // The order of the fields follows the locale's short date form, so 9/12 and 12/09 mean the
    // same day under en_US and en_GB. Blanks around a number and one slash after the last are
    // accepted.
    void parseDate_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("day first") << "en_GB"
                                   << "12/09/1998" << encodeDate(1998, 9, 12);
        // A two-digit year belongs to the century of the current year given to the parser: with
        // 2026, "98" is 2098, not 1998.
        QTest::newRow("month first") << "en_US"
                                     << "9/12/98" << encodeDate(2098, 9, 12);
        QTest::newRow("year first") << "zh_CN"
                                    << "1998/9/12" << encodeDate(1998, 9, 12);
        QTest::newRow("trailing blank of a date key") << "en_GB"
                                                      << "12/09/98 " << encodeDate(2098, 9, 12);
        QTest::newRow("blanks around the separators") << "en_GB"
                                                      << " 12 / 09 / 1998" << encodeDate(1998, 9, 12);
        QTest::newRow("trailing slash") << "en_GB"
                                        << "12/09/1998/" << encodeDate(1998, 9, 12);
        // With two numbers the year is missing, not the day. They are taken in the locale's order
        // of day and month, and the year is CurrentYear.
        QTest::newRow("two numbers day first: current year") << "en_GB"
                                                             << "12/09" << encodeDate(2026, 9, 12);
        QTest::newRow("two numbers month first") << "en_US"
                                                 << "9/12" << encodeDate(2026, 9, 12);
        QTest::newRow("two numbers with a trailing slash") << "en_GB"
                                                           << "12/09/" << encodeDate(2026, 9, 12);
        QTest::newRow("two-digit year in the current century") << "de_DE"
                                                               << "03/05/98" << encodeDate(2098, 5, 3);
        QTest::newRow("leap day") << "en_GB"
                                  << "29/02/2000" << encodeDate(2000, 2, 29);
        QTest::newRow("written by the program reads back") << "en_US"
                                                           << "12/31/26" << encodeDate(2026, 12, 31);
    }
    void parseDate() {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(double, value);
        useLocale(locale.toLatin1().constData());
        // QCOMPARE allows two doubles a tiny relative difference. The optional on the next line is
        // compared by plain equality, so there the parsed value must match to the last bit.
        QCOMPARE(platform::parseDate(text, CurrentYear), value);
        QCOMPARE(platform::tryParseDate(text, CurrentYear), std::optional<double>(value));
    }

    void parseDateRejects_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("one number") << "12";
        QTest::newRow("a time") << "14:03:27";
        QTest::newRow("another separator") << "12.09.1998";
        QTest::newRow("month 13") << "12/13/1998";
        QTest::newRow("day 31 of September") << "31/09/1998";
        // 1900 is divisible by 100 but not by 400, so it is no leap year. 2000, in the accepted
        // rows, is one.
        QTest::newRow("29 February of a common year") << "29/02/1900";
        QTest::newRow("year 0 after century is fine but 5 digits are not") << "12/09/19980";
        QTest::newRow("something left over") << "12/09/1998 x";
        // The parser does not stop at the first blank and ignore what follows. A caller with a
        // whole line has to cut out the date itself.
        QTest::newRow("a whole line") << "12/09/98 14:03:27";
        QTest::newRow("day 0") << "00/09/1998";
    }
    // Both forms must refuse the same texts: one returns an empty optional, the other throws
    // ConvertError.
    void parseDateRejects() {
        QFETCH(QString, text);
        useLocale("en_GB");
        QVERIFY(!platform::tryParseDate(text, CurrentYear));
        try {
            platform::parseDate(text, CurrentYear);
            QFAIL("accepted");
        } catch (const ConvertError& error) {
            // The message quotes the text exactly as given, so for the empty row it must contain
            // two apostrophes side by side.
            QVERIFY2(error.message().contains(QLatin1Char('\'') + text + QLatin1Char('\'')),
                     qPrintable(error.message()));
        }
    }

    void parseTime_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("clock text") << "en_GB"
                                    << "01:06:33" << encodeTime(1, 6, 33);
        // Parts left out at the end count as zero, so a bare "7" is 07:00:00.
        QTest::newRow("hours only") << "en_GB"
                                    << "7" << encodeTime(7, 0, 0);
        QTest::newRow("hours and minutes") << "en_GB"
                                           << "7:45" << encodeTime(7, 45, 0);
        QTest::newRow("designator after") << "en_US"
                                          << "2:03:27 PM" << encodeTime(14, 3, 27);
        // The designator may stand on either side of the time and in any case, although the en_US
        // form writes it after the time in capitals.
        QTest::newRow("designator before, any case") << "en_US"
                                                     << "pm 2:03" << encodeTime(14, 3, 0);
        // On a 12-hour clock 12 stands for hour 0, so 12 AM is 0.0 and 12 PM is 0.5. Adding 12 to
        // every PM hour would turn noon into 24.
        QTest::newRow("12 AM is midnight") << "en_US"
                                           << "12:00:00 AM" << 0.0;
        QTest::newRow("12 PM is noon") << "en_US"
                                       << "12:00:00 PM" << 0.5;
        // The designator is the locale's own word for PM, so 3 becomes 15.
        QTest::newRow("locale designator") << "ko_KR"
                                           << "오후 3:00:00" << encodeTime(15, 0, 0);
        QTest::newRow("blanks around") << "en_GB"
                                       << "  23:59:59  " << encodeTime(23, 59, 59);
    }
    void parseTime() {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(double, value);
        useLocale(locale.toLatin1().constData());
        QCOMPARE(platform::parseTime(text), value);
        QCOMPARE(platform::tryParseTime(text), std::optional<double>(value));
    }

    void parseTimeRejects_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("hours above 23") << "24:00:00";
        QTest::newRow("minutes above 59") << "01:60:00";
        QTest::newRow("seconds above 59") << "01:00:60";
        // With a designator the hour must lie between 1 and 12. Without one, 0 to 23 is allowed,
        // so the same 13 is accepted or refused depending on what follows it.
        QTest::newRow("13 with a designator") << "13:00 PM";
        QTest::newRow("0 with a designator") << "0:00 AM";
        // A separator promises another field: "01" alone would be read, but "01:" is incomplete.
        QTest::newRow("missing minutes") << "01:";
        QTest::newRow("left over") << "01:02:03x";
        QTest::newRow("a short field from a bad line") << "2/98 14:";
    }
    void parseTimeRejects() {
        QFETCH(QString, text);
        useLocale("en_US");
        QVERIFY(!platform::tryParseTime(text));
        QVERIFY_THROWS_EXCEPTION(ConvertError, platform::parseTime(text));
    }

    // The locales differ in field order, time separator, hour clock and place of the designator,
    // so a form that can be written but not parsed shows up in at least one row.
    void everythingWrittenReadsBack_data() {
        QTest::addColumn<QString>("locale");
        for (const char* name : {"en_US", "en_GB", "de_DE", "C", "fi_FI", "zh_CN", "ko_KR"})
            QTest::newRow(name) << name;
    }
    void everythingWrittenReadsBack() {
        QFETCH(QString, locale);
        useLocale(locale.toLatin1().constData());
        // The time is not midnight, since the text would then have no time part. The year lies in
        // the century of CurrentYear, so two-digit forms such as "26" lead back to 2026.
        const TDateTime value = at(2026, 7, 4, 16, 5, 9);
        const QString text = platform::dateTimeText(value);
        // The + 1 keeps the blank with the date, so parseDate must put up with it and the rest
        // starts right at the time. Only the first blank may be used: Korean and US times contain
        // another one beside the designator.
        const QString day = text.left(text.indexOf(QLatin1Char(' ')) + 1);
        QCOMPARE(platform::parseDate(day, CurrentYear), encodeDate(2026, 7, 4));
        QCOMPARE(platform::parseTime(text.mid(day.size())), encodeTime(16, 5, 9));
        // clockText is a separate form from the locale's long time, always 24 hours with two-digit
        // fields, and parseTime must read it under locales that write a designator as well.
        QCOMPARE(platform::parseTime(platform::clockText(encodeTime(16, 5, 9))), encodeTime(16, 5, 9));
    }
};

// Needs no display either: only Qt Core's locale and time classes are at work here.
QTEST_GUILESS_MAIN(TestDateTime)
#include "tst_DateTime.moc"
