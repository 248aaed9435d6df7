// Status bar hints: set-up mask, showing, clearing by the pointer test, the hint texts.

#include "support/mainfixture.h"
#include "mainwindow/statusbar.h"
#include "catalogue/privateindex.h"
#include "support/testmounts.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

using tv::clsStatusbar;

namespace {

// Tests the status bar hints, first on a clsStatusbar with a timer and pointer worked by hand,
// then in the main window. A hint is shown by ShowText, called directly or through a mouse move
// over an attached widget; that writes the text, remembers the widget's rectangle on the screen
// and starts the timer. Check then compares the pointer with that rectangle, and once the pointer
// is outside it clears the text and stops the timer. The fake timer does not tick, so tests that
// use it call Check themselves after placing the fake pointer. The hint texts are compared through
// tables of their own.
class FakeTimer : public tv::HintTimer {
public:
    void setInterval(int ms) override { m_interval = ms; }
    int interval() const override { return m_interval; }
    void start() override
    {
        m_active = true;
        // Counted even when the timer is already active, so that a restart can be seen; isActive()
        // alone would not show it.
        ++starts;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    int starts = 0;

private:
    int m_interval = 0;
    bool m_active = false;
};

// Reports whatever position the test wrote into pos, so the result does not depend on where the
// real mouse is.
class FakePointer : public tv::PointerPosition {
public:
    QPoint globalPos() const override { return pos; }
    // Starts far outside the test window, so a Check clears the hint unless the test has put the
    // pointer over the source first.
    QPoint pos{-1000, -1000};
};

// A small window like the main window's corner: two text boxes and a status bar.
struct Window {
    QWidget top;
    // Created without a parent. The layout in the constructor hands these widgets to top, which
    // deletes them when the Window goes.
    QLineEdit *title = new QLineEdit;
    QLineEdit *author = new QLineEdit;
    QTextEdit *comments = new QTextEdit;
    QStatusBar *bar = new QStatusBar;
    Window()
    {
        auto *l = new QVBoxLayout(&top);
        l->addWidget(title);
        l->addWidget(author);
        l->addWidget(comments);
        l->addWidget(bar);
        top.resize(400, 300);
        // Away from the screen's origin, so that global and local coordinates differ and mixing
        // them up does not go unnoticed.
        top.move(40, 30);
        // Shown at once, because the tests rely on laid-out sizes and on mapToGlobal.
        top.show();
    }
};

// The window with a hint object wired to the status bar, a fake timer and a fake pointer.
struct Rig : Window {
    clsStatusbar hints;
    FakeTimer timer;
    FakePointer pointer;
    Rig()
    {
        // Timer, display and pointer are in place before a test shows its first hint. Tests that
        // have to watch the wiring itself start from Window and do these steps one at a time.
        hints.setTimer(&timer);
        hints.setDisplayControl(bar);
        hints.setPointerPosition(&pointer);
    }
};

// Delivers a mouse move without a pressed button, as when the mouse merely passes over. sendEvent
// returns after the event has been handled, so the caller can compare the status bar at once. The
// real pointer does not move and neither does a FakePointer; a test in which Check matters has to
// set that position separately.
void moveOver(QWidget *w, QPoint local = QPoint(3, 3))
{
    QMouseEvent ev(QEvent::MouseMove, QPointF(local), QPointF(w->mapToGlobal(local)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
}

// The main window on a catalogue of one song, shown; nullptr when it did not load.
std::unique_ptr<tv::frmtabData> openShown(tv::test::MainFixture &f)
{
    f.addRecords({tv::test::MainFixture::song(QStringLiteral("One"), QStringLiteral("Someone"), 120)});
    auto w = f.open();
    if (!f.loaded)
        return nullptr;
    w->show();
    // Waiting matters because the callers work with widgets at their places on the screen. A
    // window that is not exposed in time also gives nullptr, which the callers catch with QVERIFY.
    if (!QTest::qWaitForWindowExposed(w.get()))
        return nullptr;
    return w;
}

}  // namespace

class TestStatusbar : public QObject {
    Q_OBJECT
private slots:
    void catalogueWithoutSharedMemorySaidOnce();
    void nothingHappensUntilAllThreeAreSet();
    void showThenClearWhenPointerLeaves();
    void edgesCountAsInside_data();
    void edgesCountAsInside();
    void intervalDecidesTheCheckTime();
    void displayKinds_data();
    void displayKinds();
    void unchangedTextIsNotWrittenAgain();
    void movingStraightToAnotherFieldSwitchesAtOnce();
    void realTimerDrivesCheck();
    void fieldHints_data();
    void fieldHints();
    void buttonHints_data();
    void buttonHints();
    void mainWindowControls_data();
    void mainWindowControls();
    void mainWindowClearsTheBarWhenThePointerLeaves();
};

void TestStatusbar::nothingHappensUntilAllThreeAreSet()
{
    // A bare Window and not a Rig, since the parts have to be set one after the other.
    Window w;
    clsStatusbar hints;
    FakeTimer timer;
    QCOMPARE(hints.setupMask(), 0);
    hints.ShowText(QStringLiteral("x"), w.title);  // no timer: nothing at all, not even the source
    QCOMPARE(hints.setupMask(), 0);

    hints.setTimer(&timer);
    QCOMPARE(hints.setupMask(), 1);
    hints.ShowText(QStringLiteral("x"), w.title);  // source set now, display missing
    // The timer counts 1 and the source 4. The display adds the 2 that is still missing, which
    // makes 7 once it is set below.
    QCOMPARE(hints.setupMask(), 1 | 4);
    QVERIFY(!timer.isActive());
    QCOMPARE(w.bar->currentMessage(), QString());
    // Check has to put up with an unfinished set-up and leave the bar alone.
    hints.Check();
    QCOMPARE(w.bar->currentMessage(), QString());

    hints.setDisplayControl(w.bar);
    QCOMPARE(hints.setupMask(), 7);
    // Called without a widget: the source set by the earlier call still holds, so the text appears
    // and the timer starts.
    hints.ShowText(QStringLiteral("x"));
    QCOMPARE(w.bar->currentMessage(), QStringLiteral("x"));
    QVERIFY(timer.isActive());
}

void TestStatusbar::showThenClearWhenPointerLeaves()
{
    Rig w;
    auto &hints = w.hints;
    auto &timer = w.timer;
    auto &pointer = w.pointer;
    const QString tempo = tv::hint::forTextField(11);
    hints.ShowText(tempo, w.title);
    QCOMPARE(w.bar->currentMessage(), tempo);
    QVERIFY(timer.isActive());
    // No interval has been set, so Interval() is 0 and the timer gets 500 milliseconds.
    QCOMPARE(timer.interval(), 500);
    // The rectangle is kept in screen coordinates, the same ones the pointer position is given in.
    QCOMPARE(hints.sourceRect().topLeft(), w.title->mapToGlobal(QPoint(0, 0)));

    pointer.pos = w.title->mapToGlobal(QPoint(5, 5));
    hints.Check();  // still inside: nothing changes, the timer goes on
    QCOMPARE(w.bar->currentMessage(), tempo);
    QVERIFY(timer.isActive());

    // Over a neighbouring field that has not shown a hint of its own. What counts is that the
    // pointer has left the source's rectangle, not what lies beneath it now.
    pointer.pos = w.author->mapToGlobal(QPoint(5, 5));
    hints.Check();
    QCOMPARE(w.bar->currentMessage(), QString());
    QVERIFY(!timer.isActive());
}

void TestStatusbar::edgesCountAsInside_data()
{
    QTest::addColumn<int>("dx");  // from the rectangle's left; -1 left of it, 1000 its right edge
    QTest::addColumn<int>("dy");
    QTest::addColumn<bool>("inside");
    // The first rows lie on the corners and edges that still belong to the rectangle, the last
    // four exactly one pixel outside, one on each side.
    QTest::newRow("top left corner") << 0 << 0 << true;
    QTest::newRow("right edge") << 1000 << 2 << true;
    QTest::newRow("bottom edge") << 2 << 1000 << true;
    QTest::newRow("bottom right corner") << 1000 << 1000 << true;
    QTest::newRow("left of it") << -1 << 2 << false;
    QTest::newRow("above it") << 2 << -1 << false;
    QTest::newRow("right of it") << 1001 << 2 << false;
    QTest::newRow("below it") << 2 << 1001 << false;
}

void TestStatusbar::edgesCountAsInside()
{
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(bool, inside);
    Rig w;
    auto &hints = w.hints;
    auto &timer = w.timer;
    auto &pointer = w.pointer;
    hints.ShowText(QStringLiteral("hint"), w.title);
    const int left = hints.sourceLeft(), top = hints.sourceTop();
    // The right edge is left plus width, one more than QRect::right() would give. With left 100
    // and width 200 it is 300, while the widget's last column is 299: 300 still counts as inside,
    // 301 does not.
    QCOMPARE(hints.sourceRight(), left + w.title->width());
    QCOMPARE(hints.sourceBottom(), top + w.title->height());
    // Turns the table's numbers into coordinates: values from 1000 count from the far edge,
    // smaller ones from the near edge. So -1 becomes start - 1, 2 becomes start + 2, 1000 the end
    // itself and 1001 one pixel past it.
    auto coord = [](int d, int start, int end) { return d >= 1000 ? end + (d - 1000) : start + d; };
    pointer.pos = QPoint(coord(dx, left, hints.sourceRight()), coord(dy, top, hints.sourceBottom()));
    hints.Check();
    // Text and timer have to agree with the row: inside both stay, outside both go.
    QCOMPARE(w.bar->currentMessage() == QStringLiteral("hint"), inside);
    QCOMPARE(timer.isActive(), inside);
}

void TestStatusbar::intervalDecidesTheCheckTime()
{
    Rig w;
    auto &hints = w.hints;
    auto &timer = w.timer;
    // 0 is the state in which the 500 milliseconds apply; a set value such as 2000 takes their
    // place.
    QCOMPARE(hints.Interval(), 0);
    hints.setInterval(2000);
    hints.ShowText(QStringLiteral("a"), w.title);
    QCOMPARE(timer.interval(), 2000);
    // every move restarts the timer, so the first check comes a whole interval after the last one
    const int before = timer.starts;
    hints.ShowText(QStringLiteral("a"), w.title);
    QCOMPARE(timer.starts, before + 1);
}

void TestStatusbar::displayKinds_data()
{
    // The kind column serves twice: it picks the widget to build and is the name kindOf has to
    // return for it. The empty name stands for a widget that cannot show hints.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("written");
    QTest::newRow("TextBox") << "TextBox" << true;
    QTest::newRow("Label") << "Label" << true;
    QTest::newRow("StatusBar") << "StatusBar" << true;
    QTest::newRow("other") << "" << false;
}

void TestStatusbar::displayKinds()
{
    QFETCH(QString, kind);
    QFETCH(bool, written);
    Window w;
    // Not part of the test window and without a parent, so the pointer owns it.
    std::unique_ptr<QWidget> display;
    if (kind == QLatin1String("TextBox"))
        display = std::make_unique<QLineEdit>();
    else if (kind == QLatin1String("Label"))
        display = std::make_unique<QLabel>();
    else if (kind == QLatin1String("StatusBar"))
        display = std::make_unique<QStatusBar>();
    else
        display = std::make_unique<QPushButton>(QStringLiteral("button"));
    QCOMPARE(clsStatusbar::kindOf(display.get()), kind);
    clsStatusbar hints;
    FakeTimer timer;
    hints.setTimer(&timer);
    hints.setDisplayControl(display.get());
    hints.ShowText(QStringLiteral("hint"), w.title);
    // Reads the text back through the class's own helper, which copes with the different kinds of
    // widget. The row for the push button expects no hint.
    QCOMPARE(clsStatusbar::displayedText(display.get()) == QStringLiteral("hint"), written);
    // The button has a text of its own, which must not be overwritten by the hint.
    if (!written)
        QCOMPARE(static_cast<QPushButton *>(display.get())->text(), QStringLiteral("button"));
    QVERIFY(timer.isActive());  // the timer runs whatever the kind
}

void TestStatusbar::unchangedTextIsNotWrittenAgain()
{
    Window w;
    QLineEdit display;
    // Counts the changes the display reports; the status bar is not used here.
    QSignalSpy changes(&display, &QLineEdit::textChanged);
    clsStatusbar hints;
    FakeTimer timer;
    hints.setTimer(&timer);
    hints.setDisplayControl(&display);
    for (int i = 0; i < 5; ++i)
        hints.ShowText(QStringLiteral("same"), w.title);
    // The display starts out empty, so the first of the five calls changes it to "same" and gives
    // the one signal.
    QCOMPARE(changes.size(), 1);
}

void TestStatusbar::movingStraightToAnotherFieldSwitchesAtOnce()
{
    Rig w;
    auto &hints = w.hints;
    hints.attachHint(w.title, tv::hint::forTextField(0));
    hints.attachHint(w.author, tv::hint::forTextField(2));
    hints.attachHint(w.comments, tv::hint::forTextField(7));
    // Without mouse tracking Qt sends moves to a widget only while a button is pressed, and
    // passing over it would show nothing. attachHint has to turn it on.
    QVERIFY(w.title->hasMouseTracking());

    moveOver(w.title);
    QCOMPARE(w.bar->currentMessage(), tv::hint::forTextField(0));
    // No Check is called between the two moves, so the new text comes from the move itself and
    // does not wait for the timer.
    moveOver(w.author);
    QCOMPARE(w.bar->currentMessage(), tv::hint::forTextField(2));
    // The source moves along with the text; otherwise the next Check would measure against the
    // field just left.
    QCOMPARE(hints.sourceRect().topLeft(), w.author->mapToGlobal(QPoint(0, 0)));
    // the many-line box gets its moves on its viewport
    moveOver(w.comments->viewport());
    // The hint was attached to the text box itself, so attaching has to cover the viewport too.
    QCOMPARE(w.bar->currentMessage(), tv::hint::forTextField(7));

    // a control whose hint depends on the moment and has none now shows nothing
    QPushButton ignore(QStringLiteral("&Verwerfen"), &w.top);
    int editMode = 0;
    // A function in place of a fixed text. It holds editMode by reference and is asked at the time
    // of the move, so the change from 0 to 2 below takes effect without attaching again.
    hints.attachHint(&ignore, [&] { return tv::hint::forButton(QStringLiteral("cmdIgnore"), editMode); });
    moveOver(&ignore);
    // An empty hint does not wipe the bar: the text of the field visited before is still there.
    QCOMPARE(w.bar->currentMessage(), tv::hint::forTextField(7));
    editMode = 2;
    moveOver(&ignore);
    QCOMPARE(w.bar->currentMessage(), QStringLiteral("Verwerfe 'Neuen Datensatz hinzufügen'"));
}

void TestStatusbar::realTimerDrivesCheck()
{
    Window w;
    // A real QTimer in place of the fake, to show that its ticks arrive at Check without the test
    // calling it.
    QTimer tmrStatusbar;
    clsStatusbar hints;
    FakePointer pointer;
    hints.setTimer(&tmrStatusbar);
    hints.setDisplayControl(w.bar);
    hints.setPointerPosition(&pointer);
    QVERIFY(!tmrStatusbar.isActive());
    hints.ShowText(QStringLiteral("hint"), w.title);
    QVERIFY(tmrStatusbar.isActive());
    // Nothing has run the event loop since ShowText, so the timer cannot have ticked yet.
    QCOMPARE(tmrStatusbar.interval(), 500);
    // short interval for the test: the timer's ticks reach Check
    hints.setInterval(1);
    // Shown again after the change, so that the timer is started with the short interval.
    hints.ShowText(QStringLiteral("hint"), w.title);
    // The fake pointer is still at its far starting point, so the first tick clears the text.
    // QTRY_COMPARE keeps events running while it waits, which the timer needs.
    QTRY_COMPARE(w.bar->currentMessage(), QString());
    QVERIFY(!tmrStatusbar.isActive());
}

// The texts are written out here because mainWindowControls_data takes its expectations for the
// fields from forTextField itself and would follow a change of wording without failing.
void TestStatusbar::fieldHints_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("hint");
    QTest::newRow("Title") << 0 << "Songtitle, readed from track one, editable on pressing F2";
    // An index without a hint gives an empty string, which callers take as nothing to show. The
    // last row goes one past the highest index that has a hint.
    QTest::newRow("1 none") << 1 << "";
    QTest::newRow("Author") << 2 << "Artist, group or author of the song, editable on pressing F2";
    QTest::newRow("3 none") << 3 << "";
    QTest::newRow("5 Style none") << 5 << "";
    QTest::newRow("6 Class none") << 6 << "";
    QTest::newRow("Comments") << 7 << "Put in your comments on pressing F2";
    QTest::newRow("LongName") << 8 << "Indicates path and long filename";
    QTest::newRow("FileSize") << 9 << "Indicates filesize";
    QTest::newRow("LastDate") << 10 << "Indicates filedate / filetime";
    QTest::newRow("Tempo") << 11 << "Indicates tempo in beats per minute, (120, if no tempo sign inside the midi file)";
    QTest::newRow("Length") << 12
                            << "Indicates song pointer per quarter note, (if not scanned, press play button, Ppqn "
                               "will be saved)";
    QTest::newRow("NumberOfTracks") << 13 << "Indicates number of tracks";
    QTest::newRow("MidiFormat") << 14 << "Indicates midi format 0 or 1";
    QTest::newRow("KeySign") << 15 << "Indicates key sign, (C major, if no key sign inside the midi file)";
    QTest::newRow("TimeSign") << 16 << "Indicates time sign (4/4, if no time sign inside the midi file)";
    QTest::newRow("LengthTime") << 17
                                << "Indicates duration, (if not scanned, press play button, duration will be saved)";
    QTest::newRow("CopyrightNotice") << 18
                                     << "Indicates copyright, (if blank, file is patched! If no copyright inside the "
                                        "midi file, indicates 'No copyright found')";
    QTest::newRow("DiskVolume") << 19 << "Indicates disk volume";
    QTest::newRow("20 none") << 20 << "";
}

void TestStatusbar::fieldHints()
{
    QFETCH(int, index);
    QFETCH(QString, hint);
    QCOMPARE(tv::hint::forTextField(index), hint);
}

void TestStatusbar::buttonHints_data()
{
    QTest::addColumn<QString>("name");
    // Decides the text for cmdIgnore alone among these rows: 2 while adding, 1 while editing, and
    // 0 gives no hint. The other rows pass 0.
    QTest::addColumn<int>("editMode");
    QTest::addColumn<QString>("hint");
    QTest::newRow("cmdEditClass") << "cmdEditClass" << 0 << "Edit class contents";
    QTest::newRow("cmdEditStyle") << "cmdEditStyle" << 0 << "Edit style contents";
    QTest::newRow("cmdAdd") << "cmdAdd" << 0 << "Hinzufügen eines neuen Datensatzes";
    QTest::newRow("cmdEdit") << "cmdEdit" << 0 << "Editieren eines bestehenden Datensatzes";
    QTest::newRow("cmdUpdate") << "cmdUpdate" << 0 << "Speichern des aktuellen Datensatzes";
    QTest::newRow("cmdIgnore adding") << "cmdIgnore" << 2 << "Verwerfe 'Neuen Datensatz hinzufügen'";
    QTest::newRow("cmdIgnore editing") << "cmdIgnore" << 1 << "Verwerfe 'Editiere aktuellen Datensatz'";
    QTest::newRow("cmdIgnore otherwise") << "cmdIgnore" << 0 << "";
    QTest::newRow("cmdDelete") << "cmdDelete" << 0 << "Löschen eines bestehenden Datensatzes";
    QTest::newRow("cmdRefresh") << "cmdRefresh" << 0 << "Einlesen aller Datensätze";
    QTest::newRow("cmdSearchEnter") << "cmdSearchEnter" << 0 << "Suchmodus einschalten!";
    QTest::newRow("cmdSearch") << "cmdSearch" << 0 << "Suchen starten";
    QTest::newRow("cmdSearchExit") << "cmdSearchExit" << 0 << "Suchmodus ausschalten und alle Daten wieder anzeigen";
    QTest::newRow("cmdClipboard") << "cmdClipboard" << 0 << "Kopieren des aktuellen Datensatzes in die Zwischenablage";
    QTest::newRow("cmdCancel") << "cmdCancel" << 0 << "Verlasse aktuelles Fenster";
    // A name that is not known gives an empty hint and not an error.
    QTest::newRow("unknown") << "cmdOther" << 0 << "";
}

void TestStatusbar::buttonHints()
{
    QFETCH(QString, name);
    QFETCH(int, editMode);
    QFETCH(QString, hint);
    QCOMPARE(tv::hint::forButton(name, editMode), hint);
}

void TestStatusbar::mainWindowControls_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("hint");  // empty: none
    // The fields the window is expected to give a hint. Left out are, among others, 1, 3, 5 and 6,
    // for which fieldHints_data expects an empty text.
    for (int i : {0, 2, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19})
        QTest::addRow("txtFields(%d)", i) << QStringLiteral("txt%1").arg(i) << tv::hint::forTextField(i);
    QTest::newRow("Lyrics") << "chkLyrics"
                            << "Indicates whether an extra song-textfile exists";
    QTest::newRow("cmdEditClass") << "cmdEditClass"
                                  << "Edit class contents";
    QTest::newRow("cmdEditStyle") << "cmdEditStyle"
                                  << "Edit style contents";
    // From here on the rows expect silence: moving over these controls must neither write a text
    // nor start the timer.
    QTest::newRow("label Title:") << "lbl0"
                                  << "";
    QTest::newRow("label Tempo:") << "lbl11"
                                  << "";
    QTest::newRow("style list") << "cbo0"
                                << "";
    QTest::newRow("class list") << "cbo1"
                                << "";
    QTest::newRow("grid") << "grid"
                          << "";
}

// The hints the user meets on the main window: the fields, the Lyrics box and the two "..."
// buttons; the labels, the lists and the grid have none.
void TestStatusbar::mainWindowControls()
{
    QFETCH(QString, control);
    QFETCH(QString, hint);
    tv::test::MainFixture f;
    auto w = openShown(f);
    QVERIFY(w);
    FakePointer pointer;
    w->statusHints()->setPointerPosition(&pointer);

    QWidget *target = nullptr;
    // The first three letters choose the group and the rest is the index, so "txt11" leads to
    // field 11 and "cbo1" to the second list.
    if (control.startsWith(QLatin1String("txt")))
        target = w->txtFields(control.mid(3).toInt())->editor();
    else if (control.startsWith(QLatin1String("lbl")))
        target = w->lblLabels(control.mid(3).toInt());
    else if (control.startsWith(QLatin1String("cbo")))
        target = w->cboFields(control.mid(3).toInt());
    else if (control == QLatin1String("chkLyrics"))
        target = w->chkFields(1);
    else if (control == QLatin1String("cmdEditClass"))
        target = w->cmdEditClass();
    else if (control == QLatin1String("cmdEditStyle"))
        target = w->cmdEditStyle();
    else if (control == QLatin1String("grid")) {
        // The grid lies on the second tab, so that tab is brought to the front. The move goes to
        // the viewport, the part of a scrolling widget that receives mouse events.
        w->tabAnsicht()->setCurrentIndex(1);
        target = w->grdTable()->viewport();
    }
    // A name in the table that none of the branches knows leaves the pointer null and fails here,
    // before it is used.
    QVERIFY(target);
    moveOver(target);
    // Compared directly after the move. No events are processed in between, so the window's timer
    // cannot have cleared the text, although the fake pointer is far away.
    QCOMPARE(w->stbStatusBar()->currentMessage(), hint);
    // The window is new and has shown no other hint, so the timer runs exactly when this control
    // has one.
    QCOMPARE(w->tmrStatusbar()->isActive(), !hint.isEmpty());
}

void TestStatusbar::mainWindowClearsTheBarWhenThePointerLeaves()
{
    tv::test::MainFixture f;
    auto w = openShown(f);
    QVERIFY(w);
    clsStatusbar *hints = w->statusHints();
    QVERIFY(hints);
    QCOMPARE(hints->DisplayControl(), w->stbStatusBar());
    QCOMPARE(hints->Interval(), 0);
    QVERIFY(!w->tmrStatusbar()->isActive());  // no ticks while no hint is shown
    FakePointer pointer;
    hints->setPointerPosition(&pointer);

    QWidget *tempo = w->txtFields(11)->editor();
    // Placed on the field before the hint is shown, because here the window's real timer does the
    // checking.
    pointer.pos = tempo->mapToGlobal(QPoint(3, 3));
    moveOver(tempo);
    QCOMPARE(w->stbStatusBar()->currentMessage(),
             QStringLiteral("Indicates tempo in beats per minute, (120, if no tempo sign inside the midi file)"));
    QCOMPARE(w->tmrStatusbar()->interval(), 500);
    // the window's own timer checks; the pointer still rests on the field
    QTest::qWait(700);
    // The wait of 700 milliseconds is longer than one interval of 500, so a check has taken place
    // and has left the text standing.
    QVERIFY(!w->stbStatusBar()->currentMessage().isEmpty());
    QVERIFY(w->tmrStatusbar()->isActive());
    // moved off: cleared on the timer's next tick (its interval is checked above; the wait's
    // bound leaves room for a busy machine), and the ticks stop
    pointer.pos = w->lblLabels(11)->mapToGlobal(QPoint(1, 1));
    QTRY_VERIFY_WITH_TIMEOUT(w->stbStatusBar()->currentMessage().isEmpty(), 10000);
    QVERIFY(!w->tmrStatusbar()->isActive());
}

// A catalogue on a file system without shared memory maps (a FUSE mount with direct input and
// output) opens, without a failure box, for this program's use alone: the status bar says so
// once, and the Style and Class editors' data sources share the window's one connection.
void TestStatusbar::catalogueWithoutSharedMemorySaidOnce()
{
    tv::test::MainFixture f;
    // Declared before the share, so that the share is destroyed first and the directory it is
    // mounted on afterwards.
    QTemporaryDir mountPoint;
    tv::test::FuseShare share(QFileInfo(f.catalogue).absolutePath(), mountPoint.path(), QStringLiteral("local"),
                              QStringLiteral("tvtest"), {QStringLiteral("--writable"), QStringLiteral("--direct-io")});
    // Mounting depends on the machine. Where it is not possible the test is skipped with the
    // reason and does not fail.
    if (!share.mounted())
        QSKIP(qPrintable(share.skipReason()));
    // The same catalogue file, reached through the mount and not through its own directory.
    const QString path = mountPoint.path() + QLatin1Char('/') + QFileInfo(f.catalogue).fileName();
    tv::saveSetting(tv::key::DatabaseName, path);
    {
        // The window lives in an inner block, so it is gone with its connection before the share
        // is taken down at the end of the test.
        std::unique_ptr<tv::frmtabData> w = f.open();
        QVERIFY(f.loaded);
        QVERIFY2(f.prompts.messageTexts().isEmpty(), qPrintable(f.prompts.messageTexts().join(QLatin1Char('\n'))));
        // The notice is built from the path, so this also checks that it speaks of the path
        // through the mount.
        QCOMPARE(w->stbStatusBar()->currentMessage(), tv::privateIndexNotice(path));
        const tv::DatabasePtr db = w->dattabData().Database();
        QVERIFY(db && db->exclusiveUse());
        for (tv::DataSource *s : {&w->dattabStyle(), &w->dattabClass()}) {
            // The lookup sources may not have been opened yet; Refresh makes them get their
            // database.
            if (!s->Database())
                s->Refresh();
            // Comparing the pointers shows that it is one and the same connection object, where
            // equal file names could still mean two.
            QCOMPARE(s->Database().get(), db.get());
        }
        // Cleared first, so that a notice said again by Refresh would be seen in the empty bar.
        w->stbStatusBar()->clearMessage();
        w->dattabData().Refresh();  // the same catalogue again: not said again
        QVERIFY(w->stbStatusBar()->currentMessage().isEmpty());
        w->close();
    }
}

QTEST_MAIN(TestStatusbar)
#include "tst_statusbar.moc"
