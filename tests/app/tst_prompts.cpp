// The prompts seam: the scripted prompts that every GUI test relies on, and the filter texts
// handed to Qt's file dialog.

#include "app/prompts.h"
#include "app/scriptedprompts.h"

#include <QtTest>

using tv::Answer;
using tv::Buttons;
using tv::Icon;
using tv::ScriptedPrompts;

// Puts a ScriptedPrompts in place of the program's prompts and checks what callers of
// tv::prompts() get back from it. A test queues answers on its own object, asks through the global
// accessor as program code would, then reads the asks, pending answers and mismatches from the
// object. Asks that find the queue empty must still return, so the defaults are pinned here too.
// The last pair of slots needs no prompts object: it compares converted filter strings with exact
// expected texts.
class TestPrompts : public QObject {
    Q_OBJECT
private slots:
    void installsAndUninstalls();
    void recordsEveryKindOfAsk();
    void answersFromQueueInOrder();
    void emptyQueueDefaults_data();
    void emptyQueueDefaults();
    void dialogsCancelledWhenQueueEmpty();
    void wrongKindOfAnswerIsNoted();
    void onAskSeesTheAskBeforeItIsAnswered();
    void pipeFilterToQt_data();
    void pipeFilterToQt();
};

void TestPrompts::installsAndUninstalls()
{
    // The address held before construction is the reference: the scoped object must replace it
    // while it lives, and its end must put the same one back, or later tests would talk to a dead
    // object.
    tv::Prompts *before = &tv::prompts();
    {
        ScriptedPrompts p;
        QCOMPARE(&tv::prompts(), static_cast<tv::Prompts *>(&p));
    }
    QCOMPARE(&tv::prompts(), before);
    // With false the object exists but leaves the installed prompts alone.
    ScriptedPrompts notInstalled(false);
    QCOMPARE(&tv::prompts(), before);
}

void TestPrompts::recordsEveryKindOfAsk()
{
    ScriptedPrompts p;
    tv::prompts().message(QStringLiteral("Exit tuneVAULT32?"), Buttons::YesNo, Icon::Question,
                          QStringLiteral("tuneVAULT32 by kelvoWARE"));
    tv::prompts().input(QStringLiteral("Please enter the new filename"), QStringLiteral("tuneVAULT32"),
                        QStringLiteral("a b.mid"));
    tv::FileDialogRequest r;
    r.title = QStringLiteral("tuneVAULT Open database");
    r.filter = QStringLiteral("Access DBs (*.mdb)|*.mdb|Alle Dateien (*.*)|*.*");
    r.defaultExt = QStringLiteral("MDB");
    r.fileName = QStringLiteral("x/tuneVAULT.mdb");
    tv::prompts().openFile(r);
    tv::prompts().folder(QStringLiteral("Pick"), QStringLiteral("/"));

    // Nothing was queued, so all four asks were answered by defaults, yet each is recorded. The
    // indexes below follow the order of asking.
    QCOMPARE(p.count(), 4);
    const auto &a = p.asks();
    QCOMPARE(a[0].kind, ScriptedPrompts::Kind::Message);
    QCOMPARE(a[0].text, QStringLiteral("Exit tuneVAULT32?"));
    QCOMPARE(a[0].title, QStringLiteral("tuneVAULT32 by kelvoWARE"));
    QCOMPARE(a[0].buttons, Buttons::YesNo);
    QCOMPARE(a[0].icon, Icon::Question);
    QCOMPARE(a[1].kind, ScriptedPrompts::Kind::Input);
    QCOMPARE(a[1].defaultText, QStringLiteral("a b.mid"));
    QCOMPARE(a[2].kind, ScriptedPrompts::Kind::OpenFile);
    QCOMPARE(a[2].filter, r.filter);
    QCOMPARE(a[2].defaultExt, QStringLiteral("MDB"));
    QCOMPARE(a[2].fileName, r.fileName);
    QCOMPARE(a[3].kind, ScriptedPrompts::Kind::Folder);
    QCOMPARE(a[3].initialDir, QStringLiteral("/"));
    QCOMPARE(p.asksOf(ScriptedPrompts::Kind::Message).size(), 1);
    QCOMPARE(p.messageTexts(), QStringList{QStringLiteral("Exit tuneVAULT32?")});
}

void TestPrompts::answersFromQueueInOrder()
{
    ScriptedPrompts p;
    p.answer(Answer::No);
    p.answerText(QStringLiteral("/music/new.mid"));
    // A cancel takes a place in the queue like any other answer, so four are pending, and the
    // third ask, openFile, must come back empty.
    p.cancel();
    p.answer(Answer::Retry);
    QCOMPARE(p.pending(), 4);
    QCOMPARE(tv::prompts().message({}, Buttons::YesNo, Icon::Question, {}), Answer::No);
    // The queued text must win over the preset "old".
    QCOMPARE(tv::prompts().input({}, {}, QStringLiteral("old")),
             std::optional<QString>(QStringLiteral("/music/new.mid")));
    QCOMPARE(tv::prompts().openFile({}), std::optional<QString>());
    QCOMPARE(tv::prompts().message({}, Buttons::AbortRetryIgnore, Icon::Exclamation, {}), Answer::Retry);
    QCOMPARE(p.pending(), 0);
    QVERIFY(p.mismatches().isEmpty());
}

