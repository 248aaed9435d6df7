// The Qt implementation of the prompts: a timer plays the user on the dialog that is up, so the
// real dialogs are shown, answered and read back.

#include "app/prompts.h"
#include "desktop/sessionclose.h"
#include "desktop/startup.h"
#include "support/modaldriver.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QScreen>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using tv::Answer;
using tv::Buttons;
using tv::Icon;

using tv::test::ModalDriver;

class TestQtPrompts : public QObject {
    Q_OBJECT
private slots:
    void messageBoxShowsWhatWasAsked();
    void boxStaysAboveTheSplash();
    void buttonSetsGiveTheirAnswers_data();
    void buttonSetsGiveTheirAnswers();
    void closingABoxWithoutAButton_data();
    void closingABoxWithoutAButton();
    void inputBoxReturnsTextOrCancel();
    void boxesAreWideEnoughForTheirTitles_data();
    void boxesAreWideEnoughForTheirTitles();
    void inputBoxShowsItsWholePath_data();
    void inputBoxShowsItsWholePath();
    void openFileDialogUsesFilterAndPreset();
    void filtersShowTheirTextsAndMatchAnyCase_data();
    void filtersShowTheirTextsAndMatchAnyCase();
    void desktopDialogExceptForPrograms();
    void sessionEndAnswersTheOpenDialogs_data();
    void sessionEndAnswersTheOpenDialogs();
    void manyTerminateSignalsNeverBlockTheHandler();
};

namespace {

// The names a filter combo of Qt's file dialog shows.
QStringList shownFilters(QFileDialog *d)
{
    QStringList names;
    if (auto *combo = d->findChild<QComboBox *>(QStringLiteral("fileTypeCombo")))
        for (int i = 0; i < combo->count(); ++i)
            names.append(combo->itemText(i));
    return names;
}

// The files Qt's file dialog lists (and lets the user pick) in its folder, sorted.
QStringList listedFiles(QFileDialog *d)
{
    QStringList names;
    auto *model = d->findChild<QFileSystemModel *>();
    if (!model)
        return names;
    const QModelIndex folder = model->index(d->directory().absolutePath());
    for (int r = 0; r < model->rowCount(folder); ++r) {
        const QModelIndex i = model->index(r, 0, folder);
        if (!model->isDir(i) && (model->flags(i) & Qt::ItemIsEnabled))
            names.append(model->fileName(i));
    }
    names.sort();
    return names;
}

const QString kSongFilter = QStringLiteral(
    "Midi Files (*.mid)|*.mid|Riff Midi (*.rmi)|*.rmi|Voyetra Orchestrator (*.orc)|*.orc");
const QString kCatalogueFilter = QStringLiteral("Access DBs (*.mdb)|*.mdb|Alle Dateien (*.*)|*.*");

}  // namespace

void TestQtPrompts::messageBoxShowsWhatWasAsked()
{
    QString text, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    ModalDriver driver;
    driver.whenShown<QMessageBox>([&](QMessageBox *b) {
        text = b->text();
        title = b->windowTitle();
        icon = b->icon();
        buttons = int(b->buttons().size());
        b->button(QMessageBox::Ignore)->click();
    });
    const Answer a = tv::prompts().message(QStringLiteral("Error on delete\n\r\n\rLocked"), Buttons::AbortRetryIgnore,
                                           Icon::Exclamation, QStringLiteral("tuneVAULT32"));
    TV_VERIFY_DRIVER(driver);
    QCOMPARE(a, Answer::Ignore);
    QCOMPARE(text, QStringLiteral("Error on delete\n\nLocked"));  // the two line breaks, shown as such
    QCOMPARE(title, QStringLiteral("tuneVAULT32"));
    QCOMPARE(icon, QMessageBox::Warning);
    QCOMPARE(buttons, 3);
}

