// The configuration dialog on a real settings file: its layout, what opening reads and writes
// back, every control writing its key at once, the "..." buttons with the program file dialog.

#include "app/scriptedprompts.h"
#include "app/settings.h"
#include "external/frmconfig.h"
#include "platform/sequencerdevice.h"
#include "platform/tverror.h"
#include "support/appsandbox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace tv;
using namespace tv::test;

namespace {

// Scripted prompts that also keep the last file dialog request whole.
class CapturingPrompts : public ScriptedPrompts {
public:
    // The request is stored before the scripted answer is taken, so it can be read afterwards even
    // when that answer is a cancel.
    std::optional<QString> openFile(const FileDialogRequest &request) override
    {
        lastRequest = request;
        return ScriptedPrompts::openFile(request);
    }
    // Each request replaces the one before it, so a test that browses twice has to copy or check
    // it between the clicks.
    FileDialogRequest lastRequest;
};

const QStringList kSequencerKeys{QStringLiteral("Sequencer1"), QStringLiteral("Sequencer2"),
                                 QStringLiteral("Sequencer3"), QStringLiteral("Sequencer4")};

}  // namespace

// Each test function, and each data row of one, runs between its own init and cleanup. The checks
// that a key is absent depend on this: they need settings that no earlier test has written to.
class TestFrmConfig : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void layout();
    void midiOutputChoice();
    void openingFillsAndWritesBack();
    void scanFlagOnOpening_data();
    void scanFlagOnOpening();
    void activeRowOnOpening_data();
    void activeRowOnOpening();
    void typingWritesEveryChange();
    void optionButtonWritesActiveSequencer();
    void checkBoxWritesScanFlag();
    void browseInSelectedRowWritesBothKeys();
    void browseInOtherRowWritesOnlyItsKey();
    void browseCancelledChangesNothing();
    void browseMixerAndViewer();
    void fileDialogFailureWritesNothing();
    void programDialogRequest();
    void backCloses();
    void enterInABoxRunsNoButton_data();
    void enterInABoxRunsNoButton();
    void notModalOpensOnce();

private:
    // Declared before the prompts, so that if both are still held at destruction the prompts go
    // first, the same order cleanup uses.
    std::unique_ptr<AppSandbox> m_sandbox;
    std::unique_ptr<CapturingPrompts> m_prompts;
};

void TestFrmConfig::init()
{
    // The sandbox is made before the prompts and outlives them. Tests save their settings after
    // this point and before they build a dialog, because the constructor already reads them.
    m_sandbox = std::make_unique<AppSandbox>();
    m_prompts = std::make_unique<CapturingPrompts>();
}

void TestFrmConfig::cleanup()
{
    m_prompts.reset();
    m_sandbox.reset();
}

