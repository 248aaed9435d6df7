// tunevault-cli repair and restore on real catalogue files, with real second processes: a
// catalogue the window refuses is repaired; a backup is restored whole whatever journal lies
// beside the catalogue; both are refused while another program has the catalogue open.

#include "catalogue/database.h"
#include "catalogue/engine.h"
#include "platform/tverror.h"

#include "support/clirun.h"
#include "support/tempcatalogue.h"

#include <QProcess>
#include <QtTest>
#include <sqlite3.h>

using tv::test::runCli;
using tv::test::TempCatalogue;

namespace {

// A file that can't be opened gives an empty array, the same result as an empty file.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY and QCOMPARE return only from the function they stand in: a failure here marks the test
// as failed, but the caller still runs on. The same holds for the other void helpers.
void writeBytes(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(content), content.size());
}

// Runs one or more statements on a connection of its own. Without SQLITE_OPEN_CREATE, a wrong path
// fails here instead of leaving a new, empty database.
void sql(const QString &path, const char *statements)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    char *message = nullptr;
    const int rc = sqlite3_exec(db, statements, nullptr, nullptr, &message);
    // SQLite allocates the message and leaves it null on success, so it is copied and freed, and
    // the connection closed, before QVERIFY2 can return early.
    const QString text = QString::fromUtf8(message);
    sqlite3_free(message);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(text));
}

// rows songs titled title, folded into the file.
void addSongs(const QString &path, int rows, const char *title)
{
    // The recursive query counts x from 1 to rows: 3 rows of "Song" get LongName /m/Song/1.mid to
    // /m/Song/3.mid. The title ends in 120 random hex digits, which give the file bulk. The title
    // is pasted into the SQL as it stands, so it must hold no quote. The truncating checkpoint
    // moves the rows from the journal into the main file, where the damage helpers and the byte
    // comparisons need them.
    const QByteArray statements = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < "
                                  + QByteArray::number(rows)
                                  + ") INSERT INTO tabData (LongName, DiskVolume, Title) "
                                    "SELECT '/m/"
                                  + title + "/' || x || '.mid', 'D', '" + title
                                  + " ' || x || ' ' || hex(randomblob(60)) FROM c; PRAGMA wal_checkpoint(TRUNCATE);";
    sql(path, statements.constData());
}

// The titles of the catalogue's songs, sorted, as another connection reads them; with no
// journal beside it to take up (it is read from a copy of the file alone).
QStringList titlesOf(const QString &path)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.mdb"));
    QFile::copy(path, copy);
    QStringList out;
    for (const QVariant &v : TempCatalogue::storedValues(copy, QStringLiteral("Title")))
        out << v.toString();
    // Sorted so that two lists compare equal whatever order the rows are stored in.
    out.sort();
    return out;
}

// QFileInfo gives 0 for a missing file, so journalLeft() treats an absent journal and an empty one
// alike.
qint64 sizeOf(const QString &path) { return QFileInfo(path).size(); }

// The catalogue as its three parts: the file and its journal companions.
bool journalLeft(const QString &path) { return sizeOf(path + QStringLiteral("-wal")) > 0; }

// A second process on a catalogue (tv_catalogueholder).
struct Holder {
    QProcess p;
    bool start(const QStringList &args)
    {
        p.start(QStringLiteral(TV_CATALOGUE_HOLDER), args);
        if (!p.waitForStarted())
            return false;
        // Output can arrive in pieces, so it waits until a whole line is there, up to 30 seconds
        // for each piece. A first line other than "ready" counts as a failed start.
        while (!p.canReadLine())
            if (!p.waitForReadyRead(30000))
                return false;
        return p.readLine() == "ready\n";
    }
    // SIGKILL: the process dies where it waits.
    void kill()
    {
        // The killed process can't close its SQLite connection, so its journal is neither folded
        // in nor deleted. Waiting for its end makes sure that it no longer writes or holds locks
        // when the test goes on.
        p.kill();
        p.waitForFinished();
    }
    // Covers a test that returns early on a failed check: closing the input tells the helper
    // process to end. After kill() the state is NotRunning and nothing is done.
    ~Holder()
    {
        if (p.state() != QProcess::NotRunning) {
            p.closeWriteChannel();
            p.waitForFinished();
        }
    }
};

