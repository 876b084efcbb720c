/*
 * Paints the 16x16 pictures with QPainter on a transparent pixmap. PicturePixmap chooses a drawing
 * by index: network, closed or open folder, tools, hand, or a computer. For the computer,
 * ScreenColour supplies the screen colour, and PicturePixmap adds a second half colour and dots.
 * Picture range-checks the index before wrapping the pixmap in an icon.
 */
#include "console/ui/pictures.h"

#include <QPainter>
#include <QPolygon>

namespace wdl::console {

namespace {

void Computer(QPainter& p, const QColor& screen, const QColor& second, bool dots) {
    p.setPen(QColor(64, 64, 64));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(1, 1, 13, 10); // casing
    p.fillRect(3, 3, 10, 7, screen);
    // An invalid second colour means a single-colour screen; a valid one repaints the right half
    // of the screen.
    if (second.isValid()) p.fillRect(8, 3, 5, 7, second);
    if (dots) {
        for (int x : {4, 7, 10})
            p.fillRect(x, 8, 2, 1, Qt::black);
    }
    p.drawRect(5, 12, 5, 1);
    p.drawRect(2, 14, 11, 1);
}

void Network(QPainter& p) {
    p.setPen(QColor(32, 32, 32));
    const QPoint boxes[3] = {{1, 1}, {9, 1}, {5, 9}};
    for (const QPoint& b : boxes) {
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(b.x(), b.y(), 6, 5);
        p.fillRect(b.x() + 1, b.y() + 1, 5, 3, QColor(0, 90, 200));
    }
    p.drawLine(4, 7, 8, 9);
    p.drawLine(12, 7, 8, 9);
}

void Folder(QPainter& p, bool open) {
    p.setPen(QColor(120, 90, 0));
    p.setBrush(QColor(240, 200, 80));
    p.drawRect(1, 4, 13, 9);
    p.drawRect(1, 2, 5, 2);
    if (open) {
        p.setBrush(QColor(255, 230, 140));
        p.drawPolygon(QPolygon({QPoint(3, 7), QPoint(15, 7), QPoint(13, 13), QPoint(1, 13)}));
    }
}

void Tools(QPainter& p) {
    p.setPen(QPen(QColor(90, 90, 90), 2));
    p.drawLine(3, 13, 11, 5); // wrench handle
    p.drawEllipse(10, 1, 4, 4);
    p.setPen(QPen(QColor(140, 80, 20), 2));
    p.drawLine(3, 3, 12, 12); // hammer handle
    p.fillRect(1, 1, 5, 3, QColor(60, 60, 60));
}

void Hand(QPainter& p) {
    p.setPen(QColor(120, 70, 30));
    p.setBrush(QColor(250, 200, 160));
    p.drawRoundedRect(3, 6, 10, 9, 2, 2);
    for (int x : {3, 6, 9, 12})
        p.drawRect(x, 1, 2, 6);
}

} // namespace

QColor ScreenColour(int index) {
    // Indices 4 to 12 map to screen colours. Any other index yields an invalid QColor.
    switch (index) {
    case 4:
        return QColor(0, 0, 200);
    case 5:
    case 6:
        return QColor(0, 200, 0);
    case 7:
    case 8:
        return QColor(255, 220, 0);
    case 9:
    case 10:
        return QColor(230, 0, 0);
    case 11:
    case 12:
        return QColor(230, 0, 0);
    default:
        return {};
    }
}

QPixmap PicturePixmap(int index) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    switch (index) {
    case 0:
    case 1:
        Network(p);
        break;
    case 2:
    case 3:
        Folder(p, index == 3);
        break;
    case 13:
        Tools(p);
        break;
    case 14:
        Hand(p);
        break;
    default:
        // For example, index 11 gives a red screen with a green right half and no dots (odd
        // index), index 8 a yellow screen with dots, and index 5 a plain green screen. Indices
        // outside 0 to 14 leave the pixmap fully transparent.
        if (index >= 4 && index <= 12)
            Computer(p, ScreenColour(index), index >= 11 ? QColor(0, 200, 0) : QColor(),
                     index >= 6 && index % 2 == 0);
    }
    return pm;
}

QIcon Picture(int index) {
    // An out-of-range index yields a null QIcon rather than an empty pixmap.
    if (index < 0 || index >= kPictureCount) return {};
    return QIcon(PicturePixmap(index));
}

} // namespace wdl::console
