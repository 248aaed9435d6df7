/*
 * Ties widgets to one-line hints and clears a hint once the pointer has left. attachHint puts an
 * event filter on a control; a mouse move over it asks the stored hint function for its text and
 * passes it to ShowText, which notes the control's screen rectangle, writes the text to the
 * display control and restarts the timer. Each tick runs Check, which empties the display and
 * stops the timer when the pointer is outside that rectangle. Nothing is written until m_mask
 * holds all three setup bits: timer and display come from their setters, the source usually from
 * ShowText itself.
 */
#include "statusbar.h"

#include "forms/boundwidgets.h"

#include <QAbstractScrollArea>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>

namespace tv {

namespace {

// Adapts a QTimer to HintTimer without owning it. The QPointer turns null when the QTimer is
// destroyed, after which calls do nothing, interval() gives 0 and isActive() false.
class QtHintTimer final : public HintTimer {
public:
    explicit QtHintTimer(QTimer *t) : m_t(t) {}
    void setInterval(int ms) override
    {
        if (m_t)
            m_t->setInterval(ms);
    }
    int interval() const override { return m_t ? m_t->interval() : 0; }
    void start() override
    {
        if (m_t)
            m_t->start();
    }
    void stop() override
    {
        if (m_t)
            m_t->stop();
    }
    bool isActive() const override { return m_t && m_t->isActive(); }

private:
    QPointer<QTimer> m_t;
};

class RealPointer final : public PointerPosition {
public:
    QPoint globalPos() const override { return QCursor::pos(); }
};

// Stands in whenever no pointer source was set, so Check needs no separate path for the real
// mouse.
const RealPointer kRealPointer;

// How a display control shows a hint: its kind, and how its text is read and written. Empty
// for a control that cannot show one.
struct HintDisplay {
    QString kind;
    std::function<QString()> read;
    std::function<void(const QString &)> write;
};

// Picks the read and write functions by the widget's class. They capture the bare widget pointer,
// so use the result at once and don't store it. A null or unsupported widget matches no cast and
// gives an empty HintDisplay, whose functions must be tested before a call.
HintDisplay displayOf(QWidget *control)
{
    const QString textBox = QStringLiteral("TextBox");
    if (auto *e = qobject_cast<QLineEdit *>(control))
        return {textBox, [e] { return e->text(); }, [e](const QString &t) { e->setText(t); }};
    if (auto *e = qobject_cast<QTextEdit *>(control))
        return {textBox, [e] { return e->toPlainText(); }, [e](const QString &t) { e->setPlainText(t); }};
    if (auto *e = qobject_cast<QPlainTextEdit *>(control))
        return {textBox, [e] { return e->toPlainText(); }, [e](const QString &t) { e->setPlainText(t); }};
    if (auto *s = qobject_cast<QStatusBar *>(control))
        return {QStringLiteral("StatusBar"), [s] { return s->currentMessage(); },
                [s](const QString &t) {
                    // Without a timeout argument the message has no expiry of its own, so the
                    // hint's end is left to Check.
                    if (t.isEmpty())
                        s->clearMessage();
                    else
                        s->showMessage(t);
                }};
    if (auto *l = qobject_cast<QLabel *>(control))
        return {QStringLiteral("Label"), [l] { return l->text(); }, [l](const QString &t) { l->setText(t); }};
    return {};
}

}  // namespace

clsStatusbar::clsStatusbar(QObject *parent) : QObject(parent) {}

clsStatusbar::~clsStatusbar()
{
    // Widgets destroyed earlier read as null through their QPointer and are skipped.
    for (const Attached &a : std::as_const(m_attached)) {
        if (a.control)
            a.control->removeEventFilter(this);
        if (a.viewport)
            a.viewport->removeEventFilter(this);
    }
}

void clsStatusbar::setTimer(HintTimer *timer)
{
    m_timer = timer;
    // The bit records that the setter was called, even with nullptr; ShowText therefore tests the
    // pointer as well.
    m_mask |= TimerSet;
}

void clsStatusbar::setTimer(QTimer *timer)
{
    // The assignment destroys any earlier wrapper, so m_timer must be pointed at the new one
    // before it is used again; the last line does that.
    m_ownTimer = std::make_unique<QtHintTimer>(timer);
    // UniqueConnection keeps a timer that is passed in twice from running Check twice per tick.
    if (timer)
        connect(timer, &QTimer::timeout, this, &clsStatusbar::Check, Qt::UniqueConnection);
    setTimer(m_ownTimer.get());
}

void clsStatusbar::setDisplayControl(QWidget *control)
{
    m_display = control;
    m_mask |= DisplaySet;
}

void clsStatusbar::setSourceControl(QWidget *control)
{
    m_source = control;
    if (control) {
        // A snapshot: if the control moves or is resized, the rectangle is stale until this runs
        // again, as it does on the next mouse move with a hint. A control at (100, 50) sized 80 x
        // 20 gives right 180 and bottom 70.
        const QPoint topLeft = control->mapToGlobal(QPoint(0, 0));
        m_left = topLeft.x();
        m_top = topLeft.y();
        m_right = m_left + control->width();
        m_bottom = m_top + control->height();
    } else {
        m_left = m_top = m_right = m_bottom = 0;
    }
    // Built from two corners, QRect counts both edges: in that example right() is 180 but width()
    // is 81.
    m_sourceRect = QRect(QPoint(m_left, m_top), QPoint(m_right, m_bottom));
    m_mask |= SourceSet;
}

// The cast is needed because displayOf also builds a writer; only the kind is used here, so the
// widget stays unchanged.
QString clsStatusbar::kindOf(const QWidget *control) { return displayOf(const_cast<QWidget *>(control)).kind; }

QString clsStatusbar::displayedText(const QWidget *control)
{
    const HintDisplay display = displayOf(const_cast<QWidget *>(control));
    return display.read ? display.read() : QString();
}

void clsStatusbar::ShowText(const QString &spShowText, QWidget *vpSourceControl)
{
    if (!(m_mask & TimerSet) || !m_timer)
        return;
    // Stopping first makes the interval count anew from each call, so moves in quick succession
    // over a control keep putting off the next Check. If setup is incomplete, the timer stays
    // stopped.
    m_timer->stop();
    if (vpSourceControl)
        setSourceControl(vpSourceControl);
    if (m_mask != AllSet)
        return;
    const HintDisplay display = displayOf(m_display);
    // Mouse moves repeat the same text many times; comparing first spares the display needless
    // rewrites.
    if (display.write && display.read() != spShowText)
        display.write(spShowText);
    m_timer->setInterval(m_interval == 0 ? kDefaultInterval : m_interval);
    m_timer->start();
}

void clsStatusbar::Check()
{
    if (m_mask != AllSet)
        return;
    const QPoint p = (m_pointer ? m_pointer : &kRealPointer)->globalPos();
    // Edges count as inside: with right at 180, x = 180 keeps the hint and 181 clears it.
    if (p.x() < m_left || p.x() > m_right || p.y() < m_top || p.y() > m_bottom) {
        ShowText(QString());
        // ShowText has just restarted the timer even for the empty text; without this stop it
        // would go on ticking over a cleared display.
        if (m_timer)
            m_timer->stop();
    }
}

void clsStatusbar::attachHint(QWidget *control, std::function<QString()> hint)
{
    if (!control)
        return;
    // text boxes with scroll bars get their mouse moves on the viewport
    auto *area = qobject_cast<QAbstractScrollArea *>(control);
    QWidget *viewport = area ? area->viewport() : nullptr;
    // Attaching a control twice adds a second entry, but eventFilter stops at the first match, so
    // the earlier hint stays in force.
    m_attached.append({control, viewport, std::move(hint)});
    for (QWidget *w : {control, viewport}) {
        if (w) {
            // Without tracking, Qt sends mouse moves only while a button is held down.
            w->setMouseTracking(true);
            w->installEventFilter(this);
        }
    }
}

void clsStatusbar::attachHint(BoundBase *control)
{
    // Whether there is a hint is decided now, but its text is read afresh at each event. The
    // lambda keeps the bare pointer, so the bound control must live as long as its hint widget can
    // receive events.
    if (control && !control->statusHint().isEmpty())
        attachHint(control->hintWidget(), [control] { return control->statusHint(); });
}

void clsStatusbar::attachHint(QWidget *control, const QString &hint)
{
    attachHint(control, [hint] { return hint; });
}

bool clsStatusbar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
        for (const Attached &a : std::as_const(m_attached)) {
            if (!a.control)
                continue;
            if (watched == a.control || (a.viewport && watched == a.viewport)) {
                const QString text = a.hint();
                // An empty text leaves the display and source rectangle alone, so an earlier hint
                // stays until Check clears it. For a viewport event the whole control is passed,
                // so scroll bars and frame count as inside.
                if (!text.isEmpty())
                    ShowText(text, a.control);
                break;
            }
        }
    }
    // The base class returns false, so the watched widget still handles the event itself.
    return QObject::eventFilter(watched, event);
}

