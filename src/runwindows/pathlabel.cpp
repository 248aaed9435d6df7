/*
 * Lays a path out at the label's current width, breaking it anywhere, and paints at most the set
 * number of lines. shownLines() works out the strings from text() on each call and paintEvent()
 * draws them, so nothing is cached that a new text, font or size could make stale.
 */
#include "pathlabel.h"

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

namespace tv {

PathLabel::PathLabel(int lines, QWidget *parent) : QLabel(parent), m_lines(qMax(1, lines))
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void PathLabel::setLines(int lines)
{
    // At least one line is needed: shownLines() indexes with m_lines - 1 and replaces the last
    // entry of its list.
    m_lines = qMax(1, lines);
    update();
}

// Equal minimum and maximum sizes mean a fixed size.
QSize PathLabel::sizeHint() const { return minimumSize() == maximumSize() ? minimumSize() : QLabel::sizeHint(); }

QSize PathLabel::minimumSizeHint() const
{
    return minimumSize() == maximumSize() ? minimumSize() : QLabel::minimumSizeHint();
}

QStringList PathLabel::shownLines() const
{
    const QString path = text();
    const qreal width = contentsRect().width();
    QStringList out;
    if (path.isEmpty() || width <= 0)
        return out;
    QTextLayout layout(path, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<int> starts;
    // The whole path is laid out, even past m_lines, since the number of starts tells whether text
    // is left over.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        starts << line.textStart();
    }
    layout.endLayout();
    const int shown = int(qMin<qsizetype>(starts.size(), m_lines));
    for (int i = 0; i < shown; ++i) {
        const int end = i + 1 < starts.size() ? starts.at(i + 1) : int(path.size());
        QString line = path.mid(starts.at(i), end - starts.at(i));
        // Only a line followed by another loses its trailing blanks; blanks at the path's very end
        // are kept.
        if (i + 1 < starts.size()) {
            while (line.endsWith(QLatin1Char(' ')))
                line.chop(1);  // the blank at a break takes no room
        }
        out << line;
    }
    if (starts.size() > m_lines)
        out.last() = fontMetrics().elidedText(path.mid(starts.at(m_lines - 1)), Qt::ElideLeft, int(width));
    return out;
}

void PathLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));
    const QFontMetrics fm = fontMetrics();
    const QRect r = contentsRect();
    // drawText takes the baseline at this point, so the first line starts one ascent below the
    // top.
    int y = r.top() + fm.ascent();
    for (const QString &line : shownLines()) {
        p.drawText(QPoint(r.left(), y), line);
        y += fm.lineSpacing();
    }
}

}  // namespace tv