void TestQtPrompts::boxStaysAboveTheSplash()
{
    bool onTop = false;
    ModalDriver driver;
    driver.whenShown<QMessageBox>([&](QMessageBox *b) {
        onTop = b->windowFlags() & Qt::WindowStaysOnTopHint;
        b->button(QMessageBox::Ok)->click();
    });
    tv::frmSplash::showSplash();
    tv::prompts().message(QStringLiteral("oops"), Buttons::OK, Icon::None, QStringLiteral("tuneVAULT32"));
    TV_VERIFY_DRIVER(driver);
    QVERIFY(onTop);
    tv::frmSplash::closeActive();

    // without a splash a box is an ordinary window
    onTop = true;
    driver.whenShown<QMessageBox>([&](QMessageBox *b) {
        onTop = b->windowFlags() & Qt::WindowStaysOnTopHint;
        b->button(QMessageBox::Ok)->click();
    });
    tv::prompts().message(QStringLiteral("oops"), Buttons::OK, Icon::None, QStringLiteral("tuneVAULT32"));
    TV_VERIFY_DRIVER(driver);
    QVERIFY(!onTop);
}

void TestQtPrompts::buttonSetsGiveTheirAnswers_data()
{
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<int>("click");  // QMessageBox::StandardButton
    QTest::addColumn<Answer>("answer");
    QTest::newRow("OK") << Buttons::OK << int(QMessageBox::Ok) << Answer::OK;
    QTest::newRow("Yes") << Buttons::YesNo << int(QMessageBox::Yes) << Answer::Yes;
    QTest::newRow("No") << Buttons::YesNo << int(QMessageBox::No) << Answer::No;
    QTest::newRow("Abort") << Buttons::AbortRetryIgnore << int(QMessageBox::Abort) << Answer::Abort;
    QTest::newRow("Retry") << Buttons::AbortRetryIgnore << int(QMessageBox::Retry) << Answer::Retry;
    QTest::newRow("Cancel") << Buttons::YesNoCancel << int(QMessageBox::Cancel) << Answer::Cancel;
}

void TestQtPrompts::buttonSetsGiveTheirAnswers()
{
    QFETCH(Buttons, buttons);
    QFETCH(int, click);
    QFETCH(Answer, answer);
    ModalDriver driver;
    driver.whenShown<QMessageBox>([click](QMessageBox *b) { b->button(QMessageBox::StandardButton(click))->click(); });
    QCOMPARE(tv::prompts().message(QStringLiteral("?"), buttons, Icon::Question, QStringLiteral("t")), answer);
    TV_VERIFY_DRIVER(driver);
}

void TestQtPrompts::closingABoxWithoutAButton_data()
{
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<Answer>("answer");
    QTest::newRow("Yes/No is No") << Buttons::YesNo << Answer::No;
    QTest::newRow("Abort/Retry/Ignore is Abort") << Buttons::AbortRetryIgnore << Answer::Abort;
    QTest::newRow("OK is OK") << Buttons::OK << Answer::OK;
}

void TestQtPrompts::closingABoxWithoutAButton()
{
    QFETCH(Buttons, buttons);
    QFETCH(Answer, answer);
    ModalDriver driver;
    driver.whenShown<QMessageBox>([](QMessageBox *b) { QTest::keyClick(b, Qt::Key_Escape); });
    QCOMPARE(tv::prompts().message(QStringLiteral("?"), buttons, Icon::None, QStringLiteral("t")), answer);
    TV_VERIFY_DRIVER(driver);
}

void TestQtPrompts::inputBoxReturnsTextOrCancel()
{
    QString preset;
    ModalDriver driver;
    driver.whenShown<QInputDialog>([&](QInputDialog *d) {
        preset = d->textValue();
        d->setTextValue(QStringLiteral("/music/new name.mid"));
        d->accept();
    });
    const auto text = tv::prompts().input(QStringLiteral("Please enter the new filename"),
                                          QStringLiteral("tuneVAULT32"), QStringLiteral("/music/old.mid"));
    QCOMPARE(preset, QStringLiteral("/music/old.mid"));
    QCOMPARE(text, std::optional<QString>(QStringLiteral("/music/new name.mid")));

    driver.whenShown<QInputDialog>([](QInputDialog *d) { d->reject(); });
    QVERIFY(!tv::prompts().input(QStringLiteral("p"), QStringLiteral("t"), QStringLiteral("x")));
    TV_VERIFY_DRIVER(driver);
}

