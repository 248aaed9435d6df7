// The file menu's delete through the main window on a real catalogue and real song files: a
// catalogue that cannot be written keeps the song file, a file that cannot go keeps the record,
// and the window's command states follow the set the delete leaves.

#include "support/mainfixture.h"

#include "catalogue/database.h"
#include "desktop/errorreport.h"
#include "files/filehandling.h"
#include "support/readonlybind.h"
#include "support/tmpfsmount.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

using namespace tv;
using tv::test::MainFixture;
using tv::test::ReadOnlyBind;
using tv::test::TmpfsMount;

namespace {

// 204 bytes: the four letters "MThd" and 200 filler bytes. The tests look only at the names and
// the existence of the song files, so the content need not play.
const QByteArray kSong = QByteArray("MThd") + QByteArray(200, 'x');
// The tail expected on a refusal message. Rows with a known text append it to that text; rows with
// an empty message check only that the last prompt ends with it.
const QString kDeleteLocation = QStringLiteral("( modFileHandling.(Allgemein)_p_FileDelete)");

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// A write transaction of another process on a catalogue, held until the object goes.
class LockingProcess {
public:
    // BEGIN IMMEDIATE takes SQLite's write lock at once, and the child prints its line only after
    // that, so reading "locked" proves the lock is held. Without python3, or when the child fails
    // before printing, locked() stays false and the test skips.
    explicit LockingProcess(const QString &catalogue)
    {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            return;
        m_process.start(python, {QStringLiteral("-c"),
                                 QStringLiteral("import sqlite3, sys\n"
                                                "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                                "c.execute('BEGIN IMMEDIATE')\n"
                                                "print('locked', flush=True)\n"
                                                "sys.stdin.read()\n"
                                                "c.execute('ROLLBACK')\n"),
                                 catalogue});
        // Output may arrive in pieces, so the loop waits until a whole line is there. A wait of 30
        // s without data, or the child's end, leaves m_locked false.
        while (m_process.waitForReadyRead(30000)) {
            if (m_process.canReadLine()) {
                m_locked = m_process.readLine().trimmed() == "locked";
                return;
            }
        }
    }
    ~LockingProcess()
    {
        // The end of its input lets the child's read() return, so that it rolls back and exits;
        // killing is left for a child still running after 30 s.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(30000))
            m_process.kill();
    }
    bool locked() const { return m_locked; }

private:
    QProcess m_process;
    bool m_locked = false;
};

// Connections opened meanwhile wait 100 ms for another one's lock, not 3 s.
struct ShortBusyTimeout {
    ShortBusyTimeout() { setBusyTimeout(100); }
    ~ShortBusyTimeout() { setBusyTimeout(3000); }
};

// Two songs with their files in the sandbox's folder "songs"; the window shows both.
struct FileFixture : MainFixture {
    QString folder;
    QStringList files;
    // Files and records are made in the same order: files.at(0) is One.mid, files.at(1) is
    // Two.mid, and each record's LongName is the path of its file. The tests count on index 1
    // being "Two".
    FileFixture()
    {
        folder = sandbox.filePath(QStringLiteral("songs"));
        QDir().mkpath(folder);
        QList<QVariantMap> songs;
        for (const QString &title : {QStringLiteral("One"), QStringLiteral("Two")}) {
            const QString path = folder + QLatin1Char('/') + title + QStringLiteral(".mid");
            writeFile(path, kSong);
            files << path;
            QVariantMap m = song(title);
            m.insert(QStringLiteral("LongName"), path);
            songs << m;
        }
        addRecords(songs);
    }
    // Puts the real p_FileDelete into the window's command slot, so that the menu entry deletes
    // for real. The lambda keeps the plain pointer, which stays valid when the unique_ptr moves to
    // the caller.
    std::unique_ptr<frmtabData> openWithFileMenu()
    {
        auto w = open();
        frmtabData *window = w.get();
        w->commands().p_FileDelete = [window] { p_FileDelete(*window); };
        return w;
    }
    static QString shownLongName(frmtabData &w)
    {
        return w.dattabData().Recordset()->Value(QStringLiteral("LongName")).toString();
    }
};

}  // namespace

class TestFileMenu : public QObject {
    Q_OBJECT
private slots:

    void refusedDeleteKeepsFileAndRecord_data();
    void refusedDeleteKeepsFileAndRecord();
    void deleteEmptyingTheFoundSetSwitchesRecordCommandsOff();
};

// The refusal names the obstacle that the test sets up. The system's own error text is taken from
// strerror, since its wording can depend on the locale.
void TestFileMenu::refusedDeleteKeepsFileAndRecord_data()
{
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("message");  // empty: any text ending with the location
    QTest::newRow("catalogue on a read-only disk")
        << "catalogue read-only"
        << "Cannot update. Database or object is read-only." + kDeleteLocation;
    QTest::newRow("catalogue locked by another process") << "catalogue locked" << QString();
    QTest::newRow("catalogue's disk full at the commit") << "catalogue disk full" << QString();
    QTest::newRow("song on a read-only disk")
        << "song read-only" << QString::fromLocal8Bit(std::strerror(EROFS)) + kDeleteLocation;
}

