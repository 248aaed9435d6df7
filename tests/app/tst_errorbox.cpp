// The error report box and the plain error boxes.

#include "app/scriptedprompts.h"
#include "desktop/errorreport.h"

#include "platform/tverror.h"

#include <QCursor>
#include <QGuiApplication>
#include <QtTest>
#include <stdexcept>

using tv::Answer;
using tv::ScriptedPrompts;
using tv::TvError;

class TestErrorBox : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void promptTitleAndButtons();
    void emptyDescriptionStillGivesTwoLineBreaks();
    void currentExceptionIsTheErrorReported();
    void pointerDuringAndAfterTheBox_data();
    void pointerDuringAndAfterTheBox();
    void retryRunsTheStepAgain();
    void persistingErrorUntilIgnoreOrAbort_data();
    void persistingErrorUntilIgnoreOrAbort();
    void plainErrorForm();
    void driveErrorsSayDriveNotReady_data();
    void driveErrorsSayDriveNotReady();
};

void TestErrorBox::cleanup()
{
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

void TestErrorBox::promptTitleAndButtons()
{
    ScriptedPrompts p;
    p.answer(Answer::Ignore);
    const Answer a = tv::ShowErrorBox(QStringLiteral("Error on delete"), QStringLiteral("p_DeleteMoreRecords"),
                                      TvError(3022, QStringLiteral("Duplicate value")));
    QCOMPARE(a, Answer::Ignore);
    QCOMPARE(p.count(), 1);
    QCOMPARE(p.last().text, QStringLiteral("Error on delete\n\r\n\rDuplicate value"));
    QCOMPARE(p.last().title, QStringLiteral("tuneVAULT32"));
    QCOMPARE(p.last().buttons, tv::Buttons::AbortRetryIgnore);
    QCOMPARE(p.last().icon, tv::Icon::Exclamation);
    // the source is not shown
    QVERIFY(!p.last().text.contains(QStringLiteral("p_DeleteMoreRecords")));
}

void TestErrorBox::emptyDescriptionStillGivesTwoLineBreaks()
{
    ScriptedPrompts p;
    tv::ShowErrorBox(QStringLiteral("oops! it's not a feature, it's a bug"), QStringLiteral("SortField"),
                     TvError(5, QString()));
    // The separator is added without looking at the description, so with an empty one the text
    // ends in the line breaks.
    QCOMPARE(p.last().text, QStringLiteral("oops! it's not a feature, it's a bug\n\r\n\r"));
}

void TestErrorBox::currentExceptionIsTheErrorReported()
{
    ScriptedPrompts p;
    try {
        throw TvError(3021, QStringLiteral("No current record."));
    } catch (...) {
        tv::ShowErrorBox(QStringLiteral("m"), QStringLiteral("s"));
    }
    QCOMPARE(p.last().text, QStringLiteral("m\n\r\n\rNo current record."));
    try {
        throw std::runtime_error("bad thing");
    } catch (...) {
        tv::ShowErrorBox(QStringLiteral("m"), QStringLiteral("s"));
    }
    QCOMPARE(p.last().text, QStringLiteral("m\n\r\n\rbad thing"));
}

void TestErrorBox::pointerDuringAndAfterTheBox_data()
{
    QTest::addColumn<Answer>("answer");
    // Retry and Ignore go back to the work, so the busy pointer has to return; Abort ends the work
    // and leaves the normal one.
    QTest::addColumn<bool>("busyAfter");
    QTest::newRow("Retry") << Answer::Retry << true;
    QTest::newRow("Ignore") << Answer::Ignore << true;
    QTest::newRow("Abort") << Answer::Abort << false;
}

void TestErrorBox::pointerDuringAndAfterTheBox()
{
    QFETCH(Answer, answer);
    QFETCH(bool, busyAfter);
    ScriptedPrompts p;
    // A shape the box is not expected to show, so the check below also fails if the hook never
    // ran.
    Qt::CursorShape during = Qt::BlankCursor;
    p.setOnAsk([&](const ScriptedPrompts::Ask &) {
        const QCursor *c = QGuiApplication::overrideCursor();
        // No override at all counts as the arrow, as the user then sees the normal pointer.
        during = c ? c->shape() : Qt::ArrowCursor;
    });
    p.answer(answer);
    // Stands for the caller's busy state, which ShowErrorBox has to suspend while it asks.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    tv::ShowErrorBox(QStringLiteral("m"), QStringLiteral("s"), TvError(7, QStringLiteral("Out of memory")));
    QCOMPARE(during, Qt::ArrowCursor);
    const QCursor *after = QGuiApplication::overrideCursor();
    if (busyAfter) {
        QVERIFY(after);
        QCOMPARE(after->shape(), Qt::WaitCursor);
    } else {
        // Either an arrow override or none is accepted after Abort; only a pointer that still
        // looks busy fails.
        QVERIFY(!after || after->shape() == Qt::ArrowCursor);
    }
}

void TestErrorBox::retryRunsTheStepAgain()
{
    ScriptedPrompts p;
    p.answer(Answer::Retry);
    p.answer(Answer::Retry);
    int runs = 0;
    const Answer a = tv::runWithErrorBox(QStringLiteral("Error on save"), QStringLiteral("cmdUpdate_Click"), [&] {
        // Throws in runs 1 and 2 and passes in run 3, which uses up exactly the two Retry answers
        // queued above.
        if (++runs < 3)
            throw TvError(3260, QStringLiteral("locked"));
    });
    // OK is not among the box's buttons, so callers can tell a step that finished in the end from
    // one that was ignored or aborted.
    QCOMPARE(a, Answer::OK);
    QCOMPARE(runs, 3);
    QCOMPARE(p.count(), 2);

    // a step that works shows no box
    p.clear();
    QCOMPARE(tv::runWithErrorBox(QStringLiteral("m"), QStringLiteral("s"), [] {}), Answer::OK);
    QCOMPARE(p.count(), 0);
}

void TestErrorBox::persistingErrorUntilIgnoreOrAbort_data()
{
    QTest::addColumn<Answer>("last");
    QTest::newRow("Ignore goes on") << Answer::Ignore;
    QTest::newRow("Abort ends") << Answer::Abort;
}

void TestErrorBox::persistingErrorUntilIgnoreOrAbort()
{
    QFETCH(Answer, last);
    ScriptedPrompts p;
    p.answer(Answer::Retry);
    p.answer(Answer::Retry);
    p.answer(last);
    int runs = 0;
    const Answer a = tv::runWithErrorBox(QStringLiteral("Error on delete"), QStringLiteral("x"), [&] {
        ++runs;
        throw TvError(70, QStringLiteral("Permission denied"));
    });
    QCOMPARE(a, last);
    QCOMPARE(runs, 3);
    QCOMPARE(p.count(), 3);
    const QStringList texts = p.messageTexts();
    QCOMPARE(texts.count(texts.first()), 3);  // the same text each time
}

void TestErrorBox::plainErrorForm()
{
    ScriptedPrompts p;
    const QString where = tv::errorLocation(QStringLiteral("modFileHandling"), QStringLiteral("p_FileCopy"));
    QCOMPARE(where, QStringLiteral("( modFileHandling.(Allgemein)_p_FileCopy)"));
    tv::showPlainError(TvError(53, QStringLiteral("File not found")), where);
    QCOMPARE(p.last().text, QStringLiteral("File not found( modFileHandling.(Allgemein)_p_FileCopy)"));
    QCOMPARE(p.last().buttons, tv::Buttons::OK);
    QCOMPARE(p.last().icon, tv::Icon::None);
    QCOMPARE(p.last().title, QStringLiteral("tuneVAULT32"));
}

void TestErrorBox::driveErrorsSayDriveNotReady_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("drive");
    // 67 and 72 lie just outside the range 68 to 71 that counts as a drive error, so a limit off
    // by one fails here.
    QTest::newRow("67") << 67 << false;
    QTest::newRow("68") << 68 << true;
    QTest::newRow("69") << 69 << true;
    QTest::newRow("70") << 70 << true;
    QTest::newRow("71") << 71 << true;
    QTest::newRow("72") << 72 << false;
    QTest::newRow("53") << 53 << false;
}

void TestErrorBox::driveErrorsSayDriveNotReady()
{
    QFETCH(int, number);
    QFETCH(bool, drive);
    ScriptedPrompts p;
    tv::showDriveOrPlainError(TvError(number, QStringLiteral("desc")),
                              tv::errorLocation(QStringLiteral("frmWinSeek"), QStringLiteral("DirDiver")));
    QCOMPARE(p.count(), 1);
    if (drive) {
        QCOMPARE(p.last().text, QStringLiteral("Drive not ready"));
        QCOMPARE(p.last().icon, tv::Icon::Critical);
    } else {
        QCOMPARE(p.last().text, QStringLiteral("desc( frmWinSeek.(Allgemein)_DirDiver)"));
        QCOMPARE(p.last().icon, tv::Icon::None);
    }
    QCOMPARE(p.last().buttons, tv::Buttons::OK);
    QCOMPARE(p.last().title, QStringLiteral("tuneVAULT32"));
}

// The override cursor needs a GUI application object, which the guiless variant of this macro
// would not create.
QTEST_MAIN(TestErrorBox)
#include "tst_errorbox.moc"