namespace {

// The width of a title as a window manager's bar draws it (bold, in the title font).
int titleAdvance(const QString &title)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title);
}

int screenWidth() { return QGuiApplication::primaryScreen()->availableGeometry().width(); }

}  // namespace

void TestQtPrompts::boxesAreWideEnoughForTheirTitles_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("title");
    QTest::newRow("message box, short text") << "message"
                                             << "tuneVAULT32 2 Find";
    QTest::newRow("message box, other title") << "message"
                                              << "tuneVAULT32 Delete record";
    QTest::newRow("input box") << "input"
                               << "tuneVAULT32 Rename file and database entry";
}

// The title and the bar's buttons (three, a square of the font's height each) fit the box.
void TestQtPrompts::boxesAreWideEnoughForTheirTitles()
{
    QFETCH(QString, dialog);
    QFETCH(QString, title);
    int width = 0;
    ModalDriver driver;
    driver.whenShown<QDialog>([&](QDialog *d) {
        width = d->width();
        d->reject();
    });
    if (dialog == QLatin1String("message"))
        tv::prompts().message(QStringLiteral("?"), Buttons::OK, Icon::Exclamation, title);
    else
        tv::prompts().input(QStringLiteral("?"), title, QString());
    TV_VERIFY_DRIVER(driver);
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    const int needed = titleAdvance(title) + 3 * QFontMetrics(font).height();
    QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 px wide, the title needs %2").arg(width).arg(needed)));
}

void TestQtPrompts::inputBoxShowsItsWholePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("a path of a rename") << "/media/user/MUSICSTICK/Pop/Eighties/Various/Take On Me (Extended).mid";
    QTest::newRow("longer than the screen is wide")
        << QStringLiteral("/media/user/MUSICSTICK/") + QString(300, 'x') + QStringLiteral(".mid");
}

// The rename box's line shows the whole path it holds, as far as the screen allows; the box
// never grows past the screen.
void TestQtPrompts::inputBoxShowsItsWholePath()
{
    QFETCH(QString, path);
    int editWidth = 0;
    int needed = 0;
    int boxWidth = 0;
    ModalDriver driver;
    driver.whenShown<QInputDialog>([&](QInputDialog *d) {
        auto *edit = d->findChild<QLineEdit *>();
        QVERIFY(edit);
        editWidth = edit->contentsRect().width();
        needed = edit->fontMetrics().horizontalAdvance(path) + edit->textMargins().left() + edit->textMargins().right();
        boxWidth = d->frameGeometry().width();
        d->reject();
    });
    tv::prompts().input(QStringLiteral("Please enter the new filename"), QStringLiteral("tuneVAULT32"), path);
    TV_VERIFY_DRIVER(driver);
    QVERIFY2(boxWidth <= screenWidth(), qPrintable(QString::number(boxWidth)));
    if (needed < screenWidth() * 2 / 3)
        QVERIFY2(editWidth >= needed,
                 qPrintable(QStringLiteral("%1 px wide, the path needs %2").arg(editWidth).arg(needed)));
    else
        QVERIFY2(boxWidth >= screenWidth() * 3 / 4, qPrintable(QString::number(boxWidth)));
}