// Qt Test finds these rows by the _data suffix; the column names must match those fetched in the
// test.
void TestPrompts::emptyQueueDefaults_data()
{
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<Answer>("expected");
    QTest::newRow("OK") << Buttons::OK << Answer::OK;
    QTest::newRow("OKCancel") << Buttons::OKCancel << Answer::OK;
    QTest::newRow("YesNo") << Buttons::YesNo << Answer::Yes;
    QTest::newRow("YesNoCancel") << Buttons::YesNoCancel << Answer::Yes;
    // Abort rather than Retry: a caller that repeats its step on Retry would never finish once the
    // script has run out.
    QTest::newRow("AbortRetryIgnore ends loops") << Buttons::AbortRetryIgnore << Answer::Abort;
    QTest::newRow("RetryCancel ends loops") << Buttons::RetryCancel << Answer::Cancel;
}

void TestPrompts::emptyQueueDefaults()
{
    QFETCH(Buttons, buttons);
    QFETCH(Answer, expected);
    ScriptedPrompts p;
    QCOMPARE(tv::prompts().message(QStringLiteral("t"), buttons, Icon::None, {}), expected);
}

void TestPrompts::dialogsCancelledWhenQueueEmpty()
{
    ScriptedPrompts p;
    // The preset text is not taken as an answer: an unscripted input counts as cancelled, and so
    // do both file choices.
    QVERIFY(!tv::prompts().input({}, {}, QStringLiteral("preset")));
    QVERIFY(!tv::prompts().openFile({}));
    QVERIFY(!tv::prompts().folder({}, QStringLiteral("/")));
    QCOMPARE(p.count(), 3);
}

// Each queued answer is of the wrong kind for its ask. The message gets Yes, its empty-queue
// default, and the file dialog gets its preset name back. The text "x" must be used up by the
// message, or openFile would return it.
void TestPrompts::wrongKindOfAnswerIsNoted()
{
    ScriptedPrompts p;
    p.answerText(QStringLiteral("x"));
    p.answer(Answer::OK);
    QCOMPARE(tv::prompts().message(QStringLiteral("m"), Buttons::YesNo, Icon::None, {}), Answer::Yes);
    tv::FileDialogRequest r;
    r.fileName = QStringLiteral("preset.mdb");
    QCOMPARE(tv::prompts().openFile(r), std::optional<QString>(QStringLiteral("preset.mdb")));
    QCOMPARE(p.mismatches().size(), 2);
}

void TestPrompts::onAskSeesTheAskBeforeItIsAnswered()
{
    ScriptedPrompts p;
    int seen = 0;
    p.setOnAsk([&](const ScriptedPrompts::Ask &ask) {
        ++seen;
        // The answer is queued while the ask is already under way. Ignore differs from the
        // empty-queue default Abort, so getting it proves that the callback ran before the queue
        // was read.
        if (ask.kind == ScriptedPrompts::Kind::Message)
            p.answer(Answer::Ignore);
    });
    QCOMPARE(tv::prompts().message({}, Buttons::AbortRetryIgnore, Icon::Exclamation, {}), Answer::Ignore);
    QCOMPARE(seen, 1);
}

void TestPrompts::pipeFilterToQt_data()
{
    // Each text as given, then the patterns it stands for in a bracket of their own, in any
    // letter case.
    QTest::addColumn<QString>("pipe");
    QTest::addColumn<QString>("qt");
    // Pieces between bars pair up as text and pattern, and the pairs are joined with ";;". Here
    // *.mdb becomes *.[mM][dD][bB], while *.* becomes a plain * so that names without a dot match
    // too.
    QTest::newRow("catalogue") << "Access DBs (*.mdb)|*.mdb|Alle Dateien (*.*)|*.*"
                               << "Access DBs (*.mdb) (*.[mM][dD][bB]);;Alle Dateien (*.*) (*)";
    QTest::newRow("songs") << "Midi Files (*.mid)|*.mid|Riff Midi (*.rmi)|*.rmi|Voyetra Orchestrator (*.orc)|*.orc"
                           << "Midi Files (*.mid) (*.[mM][iI][dD]);;Riff Midi (*.rmi) (*.[rR][mM][iI]);;"
                              "Voyetra Orchestrator (*.orc) (*.[oO][rR][cC])";
    QTest::newRow("programs") << "Program (*)|*"
                              << "Program (*) (*)";
    // Semicolons between patterns become spaces, the separator Qt expects inside the bracket.
    QTest::newRow("several patterns") << "Midi-Files (*.mid;*.rmi)|*.mid;*.rmi"
                                      << "Midi-Files (*.mid;*.rmi) (*.[mM][iI][dD] *.[rR][mM][iI])";
    QTest::newRow("shown text without pattern") << "Programs|*.exe;*.com"
                                                << "Programs (*.[eE][xX][eE] *.[cC][oO][mM])";
    QTest::newRow("shown pattern differs from the real one") << "Songs (*.mid)|*.mid;*.rmi"
                                                             << "Songs (*.mid) (*.[mM][iI][dD] *.[rR][mM][iI])";
    // Only letters outside a class are doubled: [ab], 1 and ? stay as they are, and ä becomes
    // [äÄ].
    QTest::newRow("classes, digits and umlauts") << "X|*.[ab]1ä?"
                                                 << "X (*.[ab]1[äÄ]?)";
    // With no text to show, the pattern itself serves as the name.
    QTest::newRow("patterns only") << "|*.kar"
                                   << "*.kar (*.[kK][aA][rR])";
    QTest::newRow("empty") << ""
                           << "";
    // The bar at the end must not add an empty second filter.
    QTest::newRow("trailing bar") << "All (*.*)|*.*|"
                                  << "All (*.*) (*)";
}

void TestPrompts::pipeFilterToQt()
{
    QFETCH(QString, pipe);
    QFETCH(QString, qt);
    QCOMPARE(tv::qtFilterFromPipeFilter(pipe), qt);
}

QTEST_MAIN(TestPrompts)
#include "tst_prompts.moc"
