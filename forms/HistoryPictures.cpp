// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/HistoryPictures.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace history {

namespace {

// Paints small pictures in code, so no image files are needed. Each drawing function starts from a
// transparent canvas, paints back to front and converts the result to a pixmap; the greying
// function instead reworks the pixels of a picture it is given. Pixmaps need a running
// QGuiApplication, so call these only once it exists.
QImage blank() {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

const QColor Outline(128, 96, 0);
const QColor Yellow(255, 214, 64);
const QColor DarkYellow(224, 176, 32);

} // namespace

QPixmap closedFolderPicture() {
    QImage image = blank();
    QPainter p(&image);
    p.setPen(Outline);
    // The tab, then the body in front of it.
    p.setBrush(DarkYellow);
    p.drawRect(1, 3, 5, 2);
    p.setBrush(Yellow);
    // The pen adds one pixel to the width and height: 1 + 13 and 4 + 9 put the far edges at column
    // 14 and row 13, still inside the picture.
    p.drawRect(1, 4, 13, 9);
    p.setPen(QColor(255, 240, 176));
    p.drawLine(2, 5, 13, 5);
    p.end();
    return QPixmap::fromImage(image);
}

QPixmap openFolderPicture() {
    QImage image = blank();
    QPainter p(&image);
    p.setPen(Outline);
    p.setBrush(DarkYellow);
    p.drawRect(1, 3, 5, 2);
    p.drawRect(1, 4, 11, 9);
    // The front, opened towards the viewer.
    QPainterPath front;
    front.moveTo(1, 13);
    front.lineTo(4, 7);
    front.lineTo(15, 7);
    front.lineTo(12, 13);
    front.closeSubpath();
    p.setBrush(Yellow);
    p.drawPath(front);
    p.end();
    return QPixmap::fromImage(image);
}

QPixmap printerPicture() {
    QImage image = blank();
    QPainter p(&image);
    p.setPen(Qt::black);
    // The sheet, the body, the tray with the printed sheet coming out.
    p.setBrush(Qt::white);
    p.drawRect(4, 1, 7, 5);
    p.setBrush(QColor(192, 192, 192));
    p.drawRect(1, 6, 13, 5);
    p.setBrush(QColor(128, 128, 128));
    p.drawRect(3, 11, 9, 2);
    p.setBrush(Qt::white);
    p.drawRect(4, 12, 7, 3);
    p.setPen(QColor(0, 160, 0));
    p.drawPoint(12, 8);
    p.end();
    return QPixmap::fromImage(image);
}

QPixmap brushPicture() {
    QImage image = blank();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A handle slanting down to a broad head of bristles.
    p.setPen(QPen(QColor(128, 64, 0), 2));
    p.drawLine(QPointF(13.5, 1.5), QPointF(7.5, 8.5));
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(96, 96, 96));
    // With antialiasing on, half coordinates run along pixel centres, which keeps one-pixel lines
    // sharp.
    p.drawRect(QRectF(4.5, 8.5, 6, 2));
    p.setBrush(QColor(224, 192, 64));
    QPainterPath head;
    head.moveTo(4.5, 10.5);
    head.lineTo(10.5, 10.5);
    head.lineTo(12.5, 15);
    head.lineTo(1.5, 15);
    head.closeSubpath();
    p.drawPath(head);
    p.end();
    return QPixmap::fromImage(image);
}

QPixmap greyedPicture(const QPixmap& picture) {
    // Alpha is not premultiplied in this format, so colour and opacity can be changed
    // independently.
    QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Squeezes brightness into the upper half: black becomes 128, white 128 + 127 = 255.
            // Opacity is halved, 255 to 127, and transparent pixels stay transparent.
            const int grey = 128 + qGray(row[x]) / 2;
            row[x] = qRgba(grey, grey, grey, qAlpha(row[x]) / 2);
        }
    }
    return QPixmap::fromImage(image);
}

} // namespace history
