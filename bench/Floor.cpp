// SPDX-License-Identifier: GPL-3.0-or-later
// The floor to measure the running program against: the least a Qt tool window with a tray icon can
// do every 260 ms. "still": set the time label and the tooltip. "turning": also give the tray a new
// one of eight 32x32 pictures and set the caption and tooltip with a running total, as a window
// does while it times a connection. Usage: bench_Floor still|turning SECONDS; prints its CPU and peak
// memory on stderr at the end.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSystemTrayIcon>
#include <QTime>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool turning = argc > 1 && std::strcmp(argv[1], "turning") == 0;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;

    QWidget window(nullptr, Qt::Tool);
    window.setWindowTitle(QStringLiteral("Konnarit"));
    window.resize(220, 17);
    window.move(510, 20);
    QLabel status(&window), clock(&window);
    status.setGeometry(8, 2, 160, 13);
    status.setText(turning ? QStringLiteral("Logging: pppd") : QStringLiteral("Monitoring RAS"));
    clock.setGeometry(170, 2, 47, 13);

    QImage frames[8];
    for (int i = 0; i < 8; ++i) {
        frames[i] = QImage(32, 32, QImage::Format_ARGB32_Premultiplied);
        frames[i].fill(Qt::transparent);
        QPainter painter(&frames[i]);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor::fromHsv(i * 45, 200, 200));
        painter.drawEllipse(2, 2, 28, 28);
    }
    QSystemTrayIcon tray(QIcon(QPixmap::fromImage(frames[0])));
    tray.show();

    const QTime start = QTime::currentTime();
    int frame = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!turning) {
            clock.setText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
            tray.setToolTip(QStringLiteral("Konnarit"));
            return;
        }
        const QString elapsed =
            QTime(0, 0).addSecs(start.secsTo(QTime::currentTime())).toString(QStringLiteral("hh:mm:ss"));
        clock.setText(elapsed);
        frame = (frame + 1) % 8;
        tray.setIcon(QIcon(QPixmap::fromImage(frames[frame])));
        window.setWindowTitle(QStringLiteral("Konnarit     Total = ") + elapsed + QStringLiteral("  ppp0"));
        tray.setToolTip(QStringLiteral("Konnarit  Total = ") + elapsed);
    });
    tick.start(260);
    window.show();
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    const int rc = app.exec();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long cpuMs = usage.ru_utime.tv_sec * 1000 + usage.ru_utime.tv_usec / 1000 + usage.ru_stime.tv_sec * 1000 +
                       usage.ru_stime.tv_usec / 1000;
    std::fprintf(stderr, "cpu_ms %ld maxrss_kb %ld\n", cpuMs, usage.ru_maxrss);
    return rc;
}
