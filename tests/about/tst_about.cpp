// The about box (texts, memory figures, icon, splash on double click) and the help window.

#include "about/frmabout.h"
#include "about/helpwindow.h"
#include "desktop/startup.h"

#include "support/fakememorystatus.h"
#include "support/procmeminfo.h"

#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

using tv::frmAbout;
using tv::test::FakeMemoryStatus;
using tv::test::procMeminfoKB;

// Builds the real dialogs in the test process and reads their widgets back, driving them with
// simulated clicks. Qt Test runs the private slots in the order declared, feeds a slot from the
// one of the same name ending in _data, and calls cleanup() after every test function and data
// row. The splash and the help window are reached through program-wide functions, so a test may
// leave one open and rely on cleanup() to end it. Where a test needs fixed memory figures, a
// FakeMemoryStatus stands before the box is built; one test reads the machine's own.
class TestAbout : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void memoryArithmetic_data();
    void memoryArithmetic();
    void textsOfTheBox();
    void machineFiguresAgreeWithProcMeminfo();
    void iconAndButton();
    void doubleClickOnIconBringsSplashBack();
    void helpOpensAtContentsOwnedByMainWindow();
    void helpCoversEveryCommand_data();
    void helpCoversEveryCommand();
    void helpSaysNothingOutOfDate_data();
    void helpSaysNothingOutOfDate();
    void helpShowsTheToolbarPictures();
    void helpClosesWithMainWindow();
};

// Runs even when a check has failed and left its test early, so a splash or help window still open
// does not reach the next test.
void TestAbout::cleanup()
{
    tv::frmSplash::closeActive();
    tv::closeHelp();
    // The wait runs the event loop until helpWindow() gives null, so a window that goes only with
    // a later event is gone before the next test starts.
    QTRY_VERIFY(!tv::helpWindow());
}

// Each row gives the installed bytes and the load in percent, then the two KB figures expected of
// frmAbout. Available is the part not in use: 65536 KB at 25 % leaves 65536 * 0.75 = 49152.
void TestAbout::memoryArithmetic_data()
{
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<int>("load");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("available");
    QTest::newRow("64 MB at 25 %") << quint64(65536) * 1024 << 25 << qint64(65536) << qint64(49152);
    QTest::newRow("idle") << quint64(65536) * 1024 << 0 << qint64(65536) << qint64(65536);
    QTest::newRow("full") << quint64(65536) * 1024 << 100 << qint64(65536) << qint64(0);
    QTest::newRow("rounded") << quint64(1536) << 33 << qint64(2) << qint64(1);  // 1.5 KB; 1.5 - 0.495
    // 16777216 KB * 0.63 = 10569646.08, shown as 10569646. The byte count exceeds 32 bits, hence
    // the quint64 before the first multiplication.
    QTest::newRow("16 GB at 37 %") << quint64(16) * 1024 * 1024 * 1024 << 37 << qint64(16777216) << qint64(10569646);
}

void TestAbout::memoryArithmetic()
{
    QFETCH(quint64, bytes);
    QFETCH(int, load);
    QFETCH(qint64, total);
    QFETCH(qint64, available);
    const tv::MemoryFigures m{bytes, load};
    QCOMPARE(frmAbout::totalKB(m), total);
    QCOMPARE(frmAbout::availableKB(m), available);
}

// The label is one text with line breaks, so the test depends on the position of each line: 0 and
// 1 hold the maker and the trademark, 2 and 4 are blank, 5 and 6 carry the memory figures.
void TestAbout::textsOfTheBox()
{
    FakeMemoryStatus memory(quint64(65536) * 1024, 25);
    frmAbout box;
    QCOMPARE(box.windowTitle(), QStringLiteral("About tuneVAULT32..."));
    QCOMPARE(box.lblName()->text(), QStringLiteral("tuneVAULT32 Version: 2.50.50"));
    QVERIFY(box.lblName()->font().bold());
    const QStringList lines = box.lblInfo()->text().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 7);
    QVERIFY(lines[0].contains(QStringLiteral("kelvoWARE")));
    QVERIFY(lines[1].startsWith(QStringLiteral("Legal trademark: ")));
    QCOMPARE(lines[2], QString());
    QVERIFY(!lines[3].isEmpty());
    QCOMPARE(lines[4], QString());
    QCOMPARE(lines[5], QStringLiteral("65536 KB memory total"));
    QCOMPARE(lines[6], QStringLiteral("49152 KB memory available"));
    for (QLabel *l : {box.lblName(), box.lblInfo()})
        QCOMPARE(l->frameShape(), QFrame::NoFrame);
}

