#pragma once
// The system colours of the data forms, taken from the application palette: window
// background (fields that take input), inactive border (fields shown read-only) and 3D
// highlight (the fields of an index of the table in the main window's find mode).
//
// A bound widget keeps the role it was given, not a colour; it resolves the role against the
// palette whenever it is given one and whenever the palette changes, so a change of the
// desktop's colour scheme reaches every field at once.
//
//   window background  the palette's Base (under a dark scheme a dark field)
//   inactive border    a shade of Window/Button set off from Base
//   3D highlight       a tint of Base toward Highlight
//
// The three differ from each other by a luminance contrast of at least 1.35:1, and each gets
// a text colour with a contrast of at least 4.5:1 on it: the palette's Text where that is
// enough, else black or white.

#include <QColor>
#include <QPalette>

namespace tv {

enum class SystemColour { WindowBackground, InactiveBorder, Highlight3D };

namespace formcolours {
inline SystemColour windowBackground() { return SystemColour::WindowBackground; }
inline SystemColour inactiveBorder() { return SystemColour::InactiveBorder; }
inline SystemColour highlight3D() { return SystemColour::Highlight3D; }

// The colours of the three roles in a palette (its Active group).
struct Scheme {
    QColor windowBackground;
    QColor inactiveBorder;
    QColor highlight3D;
    QColor background(SystemColour role) const;
    // The text colour on the role's background.
    QColor text(SystemColour role) const;
    QColor windowBackgroundText;
    QColor inactiveBorderText;
    QColor highlight3DText;
};
Scheme scheme(const QPalette &palette);
// The scheme of the application palette (kept until the palette changes).
const Scheme &current();

// Relative luminance and contrast ratio of two colours as the accessibility guidelines
// define them (1 to 21).
double luminance(const QColor &colour);
double contrast(const QColor &a, const QColor &b);
// The colour a fraction t of the way from from to to.
QColor mix(const QColor &from, const QColor &to, double t);
// A button face near face on which text stays legible (4.5:1) however the style shades the
// face (a gradient up to two fifths lighter at the top, a seventh darker at the bottom, as the
// combo lists of the usual styles are drawn): face itself when it already is.
QColor shadedFace(const QColor &face, const QColor &text);
}  // namespace formcolours

}  // namespace tv