void TestFrmConfig::layout()
{
    frmConfig dlg;
    // The dialog is shown first because Qt places child widgets when their layout is activated.
    // Before that, the y() values compared below would not reflect the real arrangement.
    dlg.show();
    QCOMPARE(dlg.windowTitle(), QStringLiteral("tuneVAULT32 Config"));
    QVERIFY(!(dlg.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(dlg.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(dlg.minimumSize(), dlg.maximumSize());  // fixed border
    // Frames from top to bottom, the button below them.
    QList<QGroupBox *> boxes = dlg.findChildren<QGroupBox *>(Qt::FindDirectChildrenOnly);
    // findChildren follows the order of the child list, not the position on the screen, so the
    // frames are sorted by their top edge before their titles are compared.
    std::sort(boxes.begin(), boxes.end(), [](QGroupBox *a, QGroupBox *b) { return a->y() < b->y(); });
    QStringList frames;
    for (QGroupBox *g : boxes)
        frames << g->title();
    QCOMPARE(frames, (QStringList{"Sequencer", "Mixer", "Viewer", "Scan option", "Midi output"}));
    // bottom() is the last pixel row inside the frame, top + height - 1. A frame at y 200 with
    // height 50 has its bottom at 249, so the button must start at 250 or lower.
    QVERIFY(dlg.cmdBack()->y() > boxes.last()->geometry().bottom());
    // The option buttons count from 0, the text boxes and "..." buttons from 1. The last pass, i =
    // 3, checks optSeq(3) together with cmdSequenzer(4), which belong to the same row.
    for (int i = 0; i < 4; ++i) {
        QVERIFY(dlg.optSeq(i));
        QCOMPARE(dlg.optSeq(i)->text(), QString());
        QCOMPARE(dlg.cmdSequenzer(i + 1)->text(), QStringLiteral("..."));
        // Rows from top to bottom.
        if (i > 0)
            QVERIFY(dlg.txtSequenzer(i + 1)->y() > dlg.txtSequenzer(i)->y());
    }
    QCOMPARE(dlg.cmdMixer()->text(), QStringLiteral("..."));
    QCOMPARE(dlg.cmdViewer()->text(), QStringLiteral("..."));
    QCOMPARE(dlg.Check1()->text(), QStringLiteral("Midi scan including time information"));
    QCOMPARE(dlg.cmdBack()->text(), QStringLiteral("&Back"));
}

void TestFrmConfig::openingFillsAndWritesBack()
{
    // Sequencer2 is left out on purpose among these keys: its box must come up empty, and its key
    // must still be missing after the dialog has opened.
    saveSetting(key::Mixer, QStringLiteral("/usr/bin/mixer"));
    saveSetting(key::Sequencer1, QStringLiteral("/opt/seq one/bin/seq"));
    saveSetting(key::Sequencer3, QStringLiteral("/usr/bin/seq3"));
    saveSetting(key::Viewer, QStringLiteral("/usr/bin/mousepad"));
    frmConfig dlg;
    QCOMPARE(dlg.txtMixer()->text(), QStringLiteral("/usr/bin/mixer"));
    QCOMPARE(dlg.txtSequenzer(1)->text(), QStringLiteral("/opt/seq one/bin/seq"));
    QCOMPARE(dlg.txtSequenzer(2)->text(), QString());
    QCOMPARE(dlg.txtSequenzer(3)->text(), QStringLiteral("/usr/bin/seq3"));
    QCOMPARE(dlg.txtViewer()->text(), QStringLiteral("/usr/bin/mousepad"));
    // A path longer than its box shows its beginning.
    QCOMPARE(dlg.txtSequenzer(1)->cursorPosition(), 0);
    // Values written back unchanged; nothing invented for the keys that were not there.
    QCOMPARE(getSetting(key::Sequencer1), QStringLiteral("/opt/seq one/bin/seq"));
    QCOMPARE(getSetting(key::Mixer), QStringLiteral("/usr/bin/mixer"));
    // hasSetting tells a missing key from one stored as empty text. Reading the value alone would
    // not show that opening had created the key.
    QVERIFY(!hasSetting(key::Sequencer2));
    QVERIFY(!hasSetting(key::kActiveSequencer));
}

void TestFrmConfig::scanFlagOnOpening_data()
{
    QTest::addColumn<QString>("stored");  // "<absent>": never written
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("after");
    // Unlike the sequencer keys, this one is written on opening even when it was missing: both an
    // absent and an empty value become "0".
    QTest::newRow("absent") << "<absent>" << false << "0";
    QTest::newRow("empty") << "" << false << "0";
    QTest::newRow("0") << "0" << false << "0";
    QTest::newRow("1") << "1" << true << "1";
}

void TestFrmConfig::scanFlagOnOpening()
{
    QFETCH(QString, stored);
    QFETCH(bool, checked);
    QFETCH(QString, after);
    // The absent row must skip the save altogether, since storing an empty string would turn it
    // into the "empty" row.
    if (stored != QLatin1String("<absent>"))
        saveSetting(key::ScanFlag, stored);
    frmConfig dlg;
    QCOMPARE(dlg.Check1()->isChecked(), checked);
    QCOMPARE(getSetting(key::ScanFlag), after);
}

void TestFrmConfig::activeRowOnOpening_data()
{
    QTest::addColumn<QString>("active");
    QTest::addColumn<int>("row");  // option button selected; -1: none
    // The row is the index for optSeq, counted from 0, so the key "Sequencer2" goes with 1 and
    // "Sequencer4" with 3.
    QTest::newRow("none chosen") << "" << -1;
    QTest::newRow("Sequencer2") << "Sequencer2" << 1;
    QTest::newRow("Sequencer4") << "Sequencer4" << 3;
    // A value that names none of the four rows selects no button, yet it stays stored as it was;
    // opening does not correct it.
    QTest::newRow("no such key") << "Sequencer5" << -1;
}

void TestFrmConfig::activeRowOnOpening()
{
    QFETCH(QString, active);
    QFETCH(int, row);
    // For the empty row the key is not written at all. Reading it back then gives empty text,
    // which equals the active column, so the last comparison holds for each row.
    if (!active.isEmpty())
        saveSetting(key::kActiveSequencer, active);
    frmConfig dlg;
    // All four buttons are checked, so a second selected row fails as surely as a missing one.
    // With row -1 no index matches and each button must be off.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(dlg.optSeq(i)->isChecked(), i == row);
    QCOMPARE(getSetting(key::kActiveSequencer), active);
}

void TestFrmConfig::typingWritesEveryChange()
{
    frmConfig dlg;
    dlg.show();
    QLineEdit *box = dlg.txtSequenzer(2);
    QStringList stored;
    // Qt calls the slots of a signal in the order they were connected. This one is connected after
    // the dialog was built, so it reads the key as the dialog's own handling of the same change
    // left it.
    connect(box, &QLineEdit::textChanged, this, [&stored] { stored << getSetting(key::Sequencer2); });
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("/bin/x"));
    // One entry for each typed character shows that the key follows the text at once. If it were
    // written only when the box loses the focus, these six entries would be empty.
    QCOMPARE(stored, (QStringList{"/", "/b", "/bi", "/bin", "/bin/", "/bin/x"}));
    // The list is emptied so that the next comparison sees the six deletions only.
    stored.clear();
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(stored, (QStringList{"/bin/", "/bin", "/bi", "/b", "/", ""}));
    QVERIFY(hasSetting(key::Sequencer2));
    // The default given here would come back if the key were missing. Getting empty text instead
    // shows that clearing the box stores an empty value and does not remove the key.
    QCOMPARE(getSetting(key::Sequencer2, QStringLiteral("<default>")), QString());
    // The other boxes write their own keys.
    QTest::keyClicks(dlg.txtMixer(), QStringLiteral("m"));
    QTest::keyClicks(dlg.txtViewer(), QStringLiteral("v"));
    QCOMPARE(getSetting(key::Mixer), QStringLiteral("m"));
    QCOMPARE(getSetting(key::Viewer), QStringLiteral("v"));
}

void TestFrmConfig::optionButtonWritesActiveSequencer()
{
    // Row 1 starts as the active one, so the first click has to release a selected button as well
    // as select another.
    saveSetting(key::kActiveSequencer, key::Sequencer1);
    frmConfig dlg;
    dlg.show();
    // Row 4 has no path; it is chosen all the same.
    QTest::mouseClick(dlg.optSeq(3), Qt::LeftButton);
    // What is stored is the name of the key that holds the path, not the path itself. That is why
    // a row without a path can be chosen.
    QCOMPARE(getSetting(key::kActiveSequencer), QStringLiteral("Sequencer4"));
    QVERIFY(dlg.optSeq(3)->isChecked());
    QVERIFY(!dlg.optSeq(0)->isChecked());
    QTest::mouseClick(dlg.optSeq(1), Qt::LeftButton);
    QCOMPARE(getSetting(key::kActiveSequencer), QStringLiteral("Sequencer2"));
    QVERIFY(!dlg.optSeq(3)->isChecked());
}

void TestFrmConfig::checkBoxWritesScanFlag()
{
    frmConfig dlg;
    dlg.show();
    // No flag was stored, so the box opens unchecked: the first click stores "1" and the second
    // goes back to "0".
    QTest::mouseClick(dlg.Check1(), Qt::LeftButton);
    QCOMPARE(getSetting(key::ScanFlag), QStringLiteral("1"));
    QTest::mouseClick(dlg.Check1(), Qt::LeftButton);
    QCOMPARE(getSetting(key::ScanFlag), QStringLiteral("0"));
}

void TestFrmConfig::browseInSelectedRowWritesBothKeys()
{
    saveSetting(key::kActiveSequencer, key::Sequencer3);
    saveSetting(key::Sequencer3, QStringLiteral("/old/seq"));
    frmConfig dlg;
    dlg.show();
    // The answer has to be queued before the click, because the file request is made and answered
    // while mouseClick is still running.
    m_prompts->answerText(QStringLiteral("/usr/local/bin/new seq"));
    QTest::mouseClick(dlg.cmdSequenzer(3), Qt::LeftButton);
    // The path contains a blank and is stored as picked, without quotes or escapes.
    QCOMPARE(getSetting(key::Sequencer3), QStringLiteral("/usr/local/bin/new seq"));
    QCOMPARE(getSetting(key::kActiveSequencer), QStringLiteral("Sequencer3"));
    QCOMPARE(dlg.txtSequenzer(3)->text(), QStringLiteral("/usr/local/bin/new seq"));
    QCOMPARE(dlg.chosenPath(), QStringLiteral("/usr/local/bin/new seq"));
}

void TestFrmConfig::browseInOtherRowWritesOnlyItsKey()
{
    saveSetting(key::kActiveSequencer, key::Sequencer1);
    frmConfig dlg;
    dlg.show();
    m_prompts->answerText(QStringLiteral("/usr/bin/seq2"));
    QTest::mouseClick(dlg.cmdSequenzer(2), Qt::LeftButton);
    QCOMPARE(getSetting(key::Sequencer2), QStringLiteral("/usr/bin/seq2"));
    // Picking a program for row 2 does not make row 2 the active one; only its path key changes.
    QCOMPARE(getSetting(key::kActiveSequencer), QStringLiteral("Sequencer1"));
    QCOMPARE(dlg.txtSequenzer(2)->text(), QStringLiteral("/usr/bin/seq2"));
}

void TestFrmConfig::browseCancelledChangesNothing()
{
    saveSetting(key::Sequencer1, QStringLiteral("/usr/bin/seq"));
    frmConfig dlg;
    dlg.show();
    // A cancel is queued like any other answer and is used up by the next request.
    m_prompts->cancel();
    QTest::mouseClick(dlg.cmdSequenzer(1), Qt::LeftButton);
    QCOMPARE(getSetting(key::Sequencer1), QStringLiteral("/usr/bin/seq"));
    QCOMPARE(dlg.txtSequenzer(1)->text(), QStringLiteral("/usr/bin/seq"));
    // chosenPath is empty after a cancel, which tells it apart from a completed choice, where it
    // holds the picked path.
    QCOMPARE(dlg.chosenPath(), QString());
    QCOMPARE(m_prompts->messageTexts(), QStringList());
    QVERIFY(!hasSetting(key::kActiveSequencer));
}

void TestFrmConfig::browseMixerAndViewer()
{
    frmConfig dlg;
    dlg.show();
    // Queued answers are used in order, so the clicks below must follow the same sequence: mixer
    // first, then viewer.
    m_prompts->answerText(QStringLiteral("/usr/bin/mixer"));
    m_prompts->answerText(QStringLiteral("/usr/bin/viewer"));
    QTest::mouseClick(dlg.cmdMixer(), Qt::LeftButton);
    QTest::mouseClick(dlg.cmdViewer(), Qt::LeftButton);
    QCOMPARE(getSetting(key::Mixer), QStringLiteral("/usr/bin/mixer"));
    QCOMPARE(getSetting(key::Viewer), QStringLiteral("/usr/bin/viewer"));
    QCOMPARE(dlg.txtMixer()->text(), QStringLiteral("/usr/bin/mixer"));
    QCOMPARE(dlg.txtViewer()->text(), QStringLiteral("/usr/bin/viewer"));
    QVERIFY(!hasSetting(key::kActiveSequencer));
}

void TestFrmConfig::fileDialogFailureWritesNothing()
{
    saveSetting(key::kActiveSequencer, key::Sequencer2);
    saveSetting(key::Sequencer2, QStringLiteral("/usr/bin/seq"));
    frmConfig dlg;
    dlg.show();
    // The hook makes the file request itself fail, inside the dialog's click handler. It throws
    // for OpenFile only, so the error message that the dialog then asks the prompts to show can
    // still get through.
    m_prompts->setOnAsk([](const ScriptedPrompts::Ask &ask) {
        if (ask.kind == ScriptedPrompts::Kind::OpenFile)
            throw TvError(7, QStringLiteral("Out of memory"));
    });
    QTest::mouseClick(dlg.cmdSequenzer(2), Qt::LeftButton);
    m_prompts->setOnAsk({});
    // The message is the error's text followed by the name of the procedure that failed, in
    // brackets. The error number 7 does not appear in it.
    QCOMPARE(m_prompts->messageTexts(),
             QStringList{QStringLiteral("Out of memory( frmConfig.(Allgemein)_fDlgConfig)")});
    QCOMPARE(m_prompts->last().icon, Icon::None);
    QCOMPARE(m_prompts->last().title, QStringLiteral("tuneVAULT32"));
    QCOMPARE(dlg.chosenPath(), QString());
    QCOMPARE(getSetting(key::Sequencer2), QStringLiteral("/usr/bin/seq"));
    QCOMPARE(getSetting(key::kActiveSequencer), QStringLiteral("Sequencer2"));
    QCOMPARE(dlg.txtSequenzer(2)->text(), QStringLiteral("/usr/bin/seq"));
}

void TestFrmConfig::programDialogRequest()
{
    QTemporaryDir dir;
    // No file named "seq" is created. Only the folder exists, and that is enough for the dialog to
    // start there.
    saveSetting(key::Sequencer1, dir.filePath(QStringLiteral("seq")));
    saveSetting(key::Sequencer2, QStringLiteral("/no/such/folder/seq"));
    frmConfig dlg;
    m_prompts->cancel();
    QTest::mouseClick(dlg.cmdSequenzer(1), Qt::LeftButton);
    // A copy is taken because the second browse below overwrites lastRequest.
    const FileDialogRequest r = m_prompts->lastRequest;
    QCOMPARE(r.title, QStringLiteral("tuneVAULT Select Exe-File"));
    QCOMPARE(r.filter, QStringLiteral("Program (*)|*"));
    // The part before the bar becomes the label and the part after it is appended in brackets as
    // Qt's pattern. The label already ends in "(*)", hence the two pairs.
    QCOMPARE(qtFilterFromPipeFilter(r.filter), QStringLiteral("Program (*) (*)"));
    QVERIFY(r.executablesOnly);
    QVERIFY(r.mustExist);
    QCOMPARE(r.defaultExt, QString());
    // It starts in the folder of the row's program, or among the system's programs.
    QCOMPARE(r.initialDir, dir.path());
    m_prompts->cancel();
    QTest::mouseClick(dlg.cmdSequenzer(2), Qt::LeftButton);
    // The folder stored for row 2 does not exist, so the request falls back to /usr/bin.
    QCOMPARE(m_prompts->lastRequest.initialDir, QStringLiteral("/usr/bin"));
}

void TestFrmConfig::backCloses()
{
    frmConfig dlg;
    dlg.show();
    QVERIFY(dlg.isVisible());
    QTest::mouseClick(dlg.cmdBack(), Qt::LeftButton);
    // This dialog lives on the stack, so closing it only hides it and it can still be asked here.
    // The one that openConfig makes is deleted on closing.
    QVERIFY(!dlg.isVisible());
}

void TestFrmConfig::enterInABoxRunsNoButton_data()
{
    // The name serves twice: it picks the text box, and it is the settings key read back at the
    // end.
    QTest::addColumn<QString>("box");
    QTest::newRow("Sequencer1") << "Sequencer1";
    QTest::newRow("Sequencer4") << "Sequencer4";
    QTest::newRow("Mixer") << "Mixer";
    QTest::newRow("Viewer") << "Viewer";
}

void TestFrmConfig::enterInABoxRunsNoButton()
{
    // Enter after typing a path neither opens a file dialog (whose choice would land in
    // another row's key) nor closes the dialog: it has no default button.
    QFETCH(QString, box);
    frmConfig dlg;
    dlg.show();
    // The window must be on the screen before the focus is set and keys are sent, as they would be
    // for a user.
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // For the sequencer rows the last character is the row number: "Sequencer4" gives "4" and so
    // txtSequenzer(4).
    QLineEdit *edit = box == QLatin1String("Mixer")    ? dlg.txtMixer()
                      : box == QLatin1String("Viewer") ? dlg.txtViewer()
                                                       : dlg.txtSequenzer(box.right(1).toInt());
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("/usr/bin/prog"));
    // Return and the keypad's Enter are separate key codes in Qt, so both are tried.
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Enter);
    QCOMPARE(m_prompts->count(), 0);
    QVERIFY(dlg.isVisible());
    QCOMPARE(getSetting(box), QStringLiteral("/usr/bin/prog"));
    // autoDefault is checked too, because Qt turns it on for push buttons inside a dialog, and
    // such a button can then be run by Enter without being marked as the default.
    for (QPushButton *b : dlg.findChildren<QPushButton *>())
        QVERIFY2(!b->isDefault() && !b->autoDefault(), qPrintable(b->text()));
}

