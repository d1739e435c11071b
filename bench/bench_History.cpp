// SPDX-License-Identifier: GPL-3.0-or-later
// What years of connections cost: the tree's rebuild without widgets, the full rebuild with the
// tree filled, choosing a day, `konnarit report` as a process, and the running program's start
// and memory. Each is measured side
// by side with its floor in the same run (wc -l, a user's mawk script, the program with no
// history), over interleaved repetitions; the medians and the ratios are printed.
#include "forms/MainMon.h"
#include "forms/PrintMon.h"
#include "logic/connection/ConnectionAccounting.h"
#include "logic/history/HistoryFile.h"
#include "logic/history/HistoryTree.h"
#include "logic/usage/TreeVolumes.h"
#include "logic/usage/UsageFile.h"
#include "platform/DateTime.h"
#include "platform/line/Ras.h"
#include "platform/storage/Profile.h"
#include "support/RecordingMessageBoxes.h"
#include "support/ScriptedLineProvider.h"
#include "support/TunLink.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <future>
#include <optional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int Runs = 7;
// A start costs well under a millisecond: many more of them, for a steady median.
constexpr int StartRuns = 31;

struct Child {
    double seconds = 0; // wall time from the spawn to the exit
    double cpu = 0;     // user and system time of the child
    long peakKiB = 0;   // of a program ended by the bench
    long heldKiB = 0;   // its resident memory when it was ended
};

// Runs a program with its output thrown away, in `dir`, optionally ended by SIGTERM after
// `lifetimeMs` (the running program does not end by itself).
Child run(const QStringList& command, const QString& dir, const std::vector<QByteArray>& extraEnv = {},
          int lifetimeMs = -1) {
    std::vector<QByteArray> args;
    for (const QString& a : command)
        args.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envStore(extraEnv);
    for (char** e = environ; *e; ++e)
        envStore.emplace_back(*e);
    std::vector<char*> envp;
    for (QByteArray& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const QString oldDir = QDir::currentPath();
    QDir::setCurrent(dir);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        std::fprintf(stderr, "cannot run %s\n", argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    QDir::setCurrent(oldDir);
    long peakKiB = 0;
    long heldKiB = 0;
    if (lifetimeMs >= 0) {
        QThread::msleep(ulong(lifetimeMs));
        // The peak of the program itself: the child's maximum in the wait status starts from
        // this process's, which it shared until its exec.
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("VmHWM:"))
                    peakKiB = line.mid(6).trimmed().split(' ').value(0).toLong();
                if (line.startsWith("VmRSS:"))
                    heldKiB = line.mid(6).trimmed().split(' ').value(0).toLong();
            }
        }
        ::kill(pid, SIGTERM);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    Child child;
    child.seconds = double(timer.nsecsElapsed()) / 1e9;
    child.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    child.peakKiB = peakKiB;
    child.heldKiB = heldKiB;
    return child;
}

// The peak resident memory of a command that ends by itself, in bytes, through bench_PeakRss (a
// process spawned from this one would carry this one's peak).
double peakOf(const QStringList& command, const QString& dir, const std::vector<QByteArray>& extraEnv = {}) {
    const QString figure = dir + QStringLiteral("/.peak");
    run(QStringList{QStringLiteral(KONNARIT_BINARY_DIR "/bin/bench_PeakRss"), figure} + command, dir, extraEnv);
    QFile file(figure);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toDouble() * 1024 : 0;
}

// This process's resident memory now, in bytes.
double residentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024;
    }
    return 0;
}