// Each row sets one obstacle, deletes "Two" and checks that file, record and display are
// unchanged. The read-only views and the small disk must be in place before the window opens; the
// filler and the lock come after it, so that loading succeeds first.
void TestFileMenu::refusedDeleteKeepsFileAndRecord()
{
    QFETCH(QString, refusal);
    QFETCH(QString, message);
    ShortBusyTimeout shortWait;
    FileFixture f;
    std::unique_ptr<ReadOnlyBind> songsView;
    QString song = f.files.at(1);
    if (refusal == QLatin1String("catalogue read-only")) {
        if (!f.writeProtect())
            QSKIP("this machine does not let the test mount a read-only view");
    } else if (refusal == QLatin1String("song read-only")) {
        // The record names the song through a read-only view of its folder.
        const QString view = f.sandbox.filePath(QStringLiteral("songsview"));
        songsView = std::make_unique<ReadOnlyBind>(f.folder, view);
        if (!songsView->mounted())
            QSKIP("this machine does not let the test mount a read-only view");
        song = view + QStringLiteral("/Two.mid");
        // The record is replaced, not added: "Two" goes and comes back with its path through the
        // view, so the count stays 2 and it is still the last record.
        DatabasePtr db = Database::open(f.catalogue);
        db->Execute(QStringLiteral("DELETE * FROM tabData WHERE [Title] = 'Two';"));
        db->Close();
        QVariantMap two = MainFixture::song(QStringLiteral("Two"));
        two.insert(QStringLiteral("LongName"), song);
        f.addRecords({two});
    }
    std::unique_ptr<TmpfsMount> smallDisk;
    if (refusal == QLatin1String("catalogue disk full")) {
        // The catalogue moves to a disk of 2 MB. Both the fixture's path and the saved setting
        // must name the copy, or the window and the later count would not look at the same
        // catalogue.
        smallDisk = std::make_unique<TmpfsMount>(f.sandbox.filePath(QStringLiteral("small")), "size=2m");
        if (!smallDisk->mounted())
            QSKIP(qPrintable(TmpfsMount::skipReason()));
        const QString moved = f.sandbox.filePath(QStringLiteral("small/tuneVAULT.mdb"));
        QVERIFY(QFile::copy(f.catalogue, moved));
        f.catalogue = moved;
        saveSetting(key::DatabaseName, moved);
    }
    std::unique_ptr<LockingProcess> lock;
    auto w = f.openWithFileMenu();
    QVERIFY(f.loaded);
    QString filler;
    if (smallDisk) {
        // Whatever space is left goes to another file: the commit's writes find none.
        filler = f.sandbox.filePath(QStringLiteral("small/filler"));
        QFile fill(filler);
        QVERIFY(fill.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        // QFile buffers writes, so a full disk may show only at flush(); the loop ends at the
        // first block that fails either way.
        while (fill.write(block) == block.size() && fill.flush()) {
        }
    }
    if (refusal == QLatin1String("catalogue locked")) {
        lock = std::make_unique<LockingProcess>(f.catalogue);
        if (!lock->locked())
            QSKIP("no python3 with sqlite3 here to hold the catalogue's write lock");
    }
    w->dattabData().Recordset()->MoveLast();
    QCOMPARE(FileFixture::shownLongName(*w), song);
    f.prompts.clear();
    f.prompts.answer(Answer::Yes);

    w->p_MenuCommand(menu::FileDelete);

    // Two prompts: the question answered with Yes, then the message of the refusal.
    QCOMPARE(f.prompts.count(), 2);
    if (message.isEmpty())
        QVERIFY2(f.prompts.last().text.endsWith(kDeleteLocation), qPrintable(f.prompts.last().text));
    else
        QCOMPARE(f.prompts.last().text, message);
    // the song is where it was, under its own name, and nothing else came into its folder
    QVERIFY(QFile::exists(song));
    // Hidden files are listed too, so a leftover with a leading dot would fail the comparison.
    QCOMPARE(QDir(f.folder).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("One.mid"), QStringLiteral("Two.mid")}));
    // The lock and the filler go before the records are counted, so that the obstacle cannot
    // disturb the count itself.
    lock.reset();
    if (!filler.isEmpty())
        QVERIFY(QFile::remove(filler));
    QCOMPARE(f.countRecords(), 2);
    // the window still shows the record, current
    QCOMPARE(w->dattabData().Recordset()->RecordCount(), 2);
    QCOMPARE(FileFixture::shownLongName(*w), song);
}

// The search for "Two" leaves a found set of one record, so deleting its file takes the set from 1
// to 0 while the catalogue still holds "One". The record commands are checked as enabled
// beforehand; otherwise finding them off at the end would prove nothing.
void TestFileMenu::deleteEmptyingTheFoundSetSwitchesRecordCommandsOff()
{
    FileFixture f;
    auto w = f.openWithFileMenu();
    w->show();
    w->p_MenuCommand(menu::FindActivate);
    MainFixture::type(w->txtFields(0), QStringLiteral("Two"));
    w->p_MenuCommand(menu::FindRun);
    QCOMPARE(w->dattabData().Recordset()->RecordCount(), 1);
    QVERIFY(w->menuEntry(menu::EditRecord)->isEnabled());
    QVERIFY(w->menuEntry(menu::DeleteRecord)->isEnabled());
    QVERIFY(w->menuEntry(menu::DeleteFound)->isEnabled());
    f.prompts.clear();
    f.prompts.answer(Answer::Yes);

    w->p_MenuCommand(menu::FileDelete);

    QCOMPARE(f.prompts.messageTexts().last(), f.files.at(1) + QStringLiteral("  killed!"));
    QCOMPARE(QDir(f.folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("One.mid")});
    QCOMPARE(f.countRecords(), 1);
    QCOMPARE(w->dattabData().Recordset()->RecordCount(), 0);
    // nothing left to edit or delete: the commands on records are off
    QVERIFY(!w->menuEntry(menu::EditRecord)->isEnabled());
    QVERIFY(!w->menuEntry(menu::DeleteRecord)->isEnabled());
    QVERIFY(!w->menuEntry(menu::DeleteFound)->isEnabled());
}

QTEST_MAIN(TestFileMenu)
#include "tst_filemenu.moc"