// Cuts the file to two thirds: its header then counts more pages than it has.
void cutShort(const QString &path)
{
    QFile f(path);
    // Dividing and multiplying by 4096 rounds down to a whole page: 1,000,000 bytes give 666,666
    // and then 162 pages, or 663,552 bytes.
    QVERIFY(f.resize(f.size() * 2 / 3 / 4096 * 4096));
}

// Overwrites two pages in the middle of the file.
void damagePages(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // Rounded down to a page boundary, so the 8192 bytes cover exactly two pages: in a file of
    // 1,000,000 bytes they start at 499,712. The header at the start of the file stays intact.
    QVERIFY(f.seek(f.size() / 2 / 4096 * 4096));
    f.write(QByteArray(8192, '\xA5'));
}

// Returns the number of the TvError raised, or 0 when there is none. With write set it also begins
// a transaction, so that damage refused only for writing shows, and rolls it back so that no
// record changes.
int errorOpening(const QString &path, bool write)
{
    try {
        tv::DatabasePtr db = tv::Database::open(path);
        if (write) {
            db->BeginTrans();
            db->Rollback();
        }
        db->Close();
    } catch (const tv::TvError &e) {
        return e.number();
    }
    return 0;
}

}  // namespace

class TestCliCatalogue : public QObject {
    Q_OBJECT
private slots:
    void repairMendsACatalogueTheWindowRefuses_data();
    void repairMendsACatalogueTheWindowRefuses();
    void damagedCatalogueMessageGivesTheFirstFinding();
    void restoreLeavesExactlyTheBackup_data();
    void restoreLeavesExactlyTheBackup();
    void restoreRefusesWhatIsNoCatalogue_data();
    void restoreRefusesWhatIsNoCatalogue();
    void refusedWhileAnotherProgramHasTheCatalogue_data();
    void refusedWhileAnotherProgramHasTheCatalogue();
};

void TestCliCatalogue::repairMendsACatalogueTheWindowRefuses_data()
{
    // Chooses both the damage and the step that must refuse it: opening alone when true, opening
    // and beginning a transaction when false.
    QTest::addColumn<bool>("cut");
    QTest::newRow("cut short (refused when opened)") << true;
    QTest::newRow("damaged pages (refused for writing)") << false;
}

void TestCliCatalogue::repairMendsACatalogueTheWindowRefuses()
{
    QFETCH(bool, cut);
    TempCatalogue cat;
    addSongs(cat.path(), 3000, "Song");
    if (cut)
        cutShort(cat.path());
    else
        damagePages(cat.path());
    QCOMPARE(errorOpening(cat.path(), !cut), tv::err::kDatabaseCorrupt);

    const tv::test::CliRun r = runCli({"repair", "--catalogue", cat.path()});
    QVERIFY2(r.exitCode == 0, r.stdErr.constData());
    QCOMPARE(r.stdErr, QByteArray());
    QVERIFY(r.stdOut.contains("backup: " + QFile::encodeName(cat.folder()) + "/tuneVAULT.BAK\n"));
    QVERIFY(tv::checkIntegrity(cat.path()));
    const int kept = cat.count(QStringLiteral("tabData"));
    // Records on lost pages may be gone, so no exact count is asked for: over 1000 must survive,
    // and more than the 3000 stored would mean that some were doubled.
    QVERIFY2(kept > 1000 && kept <= 3000, qPrintable(QString::number(kept)));
    QVERIFY(QFile::exists(cat.folder() + QStringLiteral("/tuneVAULT.BAK")));
    QCOMPARE(errorOpening(cat.path(), true), 0);
}

