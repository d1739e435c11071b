// SPDX-License-Identifier: GPL-3.0-or-later
// What the other windows cost when they are first shown, now that they are built then: the
// history window (with an empty history; bench_History measures it with long ones), the settings
// dialog and the about box, each from its building to its first showing once the main window is
// shown, against the floor (a bare dialog with a label and a button, built and shown from a bare
// tool window) and against its own later showing.
// Each first showing is a process's first, so nothing of it is in a cache the run made before:
// the bench runs itself once per window and repetition, interleaved with the floor. Prints
// figures, checks nothing.
#include "forms/AboutMon.h"
#include "forms/MainMon.h"
#include "forms/PrintMon.h"
#include "forms/SettingsForm.h"
#include "platform/line/Ras.h"
#include "platform/line/Tapi.h"
#include "support/RecordingMessageBoxes.h"
#include "support/ScriptedLineProvider.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int Runs = 15;

// Shows the window and lets the event loop lay it out and paint it.
void showNow(QWidget& window) {
    window.show();
    QApplication::processEvents();
    QApplication::processEvents();
}

// One child: builds and first shows `kind`, then hides it and shows it again; prints both in ms.
int child(const char* kind) {
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    QDir::setCurrent(home.path());
    int argc = 1;
    char name[] = "bench_Windows";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    QElapsedTimer timer;
    double first = 0;
    double later = 0;
    const auto measure = [&](auto&& open) {
        timer.start();
        QWidget& window = open();
        showNow(window);
        first = double(timer.nsecsElapsed()) / 1e6;
        window.hide();
        QApplication::processEvents();
        timer.restart();
        showNow(window);
        later = double(timer.nsecsElapsed()) / 1e6;
        window.hide();
    };

    if (std::strcmp(kind, "floor") == 0) {
        // The least a dialog costs: a window with a label and a button, opened from a tool window
        // already shown, as the program's are from its main window.
        QWidget main(nullptr, Qt::Tool);
        QLabel status(QStringLiteral("Monitoring RAS"), &main);
        main.resize(220, 17);
        showNow(main);
        std::unique_ptr<QDialog> dialog;
        measure([&]() -> QWidget& {
            dialog = std::make_unique<QDialog>();
            auto* label = new QLabel(QStringLiteral("Konnarit"), dialog.get());
            label->setGeometry(8, 8, 200, 16);
            auto* button = new QPushButton(QStringLiteral("OK"), dialog.get());
            button->setGeometry(8, 32, 75, 25);
            dialog->resize(220, 70);
            return *dialog;
        });
    } else {
        MonitorServices scripted = MonitorServices::system();
        scripted.boxes = std::make_shared<RecordingMessageBoxes>();
        scripted.telephony = platform::tapi::scriptedLine().telephony;
        scripted.ras = std::make_shared<platform::ras::Ras>(scripted.telephony);
        TForm1 form{scripted};
        showNow(form);
        if (std::strcmp(kind, "history") == 0)
            measure([&]() -> QWidget& {
                TForm2& history = form.historyWindow();
                history.LoadListView();
                return history;
            });
        else if (std::strcmp(kind, "settings") == 0)
            measure([&]() -> QWidget& { return form.settingsWindow(); });
        else
            measure([&]() -> QWidget& { return form.aboutWindow(); });
    }
    std::printf("%.3f %.3f\n", first, later);
    return 0;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
        return child(argv[2]);

    const QString self = QString::fromLocal8Bit(argv[0]);
    const QStringList kinds{QStringLiteral("floor"), QStringLiteral("history"), QStringLiteral("settings"),
                            QStringLiteral("about")};
    std::vector<std::vector<double>> first(std::size_t(kinds.size())), later(std::size_t(kinds.size()));
    for (int run = 0; run < Runs; ++run) {
        for (qsizetype k = 0; k < kinds.size(); ++k) {
            QProcess process;
            process.start(self, {QStringLiteral("--child"), kinds[k]});
            if (!process.waitForFinished(60000) || process.exitCode() != 0) {
                std::fprintf(stderr, "bench_Windows: the %s run failed\n", qPrintable(kinds[k]));
                return 1;
            }
            const QList<QByteArray> figures = process.readAllStandardOutput().trimmed().split(' ');
            first[std::size_t(k)].push_back(figures.value(0).toDouble());
            later[std::size_t(k)].push_back(figures.value(1).toDouble());
        }
    }
    std::printf("The other windows' first showing (built then) over %d processes each, medians, offscreen:\n", Runs);
    std::printf("%-34s %10s %10s %9s %9s\n", "window", "first ms", "later ms", "/ floor", "/ later");
    const double floor = median(first[0]);
    for (qsizetype k = 0; k < kinds.size(); ++k) {
        const double f = median(first[std::size_t(k)]);
        const double l = median(later[std::size_t(k)]);
        std::printf("%-34s %10.2f %10.2f %8.2fx %8.2fx  (reported)\n",
                    qPrintable(k == 0 ? QStringLiteral("floor: a bare dialog") : kinds[k] + QStringLiteral(" window")),
                    f, l, floor > 0 ? f / floor : 0, l > 0 ? f / l : 0);
    }
    return 0;
}