void TestFrmConfig::notModalOpensOnce()
{
    QWidget main;
    main.show();
    // The dialog is made a child of main, which is how the test finds it and counts how many there
    // are. The second call must show the existing one again.
    openConfig(&main, false);
    openConfig(&main, false);
    const QList<frmConfig *> open = main.findChildren<frmConfig *>();
    QCOMPARE(open.size(), 1);
    QVERIFY(open.first()->isVisible());
    QVERIFY(!open.first()->isModal());
    QTest::mouseClick(open.first()->cmdBack(), Qt::LeftButton);
    // The deletion happens later, from the event loop, so the check is repeated until the child is
    // gone.
    QTRY_VERIFY(main.findChildren<frmConfig *>().isEmpty());  // unloaded when closed
    // Escape closes it the same way.
    openConfig(&main, false);
    QCOMPARE(main.findChildren<frmConfig *>().size(), 1);
    QTest::keyClick(main.findChildren<frmConfig *>().first(), Qt::Key_Escape);
    QTRY_VERIFY(main.findChildren<frmConfig *>().isEmpty());
}

void TestFrmConfig::midiOutputChoice()
{
    // The second field of a port is an extra name. When it is empty the label is the port's name
    // alone; otherwise it follows in brackets, as in "synth:midi_in (Sound Module)".
    setMidiPortLister([] {
        return QList<MidiOutputPort>{{QStringLiteral("a2j:USB Keys [20] (playback): USB Keys MIDI 1"), QString()},
                                     {QStringLiteral("synth:midi_in"), QStringLiteral("Sound Module")}};
    });
    // Joins each label with the value that would be stored for it, so one comparison covers both.
    // The built-in synthesizer has an empty value, which leaves nothing after the equals sign.
    const auto items = [](QComboBox *box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i) + QStringLiteral(" = ") + box->itemData(i).toString();
        return out;
    };
    {
        // Nothing chosen: the built-in synthesizer, and opening stores nothing.
        frmConfig dlg;
        QComboBox *box = dlg.cboMidiOutput();
        QCOMPARE(items(box), (QStringList{QStringLiteral("Built-in synthesizer = "),
                                          QStringLiteral("a2j:USB Keys [20] (playback): USB Keys MIDI 1 = "
                                                         "a2j:USB Keys [20] (playback): USB Keys MIDI 1"),
                                          QStringLiteral("synth:midi_in (Sound Module) = synth:midi_in")}));
        QCOMPARE(box->currentIndex(), 0);
        QVERIFY(!hasSetting(key::kMidiOutput));
        box->setCurrentIndex(2);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user. The
        // signal is sent by hand so that the dialog stores the port.
        emit box->activated(2);
        QCOMPARE(getSetting(key::kMidiOutput), QStringLiteral("synth:midi_in"));
    }
    {
        frmConfig dlg;
        QCOMPARE(dlg.cboMidiOutput()->currentIndex(), 2);
    }
    // A port chosen before that is not there now stays chosen until the user picks another.
    saveSetting(key::kMidiOutput, QStringLiteral("gone:midi_in"));
    {
        frmConfig dlg;
        QComboBox *box = dlg.cboMidiOutput();
        // The three usual entries plus one added for the missing port, whose label carries the
        // note while the setting keeps the bare name.
        QCOMPARE(box->count(), 4);
        QCOMPARE(box->currentText(), QStringLiteral("gone:midi_in (not there now)"));
        QCOMPARE(getSetting(key::kMidiOutput), QStringLiteral("gone:midi_in"));
        box->setCurrentIndex(0);
        emit box->activated(0);
        // Going back to the built-in synthesizer stores empty text, the same value its entry
        // carries.
        QCOMPARE(getSetting(key::kMidiOutput), QString());
    }
    // The lister is shared by the whole program, so it is taken out again. The setting is empty by
    // now, so no entry for a missing port is added to the last dialog either.
    setMidiPortLister({});
    frmConfig dlg;
    QCOMPARE(items(dlg.cboMidiOutput()), QStringList{QStringLiteral("Built-in synthesizer = ")});
}

// This form of main creates a QApplication, which Qt requires before any widget is made.
QTEST_MAIN(TestFrmConfig)
#include "tst_frmconfig.moc"