void TestQtPrompts::openFileDialogUsesFilterAndPreset()
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("SONGS.MDB")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QStringList filters;
    QString title;
    ModalDriver driver;
    driver.whenShown<QFileDialog>([&](QFileDialog *d) {
        filters = shownFilters(d);
        title = d->windowTitle();
        // The user types the name and opens the file. The dialog lists its folder in the
        // background, and a listing that comes in after the typing may put the preset name
        // back: the user opens only a choice that holds (the preset's missing file would
        // raise a box of its own), and types again until it does.
        const QString name = f.fileName();
        auto *edit = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        (void)QTest::qWaitFor(
            [d, edit, name] {
                if (edit)
                    edit->setText(QFileInfo(name).fileName());
                const QStringList chosen = d->selectedFiles();
                if (chosen.size() == 1
                    && QFileInfo(chosen.first()).canonicalFilePath() == QFileInfo(name).canonicalFilePath())
                    QMetaObject::invokeMethod(d, "accept");
                return !d->isVisible();
            },
            10000);
        if (d->isVisible())
            d->reject();
    });
    tv::FileDialogRequest r;
    r.title = QStringLiteral("tuneVAULT Open database");
    r.filter = kCatalogueFilter;
    r.defaultExt = QStringLiteral("MDB");
    r.fileName = dir.filePath(QStringLiteral("gone.mdb"));
    const auto chosen = tv::prompts().openFile(r);
    QCOMPARE(title, QStringLiteral("tuneVAULT Open database"));
    QCOMPARE(filters, (QStringList{QStringLiteral("Access DBs (*.mdb)"), QStringLiteral("Alle Dateien (*.*)")}));
    QVERIFY(chosen);
    QCOMPARE(QFileInfo(*chosen).canonicalFilePath(), QFileInfo(f.fileName()).canonicalFilePath());

    driver.whenShown<QFileDialog>([](QFileDialog *d) { d->reject(); });
    QVERIFY(!tv::prompts().openFile(r));
    TV_VERIFY_DRIVER(driver);
}

void TestQtPrompts::filtersShowTheirTextsAndMatchAnyCase_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QStringList>("listed");
    const QStringList songs{QStringLiteral("Midi Files (*.mid)"), QStringLiteral("Riff Midi (*.rmi)"),
                            QStringLiteral("Voyetra Orchestrator (*.orc)")};
    const QStringList catalogues{QStringLiteral("Access DBs (*.mdb)"), QStringLiteral("Alle Dateien (*.*)")};
    QTest::newRow("Midi Files") << kSongFilter << songs << 0 << QStringList{"SONG.MID", "Song.Mid", "song.mid"};
    QTest::newRow("Riff Midi") << kSongFilter << songs << 1 << QStringList{"TRACK.RMI"};
    QTest::newRow("Access DBs") << kCatalogueFilter << catalogues << 0 << QStringList{"SONGS.MDB", "old.mdb"};
    QTest::newRow("Alle Dateien: every file, with a dot or without")
        << kCatalogueFilter << catalogues << 1
        << QStringList{"README", "SONG.MID", "SONGS.MDB", "Song.Mid", "TRACK.RMI", "notes.txt", "old.mdb", "song.mid"};
}

void TestQtPrompts::filtersShowTheirTextsAndMatchAnyCase()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, shown);
    QFETCH(int, chosen);
    QFETCH(QStringList, listed);
    QTemporaryDir dir;
    for (const char *name :
         {"SONG.MID", "song.mid", "Song.Mid", "TRACK.RMI", "SONGS.MDB", "old.mdb", "notes.txt", "README"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QStringList names;
    QStringList files;
    ModalDriver driver;
    driver.whenShown<QFileDialog>([&](QFileDialog *d) {
        names = shownFilters(d);
        d->selectNameFilter(d->nameFilters().value(chosen));
        // the folder is listed in the background; the comparison below says what it came to
        (void)QTest::qWaitFor([&] { return (files = listedFiles(d)) == listed; }, 10000);
        d->reject();
    });
    tv::FileDialogRequest r;
    r.title = QStringLiteral("tuneVAULT");
    r.filter = filter;
    r.initialDir = dir.path();
    QVERIFY(!tv::prompts().openFile(r));
    TV_VERIFY_DRIVER(driver);
    QCOMPARE(names, shown);
    QCOMPARE(files, listed);
}

void TestQtPrompts::desktopDialogExceptForPrograms()
{
    // Qt's own dialog comes up here for want of a desktop's; what counts is what was asked.
    for (const bool programs : {false, true}) {
        bool nativeRefused = !programs;
        ModalDriver driver;
        driver.whenShown<QFileDialog>([&](QFileDialog *d) {
            nativeRefused = d->testOption(QFileDialog::DontUseNativeDialog);
            d->reject();
        });
        tv::FileDialogRequest r;
        r.filter = programs ? QStringLiteral("Program (*)|*") : kSongFilter;
        r.executablesOnly = programs;
        QVERIFY(!tv::prompts().openFile(r));
        TV_VERIFY_DRIVER(driver);
        QCOMPARE(nativeRefused, programs);
    }
}

void TestQtPrompts::sessionEndAnswersTheOpenDialogs_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<Answer>("expected");
    QTest::newRow("error report box") << "message" << Buttons::AbortRetryIgnore << Answer::Abort;
    QTest::newRow("question") << "message" << Buttons::YesNo << Answer::No;
    QTest::newRow("yes, no, cancel") << "message" << Buttons::YesNoCancel << Answer::Cancel;
    QTest::newRow("note") << "message" << Buttons::OK << Answer::OK;
    QTest::newRow("open file") << "file" << Buttons::OK << Answer::Cancel;
    QTest::newRow("folder") << "folder" << Buttons::OK << Answer::Cancel;
    QTest::newRow("input") << "input" << Buttons::OK << Answer::Cancel;
}