// The check that refuses a write lists a hundred findings: the message gives the first and the
// number of the others, on one line.
void TestCliCatalogue::damagedCatalogueMessageGivesTheFirstFinding()
{
    TempCatalogue cat;
    addSongs(cat.path(), 3000, "Song");
    damagePages(cat.path());
    // The folder is empty, so the scan has no song to store and must still be refused because of
    // the damage.
    QTemporaryDir songs;
    const tv::test::CliRun r = runCli({"scan", songs.path(), "--catalogue", cat.path(), "--volume", "DISK"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.stdErr.contains("the catalogue file is damaged; repair and compact it."), r.stdErr.constData());
    QCOMPARE(r.stdErr.count(QFile::encodeName(cat.path())), 1);  // the name once
    QVERIFY2(r.stdErr.contains(" more))\n"), r.stdErr.constData());
    QCOMPARE(r.stdErr.count('\n'), 1);
    // The first test looks for a backslash followed by n, the escaped form a line break between
    // findings would take if it were passed on into the message.
    QVERIFY2(!r.stdErr.contains("\\n") && r.stdErr.size() < 400, r.stdErr.constData());
}

void TestCliCatalogue::restoreLeavesExactlyTheBackup_data()
{
    QTest::addColumn<QString>("beside");
    QTest::newRow("journal of a writer killed mid-transaction") << "crashed";
    QTest::newRow("the same, the backup already copied over the catalogue") << "copied over";
    QTest::newRow("journal of another catalogue") << "other";
    QTest::newRow("no catalogue, a crashed writer's journal left") << "no catalogue";
}

// Takes a backup of 200 songs, lets the catalogue grow to 500, puts a foreign or stale journal
// beside it and restores. A restore that did nothing, or that let the journal be replayed over the
// restored file, would show in the titles or the integrity check.
void TestCliCatalogue::restoreLeavesExactlyTheBackup()
{
    QFETCH(QString, beside);
    TempCatalogue cat;
    addSongs(cat.path(), 200, "Kept");
    // the backup as compact leaves it: laid out anew, so the catalogue's journal does not fit it
    const QString backup = cat.folder() + QStringLiteral("/tuneVAULT.BAK");
    tv::CompactDatabase(cat.path(), backup, QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"));
    const QStringList kept = titlesOf(backup);
    QCOMPARE(kept.size(), 200);
    addSongs(cat.path(), 300, "Later");

    if (beside == QLatin1String("other")) {
        TempCatalogue other;
        addSongs(other.path(), 50, "Other");
        Holder writer;
        QVERIFY(writer.start({"crash", other.path(), "400"}));
        writer.kill();
        QVERIFY(journalLeft(other.path()));
        // QFile::copy refuses to overwrite, so this also proves that the catalogue had no journal
        // file of its own left from addSongs().
        QVERIFY(QFile::copy(other.path() + QStringLiteral("-wal"), cat.path() + QStringLiteral("-wal")));
    } else {
        // The writer must be dead before the catalogue file is overwritten or removed: only then
        // is its journal left behind unchanged, belonging to content that is no longer there.
        Holder writer;
        QVERIFY(writer.start({"crash", cat.path(), "400"}));
        writer.kill();
        QVERIFY(journalLeft(cat.path()));
        if (beside == QLatin1String("copied over"))
            writeBytes(cat.path(), bytesOf(backup));
        else if (beside == QLatin1String("no catalogue"))
            QVERIFY(QFile::remove(cat.path()));
    }

    const tv::test::CliRun r = runCli({"restore", backup, "--catalogue", cat.path()});
    QVERIFY2(r.exitCode == 0, r.stdErr.constData());
    QCOMPARE(r.stdErr, QByteArray());
    // Asked before anything here opens the catalogue, since an SQLite connection can itself fold
    // in or delete a journal and so hide one that was left.
    QVERIFY(!journalLeft(cat.path()));
    QString report;
    QVERIFY2(tv::checkIntegrity(cat.path(), &report), qPrintable(report));
    // titlesOf() reads a copy of the main file alone, while count() below goes through the
    // catalogue in its place, with whatever lies beside it. Both must see the backup's songs.
    QCOMPARE(titlesOf(cat.path()), kept);
    // and as the program opens it
    QCOMPARE(cat.count(QStringLiteral("tabData")), kept.size());
    QCOMPARE(titlesOf(backup), kept);
}

void TestCliCatalogue::restoreRefusesWhatIsNoCatalogue_data()
{
    // Has no branch of its own for "missing" in the test: the backup path is then simply never
    // created.
    QTest::addColumn<QString>("kind");
    QTest::newRow("text file") << "text";
    QTest::newRow("database without tabData") << "foreign";
    QTest::newRow("damaged catalogue") << "damaged";
    QTest::newRow("missing") << "missing";
    QTest::newRow("the catalogue itself") << "itself";
}

void TestCliCatalogue::restoreRefusesWhatIsNoCatalogue()
{
    QFETCH(QString, kind);
    TempCatalogue cat;
    addSongs(cat.path(), 20, "Kept");
    QString backup = cat.folder() + QStringLiteral("/other.BAK");
    if (kind == QLatin1String("text")) {
        writeBytes(backup, "Title;Artist\r\n");
    } else if (kind == QLatin1String("foreign")) {
        // A sound SQLite file, so only its lack of tabData can get it refused.
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(backup.toUtf8().constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, "CREATE TABLE songs (name TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    } else if (kind == QLatin1String("damaged")) {
        // Here tabData is present, so the refusal has to come from the damage to the pages.
        tv::createDatabase(backup);
        addSongs(backup, 3000, "Damaged");
        damagePages(backup);
    } else if (kind == QLatin1String("itself")) {
        backup = cat.path();
    }
    const QByteArray before = bytesOf(cat.path());
    const tv::test::CliRun r = runCli({"restore", backup, "--catalogue", cat.path()});
    QCOMPARE(r.exitCode, 1);
    // The failure line begins with the catalogue's path, not the backup's, whichever of the two is
    // at fault.
    QVERIFY2(r.stdErr.startsWith("tunevault-cli: " + QFile::encodeName(cat.path()) + ": "), r.stdErr.constData());
    // The bytes are compared before count() opens the catalogue, so that the comparison sees only
    // what the command did.
    QCOMPARE(bytesOf(cat.path()), before);
    QCOMPARE(cat.count(QStringLiteral("tabData")), 20);
}

void TestCliCatalogue::refusedWhileAnotherProgramHasTheCatalogue_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("repair") << "repair";
    QTest::newRow("restore") << "restore";
}

// Refused, never overwritten: the other program's view of the catalogue stays true.
void TestCliCatalogue::refusedWhileAnotherProgramHasTheCatalogue()
{
    QFETCH(QString, command);
    TempCatalogue cat;
    addSongs(cat.path(), 20, "Kept");
    const QString backup = cat.folder() + QStringLiteral("/old.BAK");
    tv::createDatabase(backup);
    const QByteArray before = bytesOf(cat.path());
    Holder program;
    QVERIFY(program.start({"hold", cat.path()}));
    // The backup goes in right after the command: restore, backup, --catalogue, path. For repair
    // the list stays as it is.
    QStringList args{command, "--catalogue", cat.path()};
    if (command == QLatin1String("restore"))
        args.insert(1, backup);
    const tv::test::CliRun r = runCli(args);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.stdErr.contains("in use by another program"), r.stdErr.constData());
    // Compared while the other process still has the catalogue open, so its closing can't have
    // changed the file.
    QCOMPARE(bytesOf(cat.path()), before);
    // A repair that goes through leaves tuneVAULT.BAK, so its absence shows that the refusal came
    // before any work. The test's own backup is called old.BAK to keep the two apart.
    QVERIFY(!QFile::exists(cat.folder() + QStringLiteral("/tuneVAULT.BAK")));
    program.p.closeWriteChannel();
    QVERIFY(program.p.waitForFinished());
    QCOMPARE(cat.count(QStringLiteral("tabData")), 20);
}

QTEST_MAIN(TestCliCatalogue)
#include "tst_clicatalogue.moc"
