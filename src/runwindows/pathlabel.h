#pragma once
// A label for a file's full path on a fixed number of lines. Paths have few blanks, so a line
// is broken at any character where it is full, not only between words; a path that needs more
// lines ends its last line with the path's end (the file's name) behind an ellipsis. text()
// stays the whole path.

#include <QLabel>
#include <QStringList>

namespace tv {

class PathLabel : public QLabel {
    Q_OBJECT
    // The number of lines (at least 1), as a form file sets it.
    Q_PROPERTY(int lines READ lines WRITE setLines)
public:
    explicit PathLabel(int lines, QWidget *parent = nullptr);
    // One line, until setLines() (as a form builds it).
    explicit PathLabel(QWidget *parent = nullptr) : PathLabel(1, parent) {}

    int lines() const { return m_lines; }
    void setLines(int lines);

    // The lines as the label paints them at its present width and font.
    QStringList shownLines() const;

    // A label of fixed size asks for that size, without laying out the path's text: the window
    // re-lays itself out whenever a label beside it changes, at every repaint of a run.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_lines;
};

}  // namespace tv