double timed(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

double cpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The running total in memory: only the history's part of a connection's end is measured.
class HeldTotal : public connection::TotalStore {
public:
    std::int32_t load() override { return m_total; }
    void save(std::int32_t total) override { m_total = total; }

private:
    std::int32_t m_total = 0;
};

struct EndCost {
    double wall = 0;
    double cpu = 0;
};

// One connection's end on the history in `dir`, as the program makes it: the file was read at the
// start, the line is added and saved (the journal's writes go to the settings folder as ever).
EndCost connectionEnd(const QString& dir, connection::ConnectionAccounting& accounting) {
    QDir::setCurrent(dir);
    accounting.start(QStringLiteral("ppp0"));
    EndCost cost;
    const double cpu = cpuSeconds();
    cost.wall = timed([&] { accounting.end(); });
    cost.cpu = cpuSeconds() - cpu;
    return cost;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A usage line for every line of the history in `dir`, as the program writes them, in a copy of
// the folder: the same history with "Monitor.usage" beside it.
void makeUsage(const QString& from, const QString& dir) {
    QDir().mkpath(dir);
    QFile::remove(dir + QStringLiteral("/Monitor.log"));
    QFile::copy(from + QStringLiteral("/Monitor.log"), dir + QStringLiteral("/Monitor.log"));
    QFile log(dir + QStringLiteral("/Monitor.log"));
    if (!log.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read the history\n");
        std::exit(1);
    }
    const history::HistoryLineList lines = history::HistoryLineList::fromFileBytes(log.readAll());
    usage::UsageList usage;
    std::uint64_t seed = 7;
    for (const QString& line : lines) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        usage.append(line, {seed >> 34, (seed >> 20) & 0xfffffff});
    }
    QFile file(dir + QStringLiteral("/Monitor.usage"));
    if (!file.open(QIODevice::WriteOnly) || file.write(usage.toFileBytes(lines)) < 0) {
        std::fprintf(stderr, "cannot write the usage file\n");
        std::exit(1);
    }
}

void makeLog(const QString& dir, int lines) {
    QDir().mkpath(dir);
    const QString command = QStringLiteral("python3 '%1' %2 > '%3/Monitor.log'")
                                .arg(QStringLiteral(KONNARIT_SOURCE_DIR "/bench/genlog.py"))
                                .arg(lines)
                                .arg(dir);
    if (std::system(command.toLocal8Bit().constData()) != 0) {
        std::fprintf(stderr, "genlog.py failed\n");
        std::exit(1);
    }
}

// Whether a figure met its goal (at most `goal`).
const char* verdict(double ratio, double goal) {
    return ratio <= goal ? "met" : "MISSED";
}

// The reports against mawk and a plain C day sum over a mapped file, on 1,000,000 and 4,000,000
// lines, side by side in one run; and the peak memory of one row a connection beside one row a
// month.
int reportFigures(const QString& root, const QString& program, const QString& awk, const QString& bigLog,
                  const QString& hugeLog) {
    // The report runs as a user runs it, in the forms the history was written in.
    const std::vector<QByteArray> reportEnv = {"LC_ALL=en_GB.UTF-8"};
    const double mb = 1e6;
    const QString daySum = QStringLiteral(KONNARIT_BINARY_DIR "/bin/bench_DaySum");
    const QString periodHome = root + QStringLiteral("/period");
    QDir().mkpath(periodHome + QStringLiteral("/konnarit"));
    {
        QFile ini(periodHome + QStringLiteral("/konnarit/Monitor.ini"));
        if (!ini.open(QIODevice::WriteOnly) || ini.write("[Allowance]\r\nTime=100:00:00\r\n") < 0)
            return 1;
    }
    const std::vector<QByteArray> periodEnv = {"LC_ALL=en_GB.UTF-8", "XDG_CONFIG_HOME=" + periodHome.toLocal8Bit()};
    const auto reportOf = [&](const QString& log, const QStringList& kind, const QString& format) {
        return QStringList{program, QStringLiteral("report")} + kind +
               QStringList{QStringLiteral("--format"), format, QStringLiteral("--file"), log};
    };
    for (const auto& [lines, log] :
         {std::pair{QStringLiteral("1,000,000"), bigLog}, std::pair{QStringLiteral("4,000,000"), hugeLog}}) {
        std::vector<double> awkTimes, cTimes, daysTimes, monthsTimes, periodTimes;
        for (int i = 0; i < Runs; ++i) {
            awkTimes.push_back(run({QStringLiteral("mawk"), QStringLiteral("-f"), awk, log}, root).seconds);
            cTimes.push_back(run({daySum, log}, root).seconds);
            daysTimes.push_back(
                run(reportOf(log, {QStringLiteral("--days")}, QStringLiteral("json")), root, reportEnv).seconds);
            monthsTimes.push_back(
                run(reportOf(log, {QStringLiteral("--months")}, QStringLiteral("json")), root, reportEnv).seconds);
            periodTimes.push_back(
                run(reportOf(log, {QStringLiteral("--period")}, QStringLiteral("json")), root, periodEnv).seconds);
        }
        std::printf("\nkonnarit report on %s lines, as a process, medians of %d:\n", qPrintable(lines), Runs);
        std::printf("  mawk -f totals.awk             %8.1f ms\n", median(awkTimes) * 1e3);
        std::printf("  the C day sum (bench_DaySum)   %8.1f ms\n", median(cTimes) * 1e3);
        for (const auto& [name, times] :
             {std::pair{"--days --format json  ", &daysTimes}, std::pair{"--months --format json", &monthsTimes},
              std::pair{"--period --format json", &periodTimes}})
            std::printf("  %s         %8.1f ms = %.3f of mawk (goal <= 0.15: %s), %.2fx the C day sum (goal <= 1.3: "
                        "%s)\n",
                        name, median(*times) * 1e3, median(*times) / median(awkTimes),
                        verdict(median(*times) / median(awkTimes), 0.15), median(*times) / median(cTimes),
                        verdict(median(*times) / median(cTimes), 1.3));
        std::vector<double> months, csv, json, text;
        for (int i = 0; i < 3; ++i) {
            months.push_back(
                peakOf(reportOf(log, {QStringLiteral("--months")}, QStringLiteral("json")), root, reportEnv));
            csv.push_back(
                peakOf(reportOf(log, {QStringLiteral("--connections")}, QStringLiteral("csv")), root, reportEnv));
            json.push_back(
                peakOf(reportOf(log, {QStringLiteral("--connections")}, QStringLiteral("json")), root, reportEnv));
            text.push_back(
                peakOf(reportOf(log, {QStringLiteral("--connections")}, QStringLiteral("text")), root, reportEnv));
        }
        std::printf("  peak memory: --months %.1f MB; --connections csv %.1f MB (%+.1f), json %.1f MB (%+.1f), "
                    "text %.1f MB (%+.1f) (goal: within a few MB of the months')\n",
                    median(months) / mb, median(csv) / mb, (median(csv) - median(months)) / mb, median(json) / mb,
                    (median(json) - median(months)) / mb, median(text) / mb, (median(text) - median(months)) / mb);
        // Seen as they come, in a log too.
        std::fflush(stdout);
    }
    return 0;
}

// The history window with a priced plan beside the same without one and mawk over the same file:
// its opening (the window built and filled, then rebuilt again while it is open, which reuses the prices) and a click
// on a day, on 100,000 and 1,000,000 lines; a plan by the minute with a time band and an included time, and one by the
// megabyte over a usage file.
int costFigures(const QString& root, const QString& awk, const MonitorServices& services,
                const platform::FormatSettings& settings, const QString& smallDir, const QString& bigDir,
                const QString& bigUsageDir) {
    const QString ini = platform::profilePath(QStringLiteral("Monitor.ini"));
    QDir().mkpath(QFileInfo(ini).absolutePath());
    const auto writeIni = [&](const QByteArray& text) {
        QFile::remove(ini);
        if (text.isEmpty())
            return;
        QFile file(ini);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(ini));
            std::exit(1);
        }
    };
    const QByteArray perMinute = "[Allowance]\r\nTime=10:00:00\r\nCurrency=EUR\r\n"
                                 "PerMinute=0.09 Mon-Fri 08:00-18:00, 0.04\r\nUnit=60\r\nOverMinute=0.12\r\n"
                                 "PerConnection=0.10\r\n";
    const QByteArray perMB = "[Allowance]\r\nData=2G\r\nCurrency=EUR\r\nPerMB=0.02\r\nOverMB=0.05\r\n";
    struct Case {
        const char* name;
        QString dir;
        QByteArray ini;
    };
    const Case cases[] = {
        {"100,000 lines, no plan        ", smallDir, {}},    {"100,000 lines, per minute     ", smallDir, perMinute},
        {"1,000,000 lines, no plan      ", bigDir, {}},      {"1,000,000 lines, per minute   ", bigDir, perMinute},
        {"1,000,000 + usage, no plan    ", bigUsageDir, {}}, {"1,000,000 + usage, per MB     ", bigUsageDir, perMB},
    };
    constexpr int CaseCount = int(std::size(cases));
    std::vector<double> first[CaseCount], later[CaseCount], click[CaseCount], mawkSmall, mawkBig;
    QString days[CaseCount];
    for (int i = 0; i < Runs; ++i) {
        mawkSmall.push_back(
            run({QStringLiteral("mawk"), QStringLiteral("-f"), awk, smallDir + "/Monitor.log"}, root).seconds);
        mawkBig.push_back(
            run({QStringLiteral("mawk"), QStringLiteral("-f"), awk, bigDir + "/Monitor.log"}, root).seconds);
        for (int c = 0; c < CaseCount; ++c) {
            writeIni(cases[c].ini);
            QDir::setCurrent(cases[c].dir);
            if (days[c].isEmpty()) {
                const history::HistoryTree tree =
                    history::buildHistoryTree(history::readHistoryFile(), settings, 2026, history::historyFilePath());
                const history::HistoryMonthNode& month = tree.months.at(tree.months.size() / 2);
                days[c] = month.days.at(month.days.size() / 2).text;
            }
            TForm1 fresh{services};
            first[c].push_back(timed([&] { fresh.LoadListView(); }));
            later[c].push_back(timed([&] { fresh.LoadListView(); }));
            TForm2& window = fresh.historyWindow();
            click[c].push_back(timed([&] {
                window.ListView1->clear();
                fresh.LoadListVue(days[c]);
            }));
            if (window.ListView1->topLevelItemCount() == 0)
                return 1;
        }
        writeIni({});
        QDir::setCurrent(root);
    }
    std::printf("\nthe history window with and without a priced plan, medians of %d:\n", Runs);
    std::printf("  mawk -f totals.awk, 100,000 lines   %8.1f ms\n", median(mawkSmall) * 1e3);
    std::printf("  mawk -f totals.awk, 1,000,000 lines %8.1f ms\n", median(mawkBig) * 1e3);
    for (int c = 0; c < CaseCount; ++c) {
        const double awkTime = median(c < 2 ? mawkSmall : mawkBig);
        const double plain = median(first[c - c % 2]);
        const double plainClick = median(click[c - c % 2]);
        std::printf(
            "  %s first opening %8.1f ms = %.2fx mawk (goal <= 1: %s), %.2fx without a plan; again while open %8.1f ms "
            "= %.2fx mawk; a click on a day %7.1f ms = %.2fx without a plan\n",
            cases[c].name, median(first[c]) * 1e3, median(first[c]) / awkTime, verdict(median(first[c]) / awkTime, 1),
            median(first[c]) / plain, median(later[c]) * 1e3, median(later[c]) / awkTime, median(click[c]) * 1e3,
            median(click[c]) / plainClick);
    }
    std::fflush(stdout);
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    const QString root = home.path();
    qputenv("HOME", root.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/.config")).toLocal8Bit());
    const QString big = root + QStringLiteral("/big");
    const QString small = root + QStringLiteral("/small");
    const QString none = root + QStringLiteral("/none");
    QDir().mkpath(none);
    QDir::setCurrent(none);
    QApplication app(argc, argv);
    // The windows' boxes are answered without a screen, and only the bench starts and ends
    // connections, on a scripted line.
    MonitorServices services = MonitorServices::system();
    services.boxes = std::make_shared<RecordingMessageBoxes>();
    services.telephony = platform::tapi::scriptedLine().telephony;
    services.ras = std::make_shared<platform::ras::Ras>(services.telephony);
    platform::FormatSettings settings = platform::FormatSettings::fromLocale(QLocale(QStringLiteral("en_GB")));
    settings.dateSeparator = QLatin1Char('/');
    platform::setFormatSettings(settings);

    // As root, the running program's runs log a connection: a tun "ppp0" held up in a private
    // network namespace is connected at their start, so what they hold is what logging holds.
    QString why;
    std::optional<TunLink> ppp0;
    if (TunLink::enterPrivateLinkNamespace(&why)) {
        ppp0.emplace("ppp0");
        if (!ppp0->create(&why) || !ppp0->setUp(&why))
            ppp0.reset();
    }
    if (!ppp0)
        std::printf("the running program's runs do not log: %s\n", qPrintable(why));

    const QString awk = QStringLiteral(KONNARIT_SOURCE_DIR "/bench/totals.awk");
    const QString program = QStringLiteral(KONNARIT_BINARY_DIR "/bin/konnarit");
    const QString huge = root + QStringLiteral("/huge");
    const QString hugeLog = huge + QStringLiteral("/Monitor.log");
    const QString bigLog = big + QStringLiteral("/Monitor.log");
    // --costs: the history window with priced plans alone, for a quick look.
    if (QCoreApplication::arguments().contains(QStringLiteral("--costs"))) {
        std::printf("writing the histories (genlog.py 1000000 and 100000)...\n");
        makeLog(big, 1000000);
        makeLog(small, 100000);
        const QString usageDir = root + QStringLiteral("/bigusage");
        makeUsage(big, usageDir);
        return costFigures(root, awk, services, settings, small, big, usageDir);
    }
    // --reports: the figures of `konnarit report` alone, for a quick look.
    if (QCoreApplication::arguments().contains(QStringLiteral("--reports"))) {
        std::printf("writing the histories (genlog.py 4000000 and 1000000)...\n");
        makeLog(huge, 4000000);
        makeLog(big, 1000000);
        return reportFigures(root, program, awk, bigLog, hugeLog);
    }
    std::printf("writing the histories (genlog.py 4000000, 1000000, 100000 and 1000)...\n");
    makeLog(huge, 4000000);
    makeLog(big, 1000000);
    makeLog(small, 100000);
    const QString thousand = root + QStringLiteral("/thousand");
    makeLog(thousand, 1000);
    const QString bigUsage = root + QStringLiteral("/bigusage");
    makeUsage(big, bigUsage);
    const QString smallLog = small + QStringLiteral("/Monitor.log");
    const std::vector<QByteArray> programEnv = {"QT_QPA_PLATFORM=offscreen"};

    // The lines of the big history once every line is known (after the first rebuild or save).
    QDir::setCurrent(big);
    double heldIndexed = 0;
    {
        const double before = residentBytes();
        const history::HistoryLineList lines = history::readHistoryFile();
        if (lines.size() != 1000000)
            return 1;
        heldIndexed = residentBytes() - before;
    }

    TForm1 form{services};
    TForm2& form2 = form.historyWindow();
    const history::HistoryTree bigTree =
        history::buildHistoryTree(history::readHistoryFile(), settings, 2026, history::historyFilePath());
    const history::HistoryMonthNode& month = bigTree.months.at(bigTree.months.size() / 2);
    const QString dayNode = month.days.at(month.days.size() / 2).text;
    int dayRows = 0;
    int smallNodes = 0;

    // The report runs as a user runs it, in the forms the history was written in.
    const std::vector<QByteArray> reportEnv = {"LC_ALL=en_GB.UTF-8"};
    const QStringList reportCommand{program,
                                    QStringLiteral("report"),
                                    QStringLiteral("--days"),
                                    QStringLiteral("--format"),
                                    QStringLiteral("json"),
                                    QStringLiteral("--file"),
                                    bigLog};

    std::vector<double> wc, mawkBig, reportBig, core, freeing, vue, mawkSmall, full, cpuNone, cpuBig;
    std::vector<double> coreUsage, view, viewUsage, reopen, reopenUsage, vueUsage;
    qsizetype volumeCount = 0;
    std::vector<double> peakNone, peakBig, residentNone, residentBig, cpuHuge, peakHuge, residentHuge;
    // --start: only a connection's start, for a quick look.
    const bool startOnly = QCoreApplication::arguments().contains(QStringLiteral("--start"));
    for (int i = 0; i < (startOnly ? 1 : Runs); ++i) {
        wc.push_back(run({QStringLiteral("wc"), QStringLiteral("-l"), bigLog}, root).seconds);
        mawkBig.push_back(run({QStringLiteral("mawk"), QStringLiteral("-f"), awk, bigLog}, root).seconds);
        reportBig.push_back(run(reportCommand, root, reportEnv).seconds);
        QDir::setCurrent(big);
        {
            // Timed up to the result; what freeing the lines and the result costs is shown apart.
            std::optional<history::HistoryLineList> lines;
            std::optional<history::HistoryTree> tree;
            core.push_back(timed([&] {
                lines = history::readHistoryFile();
                tree = history::buildHistoryTree(*lines, settings, 2026, history::historyFilePath());
            }));
            // The running program's runs below log a connection, which it records as it ends:
            // a month of today may have joined the history.
            if (tree->months.size() < bigTree.months.size() || !tree->error.isEmpty())
                return 1;
            freeing.push_back(timed([&] {
                tree.reset();
                lines.reset();
            }));
        }
        QDir::setCurrent(bigUsage);
        {
            // The same rebuild with every line's volume beside it: read, matched, summed.
            std::optional<history::HistoryLineList> lines;
            std::optional<history::HistoryTree> tree;
            QList<usage::MonthVolumes> sums;
            coreUsage.push_back(timed([&] {
                // As the window does: the usage file is read aside while the history is.
                std::future<usage::UsageList> read =
                    std::async(std::launch::async, [] { return usage::readUsageFile(); });
                lines = history::readHistoryFile();
                tree = history::buildHistoryTree(*lines, settings, 2026, history::historyFilePath());
                const usage::LineVolumes volumes = read.get().match(*lines);
                volumeCount = volumes.count();
                sums = usage::treeVolumes(*tree, volumes);
            }));
            if (tree->months.size() != bigTree.months.size() || sums.size() != tree->months.size() ||
                !sums.front().month)
                return 1;
        }
        QDir::setCurrent(big);
        vue.push_back(timed([&] {
            form2.ListView1->clear();
            form.LoadListVue(dayNode);
        }));
        QDir::setCurrent(bigUsage);
        // Monitor.usage as the program holds it after the window's rebuild; the day's history
        // lines are read afresh, as the design does.
        form.LoadListVue(dayNode);
        vueUsage.push_back(timed([&] {
            form2.ListView1->clear();
            form.LoadListVue(dayNode);
        }));
        dayRows = form2.ListView1->topLevelItemCount();
        // The window's rebuild after the files changed (another folder: both are read afresh),
        // with the tree filled and, beside the history, every line's volume as tooltips.
        QDir::setCurrent(big);
        view.push_back(timed([&] { form.LoadListView(); }));
        QDir::setCurrent(bigUsage);
        viewUsage.push_back(timed([&] { form.LoadListView(); }));
        // Opened again with nothing changed since: both files as the program last read them.
        QDir::setCurrent(big);
        form.LoadListView();
        reopen.push_back(timed([&] { form.LoadListView(); }));
        QDir::setCurrent(bigUsage);
        form.LoadListView();
        reopenUsage.push_back(timed([&] { form.LoadListView(); }));

        mawkSmall.push_back(run({QStringLiteral("mawk"), QStringLiteral("-f"), awk, smallLog}, root).seconds);
        QDir::setCurrent(small);
        // The rebuilds above read other folders: this one is timed as the window's next opening.
        form.LoadListView();
        full.push_back(timed([&] { form.LoadListView(); }));
        smallNodes = form2.TreeView1->topLevelItem(0)->childCount();
        QDir::setCurrent(none);

        const Child withNone = run({program}, none, programEnv, 1500);
        const Child withBig = run({program}, big, programEnv, 1500);
        const Child withHuge = run({program}, huge, programEnv, 1500);
        cpuHuge.push_back(withHuge.cpu);
        peakHuge.push_back(double(withHuge.peakKiB) * 1024);
        residentHuge.push_back(double(withHuge.heldKiB) * 1024);
        cpuNone.push_back(withNone.cpu);
        cpuBig.push_back(withBig.cpu);
        peakNone.push_back(double(withNone.peakKiB) * 1024);
        peakBig.push_back(double(withBig.peakKiB) * 1024);
        residentNone.push_back(double(withNone.heldKiB) * 1024);
        residentBig.push_back(double(withBig.heldKiB) * 1024);
    }

    // A connection's end on 1,000 and on 1,000,000 lines, interleaved; each store read its file
    // once, as the program does at its start.
    std::vector<double> endWallSmall, endCpuSmall, endWallBig, endCpuBig;
    {
        HeldTotal heldTotal;
        history::HistoryStore smallStore, bigStore;
        QDir::setCurrent(thousand);
        smallStore.load();
        QDir::setCurrent(big);
        bigStore.load();
        connection::ConnectionJournal journal;
        const std::shared_ptr<const platform::Clocks> clocks = platform::systemClocks();
        connection::ConnectionAccounting smallEnd(smallStore, heldTotal, *clocks), bigEnd(bigStore, heldTotal, *clocks);
        smallEnd.setJournal(&journal);
        bigEnd.setJournal(&journal);
        for (int i = 0; i < Runs * 3; ++i) {
            const EndCost a = connectionEnd(thousand, smallEnd);
            const EndCost b = connectionEnd(big, bigEnd);
            endWallSmall.push_back(a.wall);
            endCpuSmall.push_back(a.cpu);
            endWallBig.push_back(b.wall);
            endCpuBig.push_back(b.cpu);
        }
        QDir::setCurrent(none);
    }

    const double mb = 1e6;
    std::printf("\na connection's end (the journal, the line added and synced), %d runs interleaved, medians:\n",
                Runs * 3);
    std::printf("  on 1,000 lines                 %8.2f ms, CPU %6.2f ms\n", median(endWallSmall) * 1e3,
                median(endCpuSmall) * 1e3);
    std::printf("  on 1,000,000 lines             %8.2f ms, CPU %6.2f ms = %.2fx, CPU %.2fx the 1,000 lines' "
                "(goal <= 2)\n",
                median(endWallBig) * 1e3, median(endCpuBig) * 1e3, median(endWallBig) / median(endWallSmall),
                median(endCpuBig) / median(endCpuSmall));
    const double bigSize = double(QFileInfo(bigLog).size());
    std::printf("\n1,000,000 lines (%.1f MB), %d runs interleaved, medians:\n", bigSize / mb, Runs);
    std::printf("  wc -l                          %8.1f ms\n", median(wc) * 1e3);
    std::printf("  mawk -f totals.awk             %8.1f ms\n", median(mawkBig) * 1e3);
    std::printf("  konnarit report --days --format json, as a process\n"
                "                                 %8.1f ms = %.3f of mawk (goal <= 0.2)\n",
                median(reportBig) * 1e3, median(reportBig) / median(mawkBig));
    std::printf("  rebuild's core (read, decode, every node text and total, no widgets)\n"
                "                                 %8.1f ms = %.3f of mawk (goal <= 0.1), %.1fx wc -l (goal <= 10)\n",
                median(core) * 1e3, median(core) / median(mawkBig), median(core) / median(wc));
    std::printf("  then freeing the lines and the result\n"
                "                                 %8.1f ms (with it: %.3f of mawk, %.1fx wc -l)\n",
                median(freeing) * 1e3, (median(core) + median(freeing)) / median(mawkBig),
                (median(core) + median(freeing)) / median(wc));
    std::printf("  the same with a 1,000,000-line Monitor.usage beside it (%lld volumes matched)\n"
                "                                 %8.1f ms = %.2fx the rebuild's core (goal <= 1.5)\n",
                static_cast<long long>(volumeCount), median(coreUsage) * 1e3, median(coreUsage) / median(core));
    std::printf(
        "  LoadListView of a history read afresh, tree filled\n"
        "                                 %8.1f ms; with Monitor.usage beside it %.1f ms = %.2fx (goal <= 1.5)\n",
        median(view) * 1e3, median(viewUsage) * 1e3, median(viewUsage) / median(view));
    std::printf("  LoadListView again, nothing changed since\n"
                "                                 %8.1f ms; with Monitor.usage beside it %.1f ms = %.2fx\n",
                median(reopen) * 1e3, median(reopenUsage) * 1e3, median(reopenUsage) / median(reopen));
    std::printf("  choosing a day (LoadListVue, %d rows)\n"
                "                                 %8.1f ms = %.2f of the rebuild's core (goal <= 1)\n",
                dayRows, median(vue) * 1e3, median(vue) / median(core));
    std::printf("  the same with Monitor.usage beside the history\n"
                "                                 %8.1f ms = %.2f of the rebuild's core (goal <= 1)\n",
                median(vueUsage) * 1e3, median(vueUsage) / median(core));
    std::printf("\n100,000 lines (%.1f MB):\n", double(QFileInfo(smallLog).size()) / mb);
    std::printf("  mawk -f totals.awk             %8.1f ms\n", median(mawkSmall) * 1e3);
    std::printf("  LoadListView, tree filled (%d months)\n"
                "                                 %8.1f ms = %.3f of mawk (goal <= 0.2)\n",
                smallNodes, median(full) * 1e3, median(full) / median(mawkSmall));
    std::printf("\nthe running program, offscreen, ended 1.5 s after its start%s:\n",
                ppp0 ? ", logging a connection" : "");
    std::printf("  no history file                CPU %6.1f ms, peak RSS %6.1f MB\n", median(cpuNone) * 1e3,
                median(peakNone) / mb);
    const double held = median(peakBig) - median(peakNone);
    std::printf("  1,000,000-line history         CPU %6.1f ms = %.2fx (goal <= 3), peak RSS %6.1f MB\n",
                median(cpuBig) * 1e3, median(cpuBig) / median(cpuNone), median(peakBig) / mb);
    std::printf("  the lines hold at the peak     %6.1f MB = %.2fx the file (goal <= 1.5)\n", held / mb,
                held / bigSize);
    const double resident = median(residentBig) - median(residentNone);
    std::printf("  and afterwards%s %6.1f MB = %.2fx the file%s\n", ppp0 ? " while logging" : "               ",
                resident / mb, resident / bigSize, ppp0 ? " (goal <= 1.3)" : "");
    std::printf("  once every line is known       %6.1f MB = %.2fx the file (measured in the bench itself)\n",
                heldIndexed / mb, heldIndexed / bigSize);
    std::printf("  4,000,000-line history (%.1f MB) CPU %6.1f ms = %.2fx (goal <= 1.2), peak RSS %6.1f MB = +%.1f MB "
                "(goal <= 5)\n",
                double(QFileInfo(hugeLog).size()) / mb, median(cpuHuge) * 1e3, median(cpuHuge) / median(cpuNone),
                median(peakHuge) / mb, (median(peakHuge) - median(peakNone)) / mb);
    std::printf("  and afterwards%s %6.1f MB = +%.1f MB%s\n", ppp0 ? " while logging" : "               ",
                median(residentHuge) / mb, (median(residentHuge) - median(residentNone)) / mb,
                ppp0 ? " (goal <= 5)" : "");

    // A connection's start through the program's own MConnect, widgets included (the history
    // window hidden), with the file as the program last saved it, and after a hand edit.
    struct StartCost {
        double unchanged = 0;
        double unchangedCpu = 0;
        double edited = 0;
        double heldWhileLogging = 0;
    };
    // Its processor time too: the journal it writes is synced, and the wait for the disk is not
    // what the start costs the program.
    const auto threadCpu = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    const auto startCost = [&](const QString& dir) {
        QDir::setCurrent(dir);
        const double before = residentBytes();
        StartCost cost;
        std::vector<double> unchanged, unchangedCpu, edited;
        {
            TForm1 connecting{services};
            connecting.historyWindow();
            connecting.MConnect();
            connecting.MDisConnect(); // from here the file is the one the program saved
            for (int i = 0; i < StartRuns; ++i) {
                // The disk as quiet as between a user's connections: nothing of the last round's
                // writes is left for this start's synced journal to wait for.
                ::sync();
                const double cpu0 = threadCpu();
                unchanged.push_back(timed([&] { connecting.MConnect(); }));
                unchangedCpu.push_back(threadCpu() - cpu0);
                if (i == 0)
                    cost.heldWhileLogging = residentBytes() - before;
                connecting.MDisConnect();
                // A hand edit in place: the same bytes, but the file is no longer the one saved.
                const QByteArray bytes = readAll(history::historyFilePath());
                QFile file(history::historyFilePath());
                if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
                    std::exit(1);
                file.close();
                ::sync();
                edited.push_back(timed([&] { connecting.MConnect(); }));
                connecting.MDisConnect();
            }
        }
        cost.unchanged = median(unchanged);
        cost.unchangedCpu = median(unchangedCpu);
        cost.edited = median(edited);
        QDir::setCurrent(none);
        return cost;
    };
    const StartCost startSmall = startCost(thousand);
    const StartCost startBig = startCost(big);
    std::printf("\na connection's start (MConnect, the history window hidden), medians of %d:\n", StartRuns);
    std::printf("  1,000 lines, file as saved     %8.3f ms, CPU %.3f ms\n", startSmall.unchanged * 1e3,
                startSmall.unchangedCpu * 1e3);
    std::printf("  1,000,000 lines, file as saved %8.3f ms = %.2fx the 1,000-line start, CPU %.3f ms = %.2fx\n"
                "                                 (goal <= 2, and < 1 ms)\n",
                startBig.unchanged * 1e3, startBig.unchanged / startSmall.unchanged, startBig.unchangedCpu * 1e3,
                startBig.unchangedCpu / startSmall.unchangedCpu);
    std::printf("  1,000 lines, after a hand edit %8.3f ms\n", startSmall.edited * 1e3);
    std::printf("  1,000,000 lines, after a hand edit\n"
                "                                 %8.1f ms (a full read: %.2f of the rebuild's core)\n",
                startBig.edited * 1e3, startBig.edited / median(core));
    std::printf("  held by the bench's own window after its first start, 1,000,000 lines\n"
                "                                 %6.1f MB = %.2fx the file (the running program's figure is above)\n",
                startBig.heldWhileLogging / mb, startBig.heldWhileLogging / bigSize);

    // The first connection after the program's start: a window made afresh (its start reads the
    // history's first line and nothing else), then one connection's start and end.
    std::vector<double> firstWallSmall, firstCpuSmall, firstWallHuge, firstCpuHuge;
    const auto firstConnection = [&](const QString& dir, std::vector<double>& wall, std::vector<double>& cpu) {
        QDir::setCurrent(dir);
        {
            TForm1 fresh{services};
            ::sync();
            const double cpu0 = threadCpu();
            wall.push_back(timed([&] {
                fresh.MConnect();
                fresh.MDisConnect();
            }));
            cpu.push_back(threadCpu() - cpu0);
        }
        QDir::setCurrent(none);
    };
    for (int i = 0; i < Runs; ++i) {
        firstConnection(thousand, firstWallSmall, firstCpuSmall);
        firstConnection(huge, firstWallHuge, firstCpuHuge);
    }
    std::printf("\nthe first connection after the program's start (MConnect and MDisConnect), medians of %d:\n", Runs);
    std::printf("  1,000 lines                    %8.3f ms, CPU %.3f ms\n", median(firstWallSmall) * 1e3,
                median(firstCpuSmall) * 1e3);
    std::printf("  4,000,000 lines                %8.3f ms = %.2fx, CPU %.3f ms = %.2fx the 1,000 lines' (goal <= 2)\n",
                median(firstWallHuge) * 1e3, median(firstWallHuge) / median(firstWallSmall), median(firstCpuHuge) * 1e3,
                median(firstCpuHuge) / median(firstCpuSmall));

    // The history window's opening on 100,000 lines: the first (the window built, then filled) and
    // every later one, against mawk over the same file.
    std::vector<double> openFirst, openLater, mawkOpen, openBigFirst, openBigLater;
    for (int i = 0; i < Runs; ++i) {
        mawkOpen.push_back(run({QStringLiteral("mawk"), QStringLiteral("-f"), awk, smallLog}, root).seconds);
        const auto opening = [&](const QString& dir, std::vector<double>& first, std::vector<double>& later) {
            QDir::setCurrent(dir);
            TForm1 fresh{services};
            // The window is built on its first opening, as History... builds it.
            first.push_back(timed([&] { fresh.LoadListView(); }));
            later.push_back(timed([&] { fresh.LoadListView(); }));
            QDir::setCurrent(none);
        };
        opening(small, openFirst, openLater);
        opening(big, openBigFirst, openBigLater);
    }
    std::printf("\nthe history window's opening (the window built and filled; then opened again), medians of %d:\n",
                Runs);
    std::printf("  mawk -f totals.awk, 100,000 lines %8.1f ms\n", median(mawkOpen) * 1e3);
    std::printf("  100,000 lines, first opening   %8.1f ms = %.2fx mawk (goal <= 1)\n", median(openFirst) * 1e3,
                median(openFirst) / median(mawkOpen));
    std::printf("  100,000 lines, later openings  %8.1f ms = %.2fx mawk (goal <= 1)\n", median(openLater) * 1e3,
                median(openLater) / median(mawkOpen));
    std::printf("  1,000,000 lines, first opening %8.1f ms, later openings %.1f ms\n", median(openBigFirst) * 1e3,
                median(openBigLater) * 1e3);

    if (const int failed = costFigures(root, awk, services, settings, small, big, bigUsage))
        return failed;
    return reportFigures(root, program, awk, bigLog, hugeLog);
}