void TestAbout::machineFiguresAgreeWithProcMeminfo()
{
    // The box with the machine's own figures: total as MemTotal, available within half a
    // percent of the total from MemAvailable (the load is a whole percent).
    const qint64 before = procMeminfoKB("MemAvailable");
    frmAbout box;
    const qint64 after = procMeminfoKB("MemAvailable");
    const qint64 total = procMeminfoKB("MemTotal");
    QVERIFY(total > 0 && before > 0);
    const QStringList lines = box.lblInfo()->text().split(QLatin1Char('\n'));
    // value() gives an empty string for a missing line, so a shorter text fails the comparison
    // instead of stopping the program at an index out of range.
    QCOMPARE(lines.value(5), QString::number(total) + QStringLiteral(" KB memory total"));
    const QString suffix = QStringLiteral(" KB memory available");
    QVERIFY(lines.value(6).endsWith(suffix));
    // The check before it makes sure the suffix is there to be cut off, leaving the bare number to
    // parse.
    const qint64 shown = lines.value(6).chopped(suffix.size()).toLongLong();
    // Rounding the load to a whole percent shifts the result by up to half a percent of the total;
    // the 1 covers rounding to whole KB. With 16777216 KB in all, the slack is about 83887 KB.
    const double slack = 0.005 * double(total) + 1;
    // The reading may rise or fall between the two samples, so the lower and the upper bound are
    // picked by value, not by time.
    QVERIFY2(shown >= qMin(before, after) - slack && shown <= qMax(before, after) + slack,
             qPrintable(QStringLiteral("shown %1 KB, MemAvailable %2 to %3 KB of %4 KB")
                            .arg(shown)
                            .arg(qMin(before, after))
                            .arg(qMax(before, after))
                            .arg(total)));
}

