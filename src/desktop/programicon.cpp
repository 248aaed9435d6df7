#include "programicon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace tv {

namespace {

// Drawn on a 64 x 64 grid, scaled to the size asked for.
void paintIcon(QPainter &p, qreal size)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);

    // the vault: a rounded steel-blue square
    QLinearGradient body(0, 0, 0, 64);
    body.setColorAt(0, QColor(0x3b, 0x6e, 0xa8));
    body.setColorAt(1, QColor(0x1d, 0x3c, 0x63));
    p.setPen(QPen(QColor(0x12, 0x26, 0x40), 2));
    p.setBrush(body);
    p.drawRoundedRect(QRectF(3, 3, 58, 58), 10, 10);

    // the door: a light ring
    p.setPen(QPen(QColor(0xdd, 0xe6, 0xf0), 3));
    p.setBrush(QColor(0x2a, 0x52, 0x82));
    p.drawEllipse(QPointF(32, 32), 22, 22);

    // the note: two joined eighth notes in gold
    const QColor gold(0xf2, 0xc2, 0x3a);
    p.setPen(Qt::NoPen);
    p.setBrush(gold);
    p.save();
    p.translate(24, 42);
    p.rotate(-20);
    p.drawEllipse(QPointF(0, 0), 6, 4.2);
    p.restore();
    p.save();
    p.translate(40, 38);
    p.rotate(-20);
    p.drawEllipse(QPointF(0, 0), 6, 4.2);
    p.restore();
    p.setPen(QPen(gold, 2.6, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(29.3, 40.5), QPointF(29.3, 19));
    p.drawLine(QPointF(45.3, 36.5), QPointF(45.3, 15));
    QPainterPath beam;
    beam.moveTo(28, 17.5);
    beam.lineTo(46.6, 13.5);
    beam.lineTo(46.6, 19.5);
    beam.lineTo(28, 23.5);
    beam.closeSubpath();
    p.setPen(Qt::NoPen);
    p.drawPath(beam);
}

}  // namespace

QPixmap programIconPixmap(int size, qreal devicePixelRatio)
{
    const int px = qMax(1, qRound(size * devicePixelRatio));
    QPixmap pm(px, px);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        paintIcon(p, px);
    }
    pm.setDevicePixelRatio(devicePixelRatio);
    return pm;
}

QIcon programIcon()
{
    // Not kept in a static: pixmaps must not outlive the application object.
    QIcon icon;
    for (int s : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(programIconPixmap(s));
    return icon;
}

}  // namespace tv
