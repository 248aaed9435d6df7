#include "formcolours.h"

#include <QGuiApplication>
#include <cmath>

namespace tv::formcolours {

namespace {

// The margin the roles keep from each other, and the least contrast of a text.
constexpr double kApart = 1.35;
constexpr double kLegible = 4.5;

// Moves a colour step by step toward black or white until it is far enough from the others.
QColor pushedApart(const QColor &start, bool darker, const QList<QColor> &others)
{
    const QColor end = darker ? QColor(Qt::black) : QColor(Qt::white);
    auto apart = [&others](const QColor &c) {
        for (const QColor &o : others)
            if (contrast(c, o) < kApart)
                return false;
        return true;
    };
    for (int step = 0; step <= 50; ++step) {
        const QColor c = mix(start, end, step / 50.0);
        if (apart(c))
            return c;
    }
    return end;
}

// The palette's text where it is legible on the background, else black or white.
QColor textOn(const QColor &background, const QColor &text)
{
    if (contrast(background, text) >= kLegible)
        return text;
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    return contrast(background, black) >= contrast(background, white) ? black : white;
}

}  // namespace

QColor mix(const QColor &from, const QColor &to, double t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t));
}

double luminance(const QColor &colour)
{
    auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor shadedFace(const QColor &face, const QColor &text)
{
    auto legible = [&text](const QColor &c) {
        return contrast(c.lighter(140), text) >= kLegible && contrast(c.darker(115), text) >= kLegible;
    };
    // away from the text: toward black under a light text, toward white under a dark one
    const bool lightText = contrast(text, QColor(Qt::black)) > contrast(text, QColor(Qt::white));
    const QColor end = lightText ? QColor(Qt::black) : QColor(Qt::white);
    for (int step = 0; step <= 50; ++step) {
        const QColor c = mix(face, end, step / 50.0);
        if (legible(c))
            return c;
    }
    return end;
}

QColor Scheme::background(SystemColour role) const
{
    switch (role) {
    case SystemColour::InactiveBorder: return inactiveBorder;
    case SystemColour::Highlight3D: return highlight3D;
    case SystemColour::WindowBackground: break;
    }
    return windowBackground;
}

QColor Scheme::text(SystemColour role) const
{
    switch (role) {
    case SystemColour::InactiveBorder: return inactiveBorderText;
    case SystemColour::Highlight3D: return highlight3DText;
    case SystemColour::WindowBackground: break;
    }
    return windowBackgroundText;
}

Scheme scheme(const QPalette &palette)
{
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    const QColor text = palette.color(QPalette::Active, QPalette::Text);
    // a light field leaves more room toward black, a dark one toward white
    const double lb = luminance(base);
    const bool darker = (lb + 0.05) / 0.05 >= 1.05 / (lb + 0.05);

    Scheme s;
    s.windowBackground = base;
    // a visible tint of the field colour toward the selection colour
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    s.highlight3D = QColor();
    for (int step = 3; step <= 20; ++step) {
        const QColor c = mix(base, highlight, step / 20.0);
        if (contrast(c, base) >= kApart) {
            s.highlight3D = c;
            break;
        }
    }
    if (!s.highlight3D.isValid())
        s.highlight3D = pushedApart(mix(base, highlight, 0.3), darker, {base});
    // the read-only shade: the window's colour, set off from both field colours
    const QColor window = mix(palette.color(QPalette::Active, QPalette::Window),
                              palette.color(QPalette::Active, QPalette::Button), 0.5);
    s.inactiveBorder = pushedApart(window, darker, {base, s.highlight3D});

    s.windowBackgroundText = textOn(s.windowBackground, text);
    s.inactiveBorderText = textOn(s.inactiveBorder, text);
    s.highlight3DText = textOn(s.highlight3D, text);
    return s;
}

const Scheme &current()
{
    static Scheme cached;
    static qint64 key = -1;
    const QPalette palette = QGuiApplication::palette();
    if (palette.cacheKey() != key) {
        cached = scheme(palette);
        key = palette.cacheKey();
    }
    return cached;
}

}  // namespace tv::formcolours