// The end of the session while a dialog is up: the dialog ends with its close box's answer,
// and a dialog asked for afterwards is not shown at all.
void TestQtPrompts::sessionEndAnswersTheOpenDialogs()
{
    QFETCH(QString, dialog);
    QFETCH(Buttons, buttons);
    QFETCH(Answer, expected);
    tv::resetSessionEnd();
    QWidget other;
    other.show();
    bool wasUp = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!QApplication::activeModalWidget())
            return;
        poll.stop();
        wasUp = true;
        tv::beginSessionEnd(nullptr);
    });
    poll.start(10);
    auto ask = [&]() -> Answer {
        if (dialog == QLatin1String("message"))
            return tv::prompts().message(QStringLiteral("Exit tuneVAULT32?"), buttons, Icon::Question,
                                         QStringLiteral("tuneVAULT32"));
        std::optional<QString> text;
        if (dialog == QLatin1String("file")) {
            tv::FileDialogRequest r;
            r.title = QStringLiteral("tuneVAULT Open database");
            text = tv::prompts().openFile(r);
        } else if (dialog == QLatin1String("folder")) {
            text = tv::prompts().folder(QString(), QDir::tempPath());
        } else {
            text = tv::prompts().input(QStringLiteral("p"), QStringLiteral("t"), QStringLiteral("x"));
        }
        return text ? Answer::OK : Answer::Cancel;
    };
    ModalDriver unanswered;  // arms nothing: a dialog the session leaves up fails the row
    QCOMPARE(ask(), expected);
    QVERIFY(wasUp);
    TV_VERIFY_DRIVER(unanswered);  // ended by the session, not by the driver
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(!other.isVisible());  // the other windows close with the session
    // asked afterwards: answered at once, nothing shown
    bool shown = false;
    QTimer::singleShot(0, &other, [&] { shown = QApplication::activeModalWidget() != nullptr; });
    QCOMPARE(ask(), expected);
    QCoreApplication::processEvents();
    QVERIFY(!shown);
    tv::resetSessionEnd();
}

// SIGTERM sent again and again while the event loop does not turn (a desktop that repeats
// its request while a long step runs): each signal's byte finds the self-pipe full at some
// point, and the handler must then drop it instead of waiting for a reader that never comes
// (the program would hang in its own handler, deaf to everything). A child process takes the
// signals, so a handler that blocks fails the test instead of hanging it.
void TestQtPrompts::manyTerminateSignalsNeverBlockTheHandler()
{
    tv::resetSessionEnd();
    auto window = std::make_unique<QWidget>();
    tv::endSessionOnTerminate(window.get(), {});
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        for (int i = 0; i < 20000; ++i)
            ::raise(SIGTERM);
        ::_exit(0);
    }
    int status = 0;
    pid_t ended = 0;
    for (int waited = 0; waited < 1000 && ended == 0; ++waited) {
        ended = ::waitpid(child, &status, WNOHANG);
        if (ended == 0)
            ::usleep(10000);
    }
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    // the bytes left in the pipe end nothing here: the window and its notifier go first
    window.reset();
    ::signal(SIGTERM, SIG_DFL);
    tv::resetSessionEnd();
    QVERIFY2(ended == child, "the signal handler blocked on a full self-pipe");
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

QTEST_MAIN(TestQtPrompts)
#include "tst_qtprompts.moc"