namespace hint {

QString forTextField(int index)
{
    // Indices without a case, such as 1 or 3 to 6, end in the null string, which eventFilter
    // doesn't show.
    switch (index) {
    case 0: return QStringLiteral("Songtitle, readed from track one, editable on pressing F2");
    case 2: return QStringLiteral("Artist, group or author of the song, editable on pressing F2");
    case 7: return QStringLiteral("Put in your comments on pressing F2");
    case 8: return QStringLiteral("Indicates path and long filename");
    case 9: return QStringLiteral("Indicates filesize");
    case 10: return QStringLiteral("Indicates filedate / filetime");
    case 11: return QStringLiteral("Indicates tempo in beats per minute, (120, if no tempo sign inside the midi file)");
    case 12:
        return QStringLiteral(
            "Indicates song pointer per quarter note, (if not scanned, press play button, Ppqn will be saved)");
    case 13: return QStringLiteral("Indicates number of tracks");
    case 14: return QStringLiteral("Indicates midi format 0 or 1");
    case 15: return QStringLiteral("Indicates key sign, (C major, if no key sign inside the midi file)");
    case 16: return QStringLiteral("Indicates time sign (4/4, if no time sign inside the midi file)");
    case 17: return QStringLiteral("Indicates duration, (if not scanned, press play button, duration will be saved)");
    case 18:
        return QStringLiteral("Indicates copyright, (if blank, file is patched! If no copyright inside the midi "
                              "file, indicates 'No copyright found')");
    case 19: return QStringLiteral("Indicates disk volume");
    default: break;
    }
    return QString();
}

QString forButton(const QString &name, int editMode)
{
    // Built once, on the first call, and searched in order for an exact, case-sensitive name.
    static const QList<QPair<QString, QString>> table{
        {QStringLiteral("cmdEditClass"), QStringLiteral("Edit class contents")},
        {QStringLiteral("cmdEditStyle"), QStringLiteral("Edit style contents")},
        {QStringLiteral("cmdAdd"), QStringLiteral("Hinzufügen eines neuen Datensatzes")},
        {QStringLiteral("cmdEdit"), QStringLiteral("Editieren eines bestehenden Datensatzes")},
        {QStringLiteral("cmdUpdate"), QStringLiteral("Speichern des aktuellen Datensatzes")},
        {QStringLiteral("cmdDelete"), QStringLiteral("Löschen eines bestehenden Datensatzes")},
        {QStringLiteral("cmdRefresh"), QStringLiteral("Einlesen aller Datensätze")},
        {QStringLiteral("cmdSearchEnter"), QStringLiteral("Suchmodus einschalten!")},
        {QStringLiteral("cmdSearch"), QStringLiteral("Suchen starten")},
        {QStringLiteral("cmdSearchExit"), QStringLiteral("Suchmodus ausschalten und alle Daten wieder anzeigen")},
        {QStringLiteral("cmdClipboard"), QStringLiteral("Kopieren des aktuellen Datensatzes in die Zwischenablage")},
        {QStringLiteral("cmdCancel"), QStringLiteral("Verlasse aktuelles Fenster")},
    };
    // Kept out of the table because its text depends on editMode; with the default 0 it has no
    // hint. To follow the mode, attach it through a function that calls forButton each time, not
    // as a fixed string.
    if (name == QLatin1String("cmdIgnore")) {
        if (editMode == 2)
            return QStringLiteral("Verwerfe 'Neuen Datensatz hinzufügen'");
        if (editMode == 1)
            return QStringLiteral("Verwerfe 'Editiere aktuellen Datensatz'");
        return QString();
    }
    for (const auto &row : table)
        if (row.first == name)
            return row.second;
    return QString();
}

}  // namespace hint

}  // namespace tv
