#pragma once
// Status bar hints: while the pointer rests on a control, a display control (the status bar)
// shows a line about it; a timer then checks every Interval milliseconds (500 when 0) whether
// the pointer has left the control's rectangle and clears the line when it has.
//
// The timer and the pointer position are interfaces, so tests drive the ticks themselves and
// put the pointer where they like.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QTimer;

namespace tv {

class BoundBase;

// The timer that drives Check; the class starts and stops it and sets its interval.
class HintTimer {
public:
    virtual ~HintTimer() = default;
    virtual void setInterval(int ms) = 0;
    virtual int interval() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// Where the pointer is, in screen coordinates.
class PointerPosition {
public:
    virtual ~PointerPosition() = default;
    virtual QPoint globalPos() const = 0;
};

class clsStatusbar : public QObject {
    Q_OBJECT
public:
    enum SetupBit { TimerSet = 1, DisplaySet = 2, SourceSet = 4, AllSet = 7 };
    static constexpr int kDefaultInterval = 500;

    explicit clsStatusbar(QObject *parent = nullptr);
    ~clsStatusbar() override;

    int Interval() const { return m_interval; }
    void setInterval(int ms) { m_interval = qint16(ms); }

    // The timer (not owned). The QTimer form wraps it and sends its ticks to Check.
    void setTimer(HintTimer *timer);
    void setTimer(QTimer *timer);

    void setDisplayControl(QWidget *control);
    QWidget *DisplayControl() const { return m_display.data(); }

    // Makes control the one the hint belongs to and reads its rectangle on the screen now.
    void setSourceControl(QWidget *control);

    // Shows text for sourceControl (or for the source control set before when nullptr).
    void ShowText(const QString &spShowText, QWidget *vpSourceControl = nullptr);
    // On every tick: clears the hint once the pointer is outside the source rectangle (the
    // edges count as inside).
    void Check();

    // Where the pointer is read from (not owned); nullptr: the real pointer.
    void setPointerPosition(const PointerPosition *pointer) { m_pointer = pointer; }

    // Shows hint() for control whenever the pointer moves over it (mouse tracking is switched
    // on for it). An empty hint shows nothing, so the hint may depend on the moment.
    void attachHint(QWidget *control, std::function<QString()> hint);
    void attachHint(QWidget *control, const QString &hint);
    // The hint a bound control carries (statusHint), shown over its hintWidget; nothing for a
    // control without one.
    void attachHint(BoundBase *control);

    int setupMask() const { return m_mask; }
    // left, top, right (left + width), bottom (top + height), screen coordinates.
    QRect sourceRect() const { return m_sourceRect; }
    int sourceLeft() const { return m_left; }
    int sourceTop() const { return m_top; }
    int sourceRight() const { return m_right; }
    int sourceBottom() const { return m_bottom; }

    // "TextBox", "StatusBar", "Label", or the empty text for any other kind.
    static QString kindOf(const QWidget *control);
    // The text the display control shows now.
    static QString displayedText(const QWidget *control);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    HintTimer *m_timer = nullptr;
    std::unique_ptr<HintTimer> m_ownTimer;
    QPointer<QWidget> m_display;
    QPointer<QWidget> m_source;
    const PointerPosition *m_pointer = nullptr;
    qint16 m_interval = 0;
    int m_mask = 0;
    int m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
    QRect m_sourceRect;
    struct Attached {
        QPointer<QWidget> control;
        QPointer<QWidget> viewport;  // a scroll area's, which gets its mouse moves
        std::function<QString()> hint;
    };
    QList<Attached> m_attached;
};

// The hints of the main window's controls.
namespace hint {
// txtFields(index); empty for the boxes without a hint.
QString forTextField(int index);
inline const QString Lyrics = QStringLiteral("Indicates whether an extra song-textfile exists");
// The command buttons and the two "..." buttons by name (cmdAdd, cmdEditClass, ...); cmdIgnore
// by editMode (1 editing, 2 adding, otherwise no hint). Empty for other names.
QString forButton(const QString &name, int editMode = 0);
}  // namespace hint

}  // namespace tv
