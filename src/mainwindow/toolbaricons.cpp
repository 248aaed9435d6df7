/*
 * Draws the toolbar pictures as vector shapes on a 24 by 24 unit grid and picks between them and
 * the desktop theme's icons. toolbarIcon() looks the key up with themeIconName() and turns to
 * bundledToolbarIcon() when there is no name or the theme lacks the icon. The bundled icon holds
 * an engine that stores just the key. On a paint the engine fits the grid into the target
 * rectangle, fetches the colours from palette() and lets paintKey() draw the shapes with the small
 * helpers above it.
 */
#include "toolbaricons.h"

#include "forms/formcolours.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPalette>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

namespace tv {

namespace {

// Colours of the pictures; the disabled form draws everything in one grey. The lines (ink
// and grey) are taken from the application's palette when a picture is drawn (palette()), so
// they read on the toolbar in a light scheme and a dark one alike.
struct Palette {
    // ink and grey are placeholders here: both branches of palette() replace them. The other
    // colours keep these values unless the picture is disabled.
    QColor ink{0x33, 0x3b, 0x47};
    QColor paper{0xfb, 0xfb, 0xf8};
    QColor blue{0x2f, 0x6f, 0xbf};
    QColor lightBlue{0xbd, 0xd7, 0xf2};
    QColor green{0x2e, 0x9a, 0x4a};
    QColor yellow{0xf2, 0xc1, 0x4e};
    QColor darkYellow{0xc9, 0x91, 0x1c};
    QColor red{0xc6, 0x3b, 0x32};
    QColor grey{0x8a, 0x93, 0x9e};
};

using formcolours::mix;

Palette palette(QIcon::Mode mode)
{
    // The Active group is read for the disabled form too, so its greys come from the mixing below
    // and not from the desktop's own disabled colours.
    const QPalette &app = QGuiApplication::palette();
    const QColor text = app.color(QPalette::Active, QPalette::ButtonText);
    const QColor face = app.color(QPalette::Active, QPalette::Button);
    Palette p;
    if (mode != QIcon::Disabled) {
        p.ink = text;
        p.grey = mix(text, face, 0.35);
        return p;
    }
    // Two tones are needed, not one: g for lines and strong shapes, l for the fills. With a single
    // tone the plus of "open", paper on green, would vanish in its disc.
    const QColor g = mix(text, face, 0.6);
    const QColor l = mix(face, text, 0.15);
    p.ink = g;
    p.blue = g;
    p.green = g;
    p.darkYellow = g;
    p.red = g;
    p.grey = g;
    p.paper = l;
    p.lightBlue = l;
    p.yellow = l;
    return p;
}

// The width is in grid units and grows with the painter's scale: 1.4 comes out as 2.8 pixels on a
// 48 pixel icon.
QPen pen(const QColor &c, qreal w = 1.4) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// A sheet of paper with a folded corner, 24-unit grid.
void drawPage(QPainter &p, const Palette &c, const QRectF &r)
{
    const qreal fold = r.width() * 0.3;
    QPainterPath page;
    page.moveTo(r.left(), r.top());
    page.lineTo(r.right() - fold, r.top());
    page.lineTo(r.right(), r.top() + fold);
    page.lineTo(r.right(), r.bottom());
    page.lineTo(r.left(), r.bottom());
    page.closeSubpath();
    p.setPen(pen(c.ink, 1.2));
    p.setBrush(c.paper);
    p.drawPath(page);
    // The crease is an open path stroked without a brush; a filled one would be closed into a
    // triangle and painted over the sheet.
    QPainterPath corner;
    corner.moveTo(r.right() - fold, r.top());
    corner.lineTo(r.right() - fold, r.top() + fold);
    corner.lineTo(r.right(), r.top() + fold);
    p.setBrush(Qt::NoBrush);
    p.drawPath(corner);
}

void drawMagnifier(QPainter &p, const Palette &c, QPointF centre, qreal radius)
{
    // 0.7071 is the cosine of 45 degrees, so the handle starts on the rim at the lower right. It
    // ends two radii out on both axes: for "find", with centre 10 and radius 6.2, at 22.4, still
    // inside the grid.
    const qreal d = radius * 0.7071;
    p.setPen(pen(c.ink, radius * 0.55));
    p.drawLine(centre + QPointF(d, d), centre + QPointF(radius * 2.0, radius * 2.0));
    p.setPen(pen(c.blue, 1.6));
    p.setBrush(c.lightBlue);
    p.drawEllipse(centre, radius, radius);
    p.setPen(pen(c.paper, 1.0));
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock: from 100 degrees
    // over 70 more, a glint at the upper left of the lens.
    p.drawArc(QRectF(centre.x() - radius * 0.6, centre.y() - radius * 0.6, radius * 1.2, radius * 1.2), 100 * 16,
              70 * 16);
}

// The back with its tab is drawn first and the front panel over it. The steps of 2, 4.5 and 7 are
// fixed units, not shares of r, so r must be taller than 7.
void drawFolder(QPainter &p, const Palette &c, const QRectF &r)
{
    QPainterPath back;
    back.moveTo(r.left(), r.top() + 2);
    back.lineTo(r.left() + r.width() * 0.38, r.top() + 2);
    back.lineTo(r.left() + r.width() * 0.48, r.top() + 4.5);
    back.lineTo(r.right(), r.top() + 4.5);
    back.lineTo(r.right(), r.bottom());
    back.lineTo(r.left(), r.bottom());
    back.closeSubpath();
    p.setPen(pen(c.darkYellow, 1.2));
    p.setBrush(c.darkYellow);
    p.drawPath(back);
    p.setBrush(c.yellow);
    p.drawRect(QRectF(r.left(), r.top() + 7, r.width(), r.height() - 7));
}

// A line from -> to with an open head of 4 units at to.
void drawArrow(QPainter &p, QPointF from, QPointF to, const QPen &linePen)
{
    p.setPen(linePen);
    p.setBrush(Qt::NoBrush);
    p.drawLine(from, to);
    // The line runs backwards from the tip, so turning it swings the wings around the tip. For the
    // downward arrow of "sort" it points up at 90 degrees and the wings lie at 130 and 50.
    const QLineF back(to, from);
    QLineF wing = back;
    // setAngle() keeps this length. Seen along the shaft a wing covers 5.5 * cos 40, about 4.2
    // units.
    wing.setLength(5.5);
    QPainterPath head;
    wing.setAngle(back.angle() + 40);
    head.moveTo(wing.p2());
    head.lineTo(to);
    wing.setAngle(back.angle() - 40);
    head.lineTo(wing.p2());
    p.drawPath(head);
}

// Shapes are painted in order, later ones covering earlier ones. An unknown key matches no branch
// and draws nothing. Pen and brush are left as the last shape set them; the caller restores the
// painter.
void paintKey(QPainter &p, const QString &key, const Palette &c)
{
    if (key == QLatin1String("open")) {
        // a new record: a sheet with a plus
        drawPage(p, c, QRectF(4, 2.5, 13, 17));
        p.setPen(pen(c.grey, 1.1));
        for (qreal y : {9.0, 12.0, 15.0})
            p.drawLine(QPointF(6.5, y), QPointF(13.5, y));
        p.setPen(Qt::NoPen);
        p.setBrush(c.green);
        p.drawEllipse(QPointF(17, 17.5), 5.2, 5.2);
        p.setPen(pen(c.paper, 1.8));
        p.drawLine(QPointF(17, 14.6), QPointF(17, 20.4));
        p.drawLine(QPointF(14.1, 17.5), QPointF(19.9, 17.5));
    } else if (key == QLatin1String("scan")) {
        // a folder being searched
        drawFolder(p, c, QRectF(2, 3, 17, 14));
        drawMagnifier(p, c, QPointF(15, 14.5), 4.2);
    } else if (key == QLatin1String("find")) {
        drawMagnifier(p, c, QPointF(10, 10), 6.2);
    } else if (key == QLatin1String("sort")) {
        // bars of falling length and an arrow pointing down
        p.setPen(Qt::NoPen);
        p.setBrush(c.blue);
        const qreal widths[] = {12, 9, 6, 3};
        for (int i = 0; i < 4; ++i)
            p.drawRoundedRect(QRectF(2.5, 4 + i * 4.5, widths[i], 2.6), 1, 1);
        drawArrow(p, QPointF(19, 3.5), QPointF(19, 20.5), pen(c.ink, 1.8));
    } else if (key == QLatin1String("sequenzer")) {
        // a keyboard: the sequencer program
        const QRectF body(1.5, 6, 21, 13);
        p.setPen(pen(c.ink, 1.2));
        p.setBrush(c.paper);
        p.drawRoundedRect(body, 1.2, 1.2);
        // Seven white keys share 21 units, 3 each, which leaves six dividing lines.
        const qreal keyW = body.width() / 7.0;
        p.setPen(pen(c.grey, 0.9));
        for (int i = 1; i < 7; ++i)
            p.drawLine(QPointF(body.left() + i * keyW, body.top() + 1),
                       QPointF(body.left() + i * keyW, body.bottom() - 0.6));
        p.setPen(Qt::NoPen);
        p.setBrush(c.ink);
        for (int i : {1, 2, 4, 5, 6})
            p.drawRect(QRectF(body.left() + i * keyW - keyW * 0.32, body.top(), keyW * 0.64, body.height() * 0.58));
        p.setBrush(c.blue);
        p.drawRect(QRectF(body.left(), body.top() - 3.2, body.width(), 3.2));
    } else if (key == QLatin1String("mixer")) {
        // three faders
        const qreal xs[] = {6, 12, 18};
        // The height of each knob's centre on its track, which runs from 3 to 21.
        const qreal knobs[] = {14, 8, 12};
        for (int i = 0; i < 3; ++i) {
            p.setPen(pen(c.ink, 1.6));
            p.drawLine(QPointF(xs[i], 3), QPointF(xs[i], 21));
            p.setPen(pen(c.ink, 1.0));
            p.setBrush(i == 1 ? c.green : c.blue);
            p.drawRoundedRect(QRectF(xs[i] - 3, knobs[i] - 1.8, 6, 3.6), 1, 1);
        }
    } else if (key == QLatin1String("config")) {
        // a cog wheel
        QPainterPath cog;
        const QPointF m(12, 12);
        const int teeth = 8;
        // Four points make one tooth: two on the outer radius, two on the inner. The first tooth
        // has its outer points at 0 and 11.25 degrees and its inner ones at 22.5 and 33.75; the
        // next starts at 45.
        for (int i = 0; i < teeth * 4; ++i) {
            const qreal a = (i / qreal(teeth * 4)) * 2 * M_PI;
            const qreal r = (i % 4 == 0 || i % 4 == 1) ? 10.0 : 7.6;
            const QPointF pt(m.x() + r * qCos(a), m.y() + r * qSin(a));
            if (i == 0)
                cog.moveTo(pt);
            else
                cog.lineTo(pt);
        }
        cog.closeSubpath();
        QPainterPath hole;
        hole.addEllipse(m, 3.2, 3.2);
        p.setPen(pen(c.ink, 1.1));
        p.setBrush(c.grey);
        // The hole is cut out of the shape, not painted over it, so the toolbar shows through and
        // the pen outlines the hole as well.
        p.drawPath(cog.subtracted(hole));
    } else if (key == QLatin1String("viewlyrics")) {
        // a text page with a note
        drawPage(p, c, QRectF(3, 2, 14, 19));
        p.setPen(pen(c.grey, 1.1));
        for (qreal y : {7.5, 10.5, 13.5})
            p.drawLine(QPointF(5.5, y), QPointF(13.5, y));
        p.setPen(pen(c.blue, 1.5));
        p.drawLine(QPointF(20, 9.5), QPointF(20, 19.5));
        p.drawLine(QPointF(20, 9.5), QPointF(22.5, 11.5));
        p.setPen(Qt::NoPen);
        p.setBrush(c.blue);
        // The note's head reaches from 15.4 to 20.6 and so meets the stem at 20.
        p.drawEllipse(QPointF(18, 19.8), 2.6, 2.0);
    } else if (key == QLatin1String("TogglePlayMode")) {
        p.setPen(pen(c.green, 1.4));
        p.setBrush(c.paper);
        p.drawEllipse(QPointF(12, 12), 10, 10);
        QPainterPath tri;
        // The corners average to 12 across, (9.2 + 9.2 + 17.6) / 3, which puts the triangle's
        // centre of gravity in the middle of the circle.
        tri.moveTo(9.2, 6.8);
        tri.lineTo(17.6, 12);
        tri.lineTo(9.2, 17.2);
        tri.closeSubpath();
        p.setPen(pen(c.green, 1.2));
        p.setBrush(c.green);
        p.drawPath(tri);
    } else if (key == QLatin1String("exit")) {
        // a door and an arrow leaving it
        p.setPen(pen(c.ink, 1.3));
        p.setBrush(c.paper);
        p.drawRect(QRectF(3, 2.5, 11, 19));
        p.setPen(Qt::NoPen);
        p.setBrush(c.ink);
        p.drawEllipse(QPointF(11.5, 12), 1, 1);
        // Drawn last, since it starts inside the door at 9 and crosses the door's edge at 14.
        drawArrow(p, QPointF(9, 12), QPointF(21.5, 12), pen(c.red, 2.0));
    }
}

class ToolbarIconEngine : public QIconEngine {
public:
    explicit ToolbarIconEngine(QString key) : m_key(std::move(key)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        (void)state;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The shorter side sets the scale and the rest is split evenly: a rectangle of 32 by 24
        // gives a side of 24 and a shift of 4 to the right.
        const qreal side = qMin(rect.width(), rect.height());
        painter->translate(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0);
        painter->scale(side / 24.0, side / 24.0);
        // The colours are looked up on every paint, not kept in the engine, so a changed
        // application palette shows at the next drawing.
        paintKey(*painter, m_key, palette(mode));
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // size is in logical units: 24 by 24 at scale 2.0 makes 48 by 48 pixels. The ratio must be set
    // before the painter is opened, so that paint() can go on working with the plain size.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QPixmap pm(size * scale);
        pm.setDevicePixelRatio(scale);
        // A new pixmap's content is undefined; without this the area around the shapes would show
        // garbage.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    // Vector shapes fit any size, so the size asked for is the one given.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine *clone() const override { return new ToolbarIconEngine(m_key); }
    // Names the kind of engine, not the picture: it is the same for all toolbar keys.
    QString key() const override { return QStringLiteral("tvToolbarIcon"); }

private:
    QString m_key;
};

}  // namespace

QString themeIconName(const QString &key)
{
    static const QList<QPair<QString, QString>> names = {
        {QStringLiteral("open"), QStringLiteral("document-new")},
        {QStringLiteral("scan"), QStringLiteral("folder-saved-search")},
        {QStringLiteral("find"), QStringLiteral("edit-find")},
        {QStringLiteral("sort"), QStringLiteral("view-sort-descending")},
        {QStringLiteral("sequenzer"), QStringLiteral("audio-midi")},
        {QStringLiteral("mixer"), QStringLiteral("audio-volume-high")},
        {QStringLiteral("config"), QStringLiteral("preferences-system")},
        // "viewlyrics" and "TogglePlayMode" have none that fits: the themes' generic page and
        // play symbols are drawn in grey and look switched off next to the others.
        {QStringLiteral("exit"), QStringLiteral("application-exit")},
    };
    // The comparison is exact, including case; a key without an entry gives an empty string.
    for (const auto &n : names)
        if (n.first == key)
            return n.second;
    return {};
}

// The QIcon takes ownership of the engine.
QIcon bundledToolbarIcon(const QString &key) { return QIcon(new ToolbarIconEngine(key)); }

QIcon toolbarIcon(const QString &key)
{
    const QString name = themeIconName(key);
    // hasThemeIcon() is asked first because fromTheme() yields a null icon for a missing name,
    // which would leave the button empty.
    if (!name.isEmpty() && QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    return bundledToolbarIcon(key);
}

}  // namespace tv