void TestAbout::iconAndButton()
{
    FakeMemoryStatus memory(1024 * 1024, 10);
    frmAbout box;
    QCOMPARE(box.picIcon()->size(), QSize(64, 64));
    const QPixmap pm = box.picIcon()->pixmap();
    QVERIFY(!pm.isNull());
    // Compared in device independent units, so the check holds on a scaled screen too: at a ratio
    // of 2 the pixmap has 128 x 128 pixels and still counts as 64 x 64.
    QCOMPARE(pm.deviceIndependentSize().toSize(), QSize(64, 64));
    // something is drawn at the top left, not an empty picture
    const QImage img = pm.toImage();
    // Samples the middle of the image, counted in its real pixels, and asks only that it is not
    // fully transparent.
    QVERIFY(qAlpha(img.pixel(img.width() / 2, img.height() / 2)) > 0);
    QCOMPARE(box.cmdOK()->text(), QStringLiteral("OK"));
    QVERIFY(box.cmdOK()->isDefault());
    QVERIFY(!(box.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(box.windowFlags() & Qt::WindowMinimizeButtonHint));
    // no window icon, though the program has one
    QApplication::setWindowIcon(box.picIcon()->pixmap());
    // A widget without an icon of its own reports the application's, which is why one was set
    // first: without it the result would be null in either case.
    QVERIFY(box.windowIcon().isNull());
    // The application's icon outlives this test, so it is taken back for those that follow.
    QApplication::setWindowIcon(QIcon());

    box.show();
    QTest::mouseClick(box.cmdOK(), Qt::LeftButton);
    QVERIFY(!box.isVisible());
    // The box is shown without exec(), so the outcome is read from result() after the click.
    QCOMPARE(box.result(), int(QDialog::Accepted));
}

void TestAbout::doubleClickOnIconBringsSplashBack()
{
    FakeMemoryStatus memory(1024 * 1024, 10);
    QWidget mainWindow;
    mainWindow.resize(500, 400);
    mainWindow.show();
    const QRect before = mainWindow.geometry();
    frmAbout box(&mainWindow);
    box.show();
    // No splash may exist yet, or the one found after the double click would prove nothing.
    QVERIFY(!tv::frmSplash::active());
    QTest::mouseDClick(box.picIcon(), Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(!box.isVisible());
    QVERIFY(tv::frmSplash::active());
    QVERIFY(tv::frmSplash::active()->Timer1()->isActive());
    QCOMPARE(tv::frmSplash::active()->Timer1()->interval(), 3000);
    QVERIFY(mainWindow.isVisible());
    QCOMPARE(mainWindow.geometry(), before);
}

void TestAbout::helpOpensAtContentsOwnedByMainWindow()
{
    QWidget mainWindow;
    tv::frmHelp *help = tv::showHelpContents(&mainWindow);
    QVERIFY(help);
    QCOMPARE(help->parentWidget(), &mainWindow);
    // The parent gives ownership only: the help is still a top-level window, not a widget drawn
    // inside its parent.
    QVERIFY(help->isWindow());
    QVERIFY(help->isVisible());
    QCOMPARE(help->browser()->source(), tv::frmHelp::contentsUrl());
    QVERIFY(help->browser()->toPlainText().contains(QStringLiteral("Contents")));
    // a second F1 brings back the same window at its contents page
    help->browser()->scrollToAnchor(QStringLiteral("messages"));
    QCOMPARE(tv::showHelpContents(&mainWindow), help);
}

// Each row is a text the help page must contain, letter case included. Menu captions lose the &
// that marks their shortcut key, so "Ne&w Record" is looked for as "New Record", while the row
// keeps the caption as its name.
void TestAbout::helpCoversEveryCommand_data()
{
    QTest::addColumn<QString>("text");
    for (const char *key :
         {"open", "scan", "find", "sort", "sequenzer", "mixer", "config", "viewlyrics", "TogglePlayMode", "exit"})
        QTest::newRow(key) << QString::fromLatin1(key);
    for (const char *caption : {"&Copy file (no database action)",
                                "&Move file and database entry",
                                "&Rename file and database entry",
                                "&Delete file and database entry",
                                "E&xit",
                                "Ne&w Record",
                                "&Scan for Midi-Files",
                                "&Edit Record",
                                "&Undo Edit",
                                "U&pdate Record",
                                "&Copy Record to Clipboard",
                                "&Delete Record",
                                "&Acivate FindMode",
                                "&Run find",
                                "Delete all/selected records",
                                "Deac&tivate FindMode",
                                "&Configuration",
                                "&View logfile",
                                "&Repair and compact tuneVAULT32",
                                "Update &Midi-Info",
                                "Compare Files / tuneVAULT32",
                                "&Help Contents",
                                "&About",
                                "Export found records…",
                                "&Disks…"})
        QTest::newRow(caption) << QString::fromUtf8(caption).remove(QLatin1Char('&'));
    // what the program stores and where, and the command line's commands
    for (const char *fact :
         {"\"C (no KeySign)\"", "\"no Copyright found\"", "~/.local/share/tuneVAULT32/", "UUID", "//nas/music",
          "tunevault-cli --help", "create [FILE]", "info SONG", "scan FOLDER", "--volume NAME", "find [CRITERIA]",
          "disks", "duplicates", "tunevault-cli repair", "tunevault-cli restore BACKUP", "Without --catalogue FILE",
          "tunevault-cli create", "-wal", "GNU General Public License"})
        QTest::newRow(fact) << QString::fromUtf8(fact);
}

void TestAbout::helpSaysNothingOutOfDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("the catalogue in the program's folder") << "in the program's folder";
    QTest::newRow("every disk needs a label") << "must have a volume label";
    QTest::newRow("a key signature the program never stores") << "C major";
    QTest::newRow("a copyright text the program never stores") << "No copyright found";
}

// The reverse of helpCoversEveryCommand: the row's text must not occur. A page without text would
// satisfy this, but not the rows of the other test.
void TestAbout::helpSaysNothingOutOfDate()
{
    QFETCH(QString, text);
    QTextBrowser b;
    b.setSource(tv::frmHelp::contentsUrl());
    QVERIFY2(!b.toPlainText().simplified().contains(text), qPrintable(text));
}

void TestAbout::helpCoversEveryCommand()
{
    QFETCH(QString, text);
    // The function is called once per row; the static keeps the page's text, so it is loaded and
    // laid out only for the first.
    static QString plain;
    if (plain.isEmpty()) {
        QTextBrowser b;
        b.setSource(tv::frmHelp::contentsUrl());
        // simplified() turns line breaks and runs of spaces into single spaces, so a phrase is
        // found wherever the page breaks it.
        plain = b.toPlainText().simplified();
    }
    QVERIFY2(plain.contains(text), qPrintable(text));
}

void TestAbout::helpShowsTheToolbarPictures()
{
    const QStringList keys{QStringLiteral("open"),   QStringLiteral("scan"),       QStringLiteral("find"),
                           QStringLiteral("sort"),   QStringLiteral("sequenzer"),  QStringLiteral("mixer"),
                           QStringLiteral("config"), QStringLiteral("viewlyrics"), QStringLiteral("TogglePlayMode"),
                           QStringLiteral("exit")};
    QWidget mainWindow;
    {
        QStringList asked;
        // The source notes each key it is asked for. It holds a reference to the local list, so it
        // must be taken away again before this block ends.
        tv::setHelpToolbarIcons([&asked](const QString &key) {
            asked.append(key);
            QPixmap pm(22, 22);
            pm.fill(Qt::red);
            return QIcon(pm);
        });
        tv::frmHelp *help = tv::showHelpContents(&mainWindow);
        help->browser()->scrollToAnchor(QStringLiteral("toolbar"));
        help->grab();  // draws the page where the pictures stand
        tv::setHelpToolbarIcons({});
        // A picture may be asked for more than once and in no fixed order; without repeats and
        // sorted, the list must match the keys exactly, with none missing and none extra.
        asked.removeDuplicates();
        asked.sort();
        QStringList expected = keys;
        expected.sort();
        QCOMPARE(asked, expected);
    }
    // The second half needs a new window, since the first has already loaded its pictures from the
    // red source.
    tv::closeHelp();
    QTRY_VERIFY(!tv::helpWindow());
    // without a source a picture is empty, not Qt's sign of a missing image
    tv::frmHelp *help = tv::showHelpContents(&mainWindow);
    const QVariant v = help->browser()->loadResource(QTextDocument::ImageResource,
                                                     QUrl(QStringLiteral("qrc:/help/toolbar-exit.png")));
    const QImage img = v.value<QPixmap>().toImage();
    QCOMPARE(img.size() / img.devicePixelRatio(), QSize(22, 22));
    QCOMPARE(qAlpha(img.pixel(11, 11)), 0);
}

// Covers both ends of the window: closed by closeHelp(), and destroyed with its owner. The
// QPointer turns null when the window is really deleted, which a hidden window would not show.
void TestAbout::helpClosesWithMainWindow()
{
    auto *mainWindow = new QWidget;
    QPointer<tv::frmHelp> help = tv::showHelpContents(mainWindow);
    QVERIFY(help);
    tv::closeHelp();
    QTRY_VERIFY(help.isNull());
    QVERIFY(!tv::helpWindow());

    help = tv::showHelpContents(mainWindow);
    delete mainWindow;  // the owner goes: its help window goes with it
    // Deleting a parent deletes its children before it returns, so this is checked at once,
    // without the wait closeHelp() needs.
    QVERIFY(help.isNull());
    QVERIFY(!tv::helpWindow());
}

// Supplies a main() with the QApplication that widgets need. The class is declared in a .cpp file,
// so its moc output has to be included after it.
QTEST_MAIN(TestAbout)
#include "tst_about.moc"
