// tunevault-cli find, disks and duplicates as scripts run them: every output format parsed back,
// the records a window shows for the same criteria and sort, hostile criteria, exit codes, and a
// labelled disk that is mounted, unmounted and mounted elsewhere between runs.

#include "catalogue/database.h"
#include "catalogue/recordset.h"
#include "export/diskmap.h"

#include "support/engineconnection.h"
#include "support/clirun.h"
#include "support/csvreader.h"
#include "support/labelleddisk.h"
#include "support/midibuilder.h"
#include "support/playlistreaders.h"
#include "support/tempcatalogue.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

#include <unistd.h>

using namespace tv;
using namespace tv::test::midi;

namespace {

using test::jsonLines;
using test::runCli;

// Builds the smallest song the tests need: one track holding a title, a tempo of 500000
// microseconds a quarter (120 a minute) and one note lasting 96 ticks, a full quarter. The key
// fills one byte whatever its value, so two songs of equal title length have equal size and
// headers and differ only in content. The duplicates tests depend on that.
QByteArray song(const QByteArray &title, int key = 60)
{
    return smf(0, 96, {meta(0x03, title) + tempo(500000) + noteOn(0, key, 90) + noteOff(0, key, 96) + endOfTrack()});
}

// The order is part of the expectation: the CSV header is compared with this list as it stands,
// and cells are looked up by their index here. JSON objects carry the same names plus Connected
// and are compared as a set, since their keys have no such order.
const QStringList kFields{"DiskVolume",      "PfadFileName",   "LongName",   "FileSize", "LastDate", "Tempo",
                          "Title",           "Author",         "Style",      "Length",   "Comments", "Class",
                          "CopyrightNotice", "NumberOfTracks", "MidiFormat", "TimeSign", "KeySign",  "Lyrics",
                          "LengthTime",      "DuplicateTitle", "StyleID",    "ClassID"};

using test::LabelledDisk;

}  // namespace

// Runs the command line program as a separate process and judges it by exit code, standard output
// and standard error. Tests of plain queries share one catalogue filled before the first of them;
// those that scan, edit or damage records build their own, so the shared one keeps its six
// records. Tests that need a real disk mount a labelled one and skip where the machine refuses.
// The last test runs no program and feeds the disk map a mount table written by hand.
class TestCliQueries : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void findFormatsParseBack();
    void findGivesTheWindowsRecords_data();
    void findGivesTheWindowsRecords();
    void refusalsAndEmptyResults_data();
    void refusalsAndEmptyResults();
    void diskMountedUnmountedAndMovedBetweenRuns();
    void duplicatesConfirmedAndSplitByContent();
    void duplicatesWithFactsNotRecorded();
    void duplicatesGroupShapes_data();
    void duplicatesGroupShapes();
    void disksTextOneLineADisk();
    void playlistEntriesAsPlayersReadThem_data();
    void playlistEntriesAsPlayersReadThem();
    void findJsonOfNumbersBeyondRange();
    void namedDisksOneEntryAFileSystem();

private:
    // Filled once in initTestCase and only read after that. Expected counts elsewhere rest on its
    // six records: seven CSV rows with the header, and six titles still stored after the refused
    // commands. A test that needs other records must use a catalogue of its own.
    test::TempCatalogue m_catalogue;
};

// Fills the shared catalogue with six records, each there for a case queried later: quotes, commas
// and line breaks for the CSV, titles that look like SQL, an accented capital, empty authors and
// an author made of terminal control characters.
void TestCliQueries::initTestCase()
{
    // A skip inside initTestCase skips the whole class, so a build without the program reports
    // skipped tests rather than a row of failures.
    if (!QFileInfo(test::cliPath()).isExecutable())
        QSKIP("tunevault-cli is not built");
    DatabasePtr db = Database::open(m_catalogue.path());
    RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
    const QDateTime date(QDate(1991, 9, 11), QTime(12, 33, 0));
    // A length is stored as a time of day on 30 December 1899, the day zero of Access dates. The
    // output must drop that day: this value is expected back as 00:03:07.
    const QDateTime time(QDate(1899, 12, 30), QTime(0, 3, 7));
    // Derives the remaining fields from title and tempo. An empty author is stored as null, not as
    // empty text, so that the Is Null query finds it. Tempo 120 gives FileSize 1120 and Lyrics
    // true, tempo 121 gives Lyrics false. Titles must differ, because LongName is made from them
    // and the tests tell records apart by it.
    auto add = [&](const QString &title, const QString &author, int tempoValue, const QVariant &comments,
                   const QString &disk) {
        test::TempCatalogue::addRecord(*rs, {{"Title", title},
                                             {"Author", author.isEmpty() ? QVariant() : QVariant(author)},
                                             {"Tempo", tempoValue},
                                             {"Comments", comments},
                                             {"DiskVolume", disk},
                                             {"LongName", QStringLiteral("/music/%1.mid").arg(title)},
                                             {"FileSize", 1000 + tempoValue},
                                             {"LastDate", date},
                                             {"LengthTime", time},
                                             {"Lyrics", tempoValue % 2 == 0}});
    };
    // The author's comma and the comment's line break and double quotes are the characters that
    // force quoting in CSV and escaping in JSON. Both formats must give them back unchanged.
    add(QStringLiteral("Pop Song"), QStringLiteral("Band, The"), 120, QStringLiteral("line one\nline \"two\""),
        QStringLiteral("DISK1"));
    add(QStringLiteral("Élan"), QString(), 90, QVariant(), QStringLiteral("DISK2"));
    add(QStringLiteral("pop again"), QStringLiteral("Solo"), 130, QStringLiteral("a,b"), QStringLiteral("DISK1"));
    // Read as SQL, this title would close its quote and add a condition true for every record. It
    // is the exact text the quote injection row searches for.
    add(QStringLiteral("x' Or '1'='1"), QString(), 100, QVariant(), QStringLiteral("DISK3"));
    add(QStringLiteral("a;b -- c"), QString(), 121, QVariant(), QStringLiteral("DISK3"));
    // The author is an escape sequence that sets a terminal's window title. It is not null, so the
    // Is Null query does not return this record.
    add(QStringLiteral("Zebra"), QStringLiteral("\x1b]0;owned\x07"), 60, QVariant(), QStringLiteral("DISK2"));
    // Two dates as other SQLite tools write them: a space where the program writes 'T'. By the
    // clock one is later and one earlier than the others' 12:33:00.
    QCOMPARE(sqlite3_exec(tv::test::engineConnection(*db),
                          "UPDATE tabData SET LastDate = '1991-09-11 12:34:00' WHERE Title = 'Zebra';"
                          "UPDATE tabData SET LastDate = '1991-09-11 12:32:00' WHERE Title = 'pop again';",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
}

// Reads the same records back through the two structured formats. The first run names no format
// and is parsed as JSON lines, which pins JSON as the default for find.
void TestCliQueries::findFormatsParseBack()
{
    // The pattern has a capital P but must also match "pop again", so two records are expected.
    // Sorting by tempo downwards puts that one first.
    const test::CliRun json = runCli(
        {"find", "[Title] Like 'Pop*'", "--catalogue", m_catalogue.path(), "--sort", "[Tempo] Desc"});
    QCOMPARE(json.exitCode, 0);
    const QList<QJsonObject> objects = jsonLines(json.stdOut);
    QCOMPARE(objects.size(), 2);
    // Compared as sets because QJsonObject returns its keys in sorted order, not in the order they
    // were written. A missing or an extra key still fails.
    QStringList keys = kFields;
    keys << QStringLiteral("Connected");
    const QStringList shownKeys = objects[0].keys();
    QCOMPARE(QSet<QString>(shownKeys.begin(), shownKeys.end()), QSet<QString>(keys.begin(), keys.end()));
    QCOMPARE(objects[0].value("Title").toString(), QStringLiteral("pop again"));               // 130 before 120
    QCOMPARE(objects[0].value("LastDate").toString(), QStringLiteral("1991-09-11T12:32:00"));  // stored with a space
    QCOMPARE(objects[1].value("Comments").toString(), QStringLiteral("line one\nline \"two\""));
    QCOMPARE(objects[1].value("Tempo").toInt(), 120);
    QCOMPARE(objects[1].value("Lyrics").toBool(), true);
    QCOMPARE(objects[1].value("LastDate").toString(), QStringLiteral("1991-09-11T12:33:00"));
    QCOMPARE(objects[1].value("LengthTime").toString(), QStringLiteral("00:03:07"));
    // No record sets this field. isNull() is true for a JSON null but not for an absent key, so an
    // empty field must be written out as null rather than left out.
    QVERIFY(objects[1].value("PfadFileName").isNull());
    // DISK1 is only a name in the catalogue and no such disk is mounted, so the song counts as not
    // connected.
    QCOMPARE(objects[1].value("Connected").toBool(), false);

    const test::CliRun csv = runCli(
        {"find", "--catalogue", m_catalogue.path(), "--format", "csv", "--sort", "[Tempo]"});
    QCOMPARE(csv.exitCode, 0);
    QVERIFY(csv.stdOut.endsWith("\r\n"));
    const QList<QStringList> rows = test::csvRows(csv.stdOut);
    // The header and six records. The line break inside a comment must stay within its quoted
    // cell; taken as a row end it would make eight rows.
    QCOMPARE(rows.size(), 7);
    QCOMPARE(rows[0], kFields);
    const QStringList pop = rows[4];  // tempos 60, 90, 100, then 120
    QCOMPARE(pop.size(), kFields.size());
    QCOMPARE(pop[kFields.indexOf("Title")], QStringLiteral("Pop Song"));
    QCOMPARE(pop[kFields.indexOf("Author")], QStringLiteral("Band, The"));
    QCOMPARE(pop[kFields.indexOf("Comments")], QStringLiteral("line one\nline \"two\""));
    QCOMPARE(pop[kFields.indexOf("LastDate")], QStringLiteral("1991-09-11T12:33:00"));
    QCOMPARE(pop[kFields.indexOf("LengthTime")], QStringLiteral("00:03:07"));
    QCOMPARE(pop[kFields.indexOf("Lyrics")], QStringLiteral("true"));
    // A null field becomes an empty cell in CSV, where JSON has null.
    QCOMPARE(pop[kFields.indexOf("StyleID")], QString());
    // A catalogue value cannot drive the terminal the output goes to.
    QVERIFY(!csv.stdOut.contains('\x1b'));
    QVERIFY(!json.stdOut.contains('\x1b'));
}

// Each row is a criteria text and a sort text, either of which may be empty. No expected records
// are listed, because the test works them out from the recordset at run time.
void TestCliQueries::findGivesTheWindowsRecords_data()
{
    QTest::addColumn<QString>("criteria");
    QTest::addColumn<QString>("sort");
    QTest::newRow("everything, table order") << QString() << QString();
    QTest::newRow("prefix, any case") << "[Title] Like 'pop*'" << QString();
    QTest::newRow("sorted by title") << QString() << "[Title] Asc";
    // The disk descends while the title within a disk ascends, so a direction applied to the whole
    // sort instead of to one key would show.
    QTest::newRow("two keys") << QString() << "[DiskVolume] Desc, [Title]";
    // As text a space sorts before 'T', so 12:34:00 stored with a space would land before 12:33:00
    // stored with 'T'. The title as second key settles the order of the four records whose dates
    // are equal.
    QTest::newRow("dates in both stored forms") << QString() << "[LastDate] Desc, [Title]";
    // Both limits are tempos that occur in the catalogue, so a range that leaves out its ends
    // would give a different list.
    QTest::newRow("between") << "[Tempo] Between 90 And 121"
                             << "[Tempo]";
    QTest::newRow("in") << "[Tempo] In (60, 130)" << QString();
    QTest::newRow("is null") << "[Author] Is Null"
                             << "[Title] Desc";
    // Inside a quoted value two quotes stand for one, so this asks for the title x' Or '1'='1.
    // Were the quotes to end the value early, the condition '1'='1' would match all six records.
    QTest::newRow("quote injection") << "[Title] = 'x'' Or ''1''=''1'" << QString();
    QTest::newRow("semicolon and comment") << "[Title] = 'a;b -- c'" << QString();
    // Finds Zebra by its tempo of 60 and Élan by a pattern that starts with a non-ASCII letter,
    // which must survive the trip through the process arguments.
    QTest::newRow("or of two") << "[Tempo] = 60 Or [Title] Like 'É*'"
                               << "[Tempo]";
}

// Holds the program to the same answer as a recordset given the same filter and sort. LongName
// identifies each record, and the two lists are compared in order, so a wrong sort fails as surely
// as a wrong match.
void TestCliQueries::findGivesTheWindowsRecords()
{
    QFETCH(QString, criteria);
    QFETCH(QString, sort);
    QStringList args{"find"};
    // Empty criteria and an empty sort are left off the command line, not passed as empty
    // arguments, so these rows also cover find with its optional parts missing.
    if (!criteria.isEmpty())
        args << criteria;
    args << "--catalogue" << m_catalogue.path();
    if (!sort.isEmpty())
        args << "--sort" << sort;
    const test::CliRun r = runCli(args);
    QCOMPARE(r.exitCode, 0);
    QStringList found;
    for (const QJsonObject &o : jsonLines(r.stdOut))
        found << o.value("LongName").toString();

    DatabasePtr db = Database::open(m_catalogue.path(), true);
    RecordsetPtr all = db->OpenRecordset(QStringLiteral("tabData"));
    // Filter and sort are set on the table's recordset, and the records are then read from a
    // second recordset opened from it. Reading from the first would not compare the same thing.
    all->setFilter(criteria);
    all->setSort(sort);
    RecordsetPtr shown = all->OpenRecordset();
    QStringList expected;
    const int longName = shown->fieldIndex(QStringLiteral("LongName"));
    for (int i = 0; i < shown->RecordCount(); ++i)
        expected << shown->rowValues(i).at(longName).toString();
    // Element by element, so order counts and a record returned twice would fail as well.
    QCOMPARE(found, expected);
    if (criteria.contains(QLatin1String("Or ''1''")) || criteria.contains(QLatin1String("--")))
        QCOMPARE(found.size(), 1);  // only the record that holds the text itself
}

// Rows pair arguments with an exit code and the exact bytes on standard output. Code 2 stands for
// a request that cannot be understood and has to leave the output empty; a valid request that
// matches nothing ends with 0.
void TestCliQueries::refusalsAndEmptyResults_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("does not parse") << QStringList{"[Title] = "} << 2 << QByteArray();
    QTest::newRow("unknown field") << QStringList{"[Nope] = 1"} << 2 << QByteArray();
    // The field exists and the criteria are well formed, but Tempo holds numbers. The mismatch
    // must be refused rather than answered with no records.
    QTest::newRow("wrong kind of value") << QStringList{"[Tempo] = 'fast'"} << 2 << QByteArray();
    QTest::newRow("statement smuggled in") << QStringList{"[Tempo] = 1; DELETE FROM tabData"} << 2 << QByteArray();
    QTest::newRow("bad sort") << QStringList{"--sort", "[Nope] Asc"} << 2 << QByteArray();
    QTest::newRow("unknown format") << QStringList{"--format", "xml"} << 2 << QByteArray();
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << 2 << QByteArray();
    // One object is written per line, so no records means no output at all, not an empty array.
    QTest::newRow("nothing found, json") << QStringList{"[Title] = 'none such'"} << 0 << QByteArray();
    // A playlist has its header even with no song in it.
    QTest::newRow("nothing found, m3u") << QStringList{"[Title] = 'none such'", "--format", "m3u"} << 0
                                        << QByteArray("#EXTM3U\n");
    // A CSV with no records still has its header row, ended by carriage return and line feed like
    // any other row.
    QTest::newRow("nothing found, csv") << QStringList{"[Title] = 'none such'", "--format", "csv"} << 0
                                        << (kFields.join(QLatin1Char(',')) + QStringLiteral("\r\n")).toUtf8();
}

// The row's arguments follow the catalogue option, so each case differs only in what comes after a
// valid beginning.
void TestCliQueries::refusalsAndEmptyResults()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    const test::CliRun r = runCli(QStringList{"find", "--catalogue", m_catalogue.path()} + args);
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.stdOut, out);
    // Checks both directions: a refusal has to explain itself on standard error, and a successful
    // run, even one that finds nothing, must leave it empty so that scripts see no false warning.
    QCOMPARE(r.stdErr.isEmpty(), exitCode == 0);
    // Nothing was deleted by any of them.
    QCOMPARE(test::TempCatalogue::storedValues(m_catalogue.path(), QStringLiteral("Title")).size(), 6);

    // A catalogue that is not there ends with 1, apart from the 2 of a bad request, so a script
    // can tell the two apart.
    const test::CliRun missing = runCli({"find", "--catalogue", m_catalogue.folder() + QStringLiteral("/none.mdb")});
    QCOMPARE(missing.exitCode, 1);
}

// Follows one disk through four states with a single scan at the start: mounted, unmounted,
// mounted elsewhere, and mounted with one file deleted. The catalogue is not scanned again, so
// each difference in the answers comes from what is mounted and present at the time of the run.
void TestCliQueries::diskMountedUnmountedAndMovedBetweenRuns()
{
    // The label has to belong to this disk alone. Another mounted disk of the same name would make
    // it ambiguous, and the check below expects it not to be.
    const QString label = LabelledDisk::uniqueLabel(QStringLiteral("TVS"));
    LabelledDisk disk(label);
    const QString first = disk.mount(QStringLiteral("first"));
    if (first.isEmpty())
        QSKIP("this machine refuses loop mounts (they need root and a loop device)");
    QDir().mkpath(first + QStringLiteral("/Band/Set"));
    QVERIFY(writeFile(first + QStringLiteral("/Band/Set/one.mid"), song("One")));
    QVERIFY(writeFile(first + QStringLiteral("/two.mid"), song("Two")));
    test::TempCatalogue catalogue;
    // Must run while the disk is mounted and before any query, since it records the two songs and
    // the label that later runs look for among the mounts.
    QCOMPARE(runCli({"scan", first, "--catalogue", catalogue.path()}).exitCode, 0);

    // Gives an empty object unless the report has exactly one line. A missing or an extra disk
    // then fails the comparisons that follow instead of reading past the end of a list.
    auto disks = [&] {
        const QList<QJsonObject> o = jsonLines(runCli({"disks", "--catalogue", catalogue.path()}).stdOut);
        return o.size() == 1 ? o.first() : QJsonObject();
    };
    QByteArray playlistErr;
    // Returns the playlist and leaves the standard error of the same run in playlistErr. Each call
    // overwrites it, so a check of playlistErr belongs to the latest call and must come before the
    // next.
    auto playlist = [&] {
        const test::CliRun r = runCli(
            {"find", "--catalogue", catalogue.path(), "--format", "m3u", "--sort", "[Title]"});
        playlistErr = r.stdErr;
        return QString::fromUtf8(r.stdOut);
    };
    QJsonObject d = disks();
    QCOMPARE(d.value("DiskVolume").toString(), label);
    QCOMPARE(d.value("Songs").toInt(), 2);
    // "One" and "Two" are titles of equal length, so both files have the size of the first and the
    // total is twice that.
    QCOMPARE(d.value("TotalSize").toInteger(), qint64(2 * song("One").size()));
    QVERIFY(!d.value("NewestDate").toString().isEmpty());
    QCOMPARE(d.value("Connected").toBool(), true);
    QCOMPARE(d.value("MountPoint").toString(), first);
    QCOMPARE(d.value("Ambiguous").toBool(), false);
    // The entries are absolute paths below the present mount point, in title order. The -1 is the
    // playlist convention for a length that is not given.
    QCOMPARE(playlist(),
             QStringLiteral("#EXTM3U\n#EXTINF:-1,One\n%1/Band/Set/one.mid\n#EXTINF:-1,Two\n%1/two.mid\n").arg(first));
    QCOMPARE(playlistErr, QByteArray());
    // Either record will do here, as both songs lie on the same disk.
    QCOMPARE(jsonLines(runCli({"find", "--catalogue", catalogue.path()}).stdOut).first().value("Connected").toBool(),
             true);

    // With the disk away the playlist is its header, and stderr says why.
    disk.unmount();
    // The disk stays in the report when it is away, because its songs are still in the catalogue.
    // Only Connected and MountPoint change, the latter to null and not to an empty text.
    d = disks();
    QCOMPARE(d.value("Connected").toBool(), false);
    QVERIFY(d.value("MountPoint").isNull());
    QCOMPARE(playlist(), QStringLiteral("#EXTM3U\n"));
    QCOMPARE(playlistErr,
             QByteArray("tunevault-cli: 2 of 2 songs left out of the playlist: 2 because their disk is not "
                        "connected now.\n"));
    QCOMPARE(jsonLines(runCli({"find", "--catalogue", catalogue.path()}).stdOut).first().value("Connected").toBool(),
             false);

    // The stick back at another place: the songs are found below it.
    const QString second = disk.mount(QStringLiteral("second"));
    QVERIFY(!second.isEmpty());
    QCOMPARE(disks().value("MountPoint").toString(), second);
    QCOMPARE(playlist(),
             QStringLiteral("#EXTM3U\n#EXTINF:-1,One\n%1/Band/Set/one.mid\n#EXTINF:-1,Two\n%1/two.mid\n").arg(second));
    // The record stays in the catalogue while its file goes, so the disk is connected but the song
    // is not found. That has to be reported as a different reason from a missing disk.
    QVERIFY(QFile::remove(second + QStringLiteral("/two.mid")));
    QCOMPARE(playlist(), QStringLiteral("#EXTM3U\n#EXTINF:-1,One\n%1/Band/Set/one.mid\n").arg(second));
    QCOMPARE(playlistErr,
             QByteArray("tunevault-cli: 1 of 2 songs left out of the playlist: 1 because its file is not found "
                        "on its disk.\n"));
}

// Five of the six files fall into two sets of equal facts: three titled "Twice" and two titled
// "Apart". With the disk mounted their bytes are compared and only the true pair remains; with it
// away both sets are reported, unconfirmed.
void TestCliQueries::duplicatesConfirmedAndSplitByContent()
{
    LabelledDisk disk(LabelledDisk::uniqueLabel(QStringLiteral("TVD")));
    const QString root = disk.mount(QStringLiteral("dupes"));
    if (root.isEmpty())
        QSKIP("this machine refuses loop mounts (they need root and a loop device)");
    QDir().mkpath(root + QStringLiteral("/a"));
    QDir().mkpath(root + QStringLiteral("/b"));
    // Same facts: two copies of one song and a different song of the same size and headers.
    QVERIFY(writeFile(root + QStringLiteral("/a/same.mid"), song("Twice")));
    QVERIFY(writeFile(root + QStringLiteral("/b/same.mid"), song("Twice")));
    QVERIFY(writeFile(root + QStringLiteral("/b/other.mid"), song("Twice", 61)));
    // Same facts, all different content: split into nothing.
    QVERIFY(writeFile(root + QStringLiteral("/a/x.mid"), song("Apart", 50)));
    QVERIFY(writeFile(root + QStringLiteral("/b/x.mid"), song("Apart", 51)));
    QVERIFY(writeFile(root + QStringLiteral("/single.mid"), song("Alone")));
    test::TempCatalogue catalogue;
    QCOMPARE(runCli({"scan", root, "--catalogue", catalogue.path()}).exitCode, 0);

    // Each call runs the program anew, so the answer reflects whether the disk is mounted at that
    // moment.
    auto groups = [&] { return jsonLines(runCli({"duplicates", "--catalogue", catalogue.path()}).stdOut); };
    QList<QJsonObject> g = groups();
    // The third "Twice" has key 61 instead of 60 and drops out of its set. The two "Apart" songs
    // differ from each other, so neither is left with a partner and no group is made of them.
    QCOMPARE(g.size(), 1);
    QCOMPARE(g[0].value("ConfirmedByContent").toBool(), true);
    QStringList names;
    for (const QJsonValue &s : g[0].value("Songs").toArray())
        names << s.toObject().value("LongName").toString();
    // Sorted so that the check does not depend on the order of songs within a group.
    names.sort();
    QCOMPARE(names, QStringList({root + "/a/same.mid", root + "/b/same.mid"}));

    // With the disk away the facts alone group all three, and say so.
    disk.unmount();
    g = groups();
    QCOMPARE(g.size(), 2);
    for (const QJsonObject &o : g)
        QCOMPARE(o.value("ConfirmedByContent").toBool(), false);
    // Three songs titled "Twice" and two titled "Apart". The sum is checked because the order of
    // the groups is not relied on. "Alone" has no partner and must not appear.
    QCOMPARE(g[0].value("Songs").toArray().size() + g[1].value("Songs").toArray().size(), 5);
    const test::CliRun text = runCli({"duplicates", "--catalogue", catalogue.path(), "--format", "text"});
    QCOMPARE(text.exitCode, 0);
    QVERIFY(text.stdOut.contains("by facts only"));
    // Nothing was written: the catalogue's DuplicateTitle stays as it was.
    for (const QVariant &v : test::TempCatalogue::storedValues(catalogue.path(), QStringLiteral("DuplicateTitle")))
        QVERIFY(v.isNull());
}

// An empty fact equals another empty fact but not a recorded value. Five records share title and
// size, yet only the two pairs with the same empty fields may form groups.
void TestCliQueries::duplicatesWithFactsNotRecorded()
{
    // Records whose size, format, tracks or tempo were never recorded (empty fields) are the
    // same song when all their facts agree, empty ones included.
    test::TempCatalogue catalogue;
    {
        // The inner block ends the use of the database and its recordset here before the program
        // opens the same catalogue.
        DatabasePtr db = Database::open(catalogue.path());
        RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
        auto add = [&](const QString &name, const QVariant &tempo, const QVariant &tracks) {
            // The disk is not mounted, so no content can be read and the facts alone decide.
            test::TempCatalogue::addRecord(*rs, {{"Title", QStringLiteral("Same")},
                                                 {"Tempo", tempo},
                                                 {"NumberOfTracks", tracks},
                                                 {"FileSize", 500},
                                                 {"DiskVolume", QStringLiteral("NOT-MOUNTED-TV")},
                                                 {"LongName", name}});
        };
        add(QStringLiteral("/a/no-tempo.mid"), QVariant(), 2);
        add(QStringLiteral("/b/no-tempo.mid"), QVariant(), 2);
        add(QStringLiteral("/a/nothing.mid"), QVariant(), QVariant());
        add(QStringLiteral("/b/nothing.mid"), QVariant(), QVariant());
        // Differs from the no-tempo pair only in having a tempo. An empty tempo taken as matching
        // anything would pull this record into their group.
        add(QStringLiteral("/a/tempo.mid"), 120, 2);
    }
    const test::CliRun run = runCli({"duplicates", "--catalogue", catalogue.path()});
    QCOMPARE(run.exitCode, 0);
    QStringList groups;
    for (const QJsonObject &g : jsonLines(run.stdOut)) {
        QStringList names;
        for (const QJsonValue &s : g.value("Songs").toArray())
            names << s.toObject().value("LongName").toString();
        names.sort();
        groups << names.join(QLatin1Char(' '));
    }
    // Songs within a group and then the groups themselves are sorted, so the comparison below
    // depends on neither order. /a/tempo.mid has to be absent from both.
    groups.sort();
    QCOMPARE(groups, QStringList({QStringLiteral("/a/no-tempo.mid /b/no-tempo.mid"),
                                  QStringLiteral("/a/nothing.mid /b/nothing.mid")}));
}

// The expected groups must be written in sorted order, songs and groups alike, because only the
// groups found are sorted before the comparison. That puts "C:" before "F:", and away before gone
// before here.
void TestCliQueries::duplicatesGroupShapes_data()
{
    // Songs of equal facts as "folder/name:content", or "folder/name:content@offset" for a song
    // that differs from others of its size only at that byte or after. Folder "here" lies on a disk mounted now,
    // "away" is catalogued on a disk not mounted now, "gone" on the mounted disk but deleted
    // since the scan. A group reads "C:" (confirmed by content) or "F:" (by facts only) and its
    // songs sorted, a '*' after those whose content was compared.
    QTest::addColumn<QStringList>("songs");
    QTest::addColumn<QStringList>("groups");
    QTest::newRow("equal at hand") << QStringList{"here/a:1", "here/b:1"} << QStringList{"C: here/a* here/b*"};
    QTest::newRow("different at hand") << QStringList{"here/a:1", "here/b:2"} << QStringList{};
    QTest::newRow("one at hand, one away") << QStringList{"here/a:1", "away/b:1"} << QStringList{"F: away/b here/a*"};
    QTest::newRow("both away") << QStringList{"away/a:1", "away/b:1"} << QStringList{"F: away/a away/b"};
    // The song away has equal facts and could not be read, so it joins the confirmed group without
    // a star. The group counts as confirmed because two of its songs were compared and found
    // equal.
    QTest::newRow("equal at hand, one away")
        << QStringList{"here/a:1", "here/b:1", "away/c:1"} << QStringList{"C: away/c here/a* here/b*"};
    // The two songs at hand are known to differ, so they may not share a group. Either copy away
    // could match either of them, so both copies are listed in both groups.
    QTest::newRow("different at hand, copies away")
        << QStringList{"here/dup_a:1", "here/dup_c:2", "away/dup_a:1", "away/dup_c:2"}
        << QStringList{"F: away/dup_a away/dup_c here/dup_a*", "F: away/dup_a away/dup_c here/dup_c*"};
    // here/c is known to differ from the pair but may still equal the song away, so it keeps a
    // group by facts with it. The next row drops the song away, and here/c then has no possible
    // partner and disappears.
    QTest::newRow("a pair and one apart at hand, one away")
        << QStringList{"here/a:1", "here/b:1", "here/c:2", "away/d:1"}
        << QStringList{"C: away/d here/a* here/b*", "F: away/d here/c*"};
    QTest::newRow("a pair and one apart at hand")
        << QStringList{"here/a:1", "here/b:1", "here/c:2"} << QStringList{"C: here/a* here/b*"};
    // A file deleted since the scan is treated like one on a disk that is away: it cannot be
    // compared, so it stays a possible partner of both songs that differ.
    QTest::newRow("different at hand, one deleted since")
        << QStringList{"here/a:1", "here/c:2", "gone/x:1"} << QStringList{"F: gone/x here/a*", "F: gone/x here/c*"};
    // Contents compared past their first block and their first chunk.
    QTest::newRow("equal first block, different after it")
        << QStringList{"here/a:1@5000", "here/b:2@5000", "here/c:1@5000"} << QStringList{"C: here/a* here/c*"};
    QTest::newRow("equal size, different near the end")
        << QStringList{"here/a:1@150000", "here/b:2@150000"} << QStringList{};
    // The pair is confirmed only after reading to the end, where here/c turns out different. The
    // song away was written with the same content as here/c, but that cannot be known from the
    // catalogue, so it is listed with both groups.
    QTest::newRow("equal size, equal to the end")
        << QStringList{"here/a:1@150000", "here/b:1@150000", "here/c:2@150000", "away/d:2@150000"}
        << QStringList{"C: away/d here/a* here/b*", "F: away/d here/c*"};
}

// Turns the short notation of each row into real files, scans them, then brings about the away and
// gone states by changing the catalogue and the disk. The program's answer is turned back into the
// same notation and compared.
void TestCliQueries::duplicatesGroupShapes()
{
    QFETCH(QStringList, songs);
    QFETCH(QStringList, groups);
    LabelledDisk disk(LabelledDisk::uniqueLabel(QStringLiteral("TVG")));
    const QString root = disk.mount(QStringLiteral("shapes"));
    if (root.isEmpty())
        QSKIP("this machine refuses loop mounts (they need root and a loop device)");
    for (const QString &s : songs) {
        const QString name = s.section(QLatin1Char(':'), 0, 0);
        // Every folder is made on the mounted disk, "away" and "gone" included, because the scan
        // has to read each file once to record its facts.
        QDir().mkpath(root + QLatin1Char('/') + name.section(QLatin1Char('/'), 0, 0));
        // One title, size and set of headers; the content differs by the note played, after
        // the notes that fill the file up to the offset given.
        const QString content = s.section(QLatin1Char(':'), 1);
        // Content 1 plays key 51 and content 2 key 52, one byte apart. With "1@5000" only the part
        // before the '@' counts here.
        const int key = 50 + content.section(QLatin1Char('@'), 0, 0).toInt();
        QByteArray notes;
        // Without an '@' the section is empty, toInt() gives 0 and no filler is added. Songs given
        // the same offset get the same filler, so their sizes agree and the first difference lies
        // at that byte or later.
        while (notes.size() < content.section(QLatin1Char('@'), 1).toInt())
            notes += noteOn(0, 40, 90) + noteOff(0, 40, 96);
        const QByteArray bytes = smf(
            0, 96,
            {meta(0x03, "Same") + tempo(500000) + notes + noteOn(0, key, 90) + noteOff(0, key, 96) + endOfTrack()});
        QVERIFY(writeFile(root + QLatin1Char('/') + name + QStringLiteral(".mid"), bytes));
    }
    test::TempCatalogue catalogue;
    QCOMPARE(runCli({"scan", root, "--catalogue", catalogue.path()}).exitCode, 0);
    // Rows without a "gone" song have no such file. The call then fails harmlessly, which is why
    // its result is not checked.
    QFile::remove(root + QStringLiteral("/gone/x.mid"));
    {
        sqlite3 *raw = nullptr;
        QCOMPARE(sqlite3_open(catalogue.path().toUtf8().constData(), &raw), SQLITE_OK);
        // Moves the songs to a disk name that is not mounted. Their files are still on the mounted
        // disk, but the catalogue no longer says so, and the program has to go by the recorded
        // disk.
        const int rc = sqlite3_exec(raw,
                                    "UPDATE tabData SET DiskVolume = 'NOT-MOUNTED-TV' WHERE LongName LIKE '%/away/%'",
                                    nullptr, nullptr, nullptr);
        // Closed before the result is checked, because a failing QCOMPARE returns from the
        // function at once and would leave the connection open.
        sqlite3_close(raw);
        QCOMPARE(rc, SQLITE_OK);
    }

    const test::CliRun run = runCli({"duplicates", "--catalogue", catalogue.path()});
    QCOMPARE(run.exitCode, 0);
    QStringList found;
    for (const QJsonObject &g : jsonLines(run.stdOut)) {
        QStringList names;
        for (const QJsonValue &v : g.value("Songs").toArray()) {
            const QJsonObject o = v.toObject();
            // Takes the mount point and its slash off the front and ".mid" off the end, so the
            // path of here/a.mid below the root becomes here/a, as the rows write it.
            QString name = o.value("LongName").toString().mid(root.size() + 1).chopped(4);
            // Compared means at hand; not at hand means not compared.
            QVERIFY(o.value("Reachable").toBool() || !o.value("ContentCompared").toBool());
            names << name + (o.value("ContentCompared").toBool() ? QStringLiteral("*") : QString());
        }
        names.sort();
        found << (g.value("ConfirmedByContent").toBool() ? QStringLiteral("C: ") : QStringLiteral("F: "))
                     + names.join(QLatin1Char(' '));
    }
    found.sort();
    QCOMPARE(found, groups);

    // The text report gives the same songs, each saying whether its content was compared.
    const test::CliRun text = runCli({"duplicates", "--catalogue", catalogue.path(), "--format", "text"});
    QCOMPARE(text.exitCode, 0);
    const QString report = QString::fromUtf8(text.stdOut);
    QCOMPARE(report.count(QStringLiteral("Group ")), groups.size());
    // A song listed in two groups is counted once for each, as the report prints it in each. For
    // "different at hand, copies away" that makes 2 compared and 4 not at hand.
    qsizetype compared = 0, notAtHand = 0;
    for (const QString &g : groups) {
        compared += g.count(QLatin1Char('*'));
        notAtHand += g.count(QStringLiteral("away/")) + g.count(QStringLiteral("gone/"));
    }
    QCOMPARE(report.count(QStringLiteral("\t(content compared)\n")), compared);
    QCOMPARE(report.count(QStringLiteral("\t(not at hand)\n")), notAtHand);
}

// Besides the file names, the rows pin how the display text is kept from being split wrongly.
// Where a comma or a spaced dash could be taken for the break between artist and title, a
// look-alike character replaces it.
void TestCliQueries::playlistEntriesAsPlayersReadThem_data()
{
    // A song's file name (below the disk's root), its title and author as stored; what a reader
    // of URIs shows as artist and title, what a reader of paths shows as title, and whether a
    // reader that decodes nothing opens the file too (it cannot where a name needs escapes).
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("author");
    QTest::addColumn<QString>("uriArtist");
    QTest::addColumn<QString>("uriTitle");
    QTest::addColumn<QString>("pathTitle");
    QTest::addColumn<bool>("rawOpens");
    // Stand in for a comma and a hyphen in the display text: they look nearly the same, but
    // readers that split at the plain characters pass over them.
    const QString lowComma = QStringLiteral("\u201A"), enDash = QStringLiteral("\u2013");
    // In a URI '#' begins a fragment, so the name has to be escaped and a reader that decodes
    // nothing finds no such file.
    QTest::newRow("hash and comma in the name") << "hash #1, song.mid"
                                                << "Song"
                                                << ""
                                                << ""
                                                << "Song"
                                                << "Song" << false;
    QTest::newRow("quotes and a comma in the title") << "say hello.mid"
                                                     << "Say \"Hello\", World; ok"
                                                     << ""
                                                     << ""
                                                     << "Say \"Hello\"" + lowComma + " World; ok"
                                                     << "Say \"Hello\"" + lowComma + " World; ok" << true;
    // Letters outside ASCII and spaces are written as they are, so all three kinds of reader open
    // the file.
    QTest::newRow("non-ASCII and spaces")
        << QStringLiteral("Übung für Ünï.mid") << QStringLiteral("Élan") << QStringLiteral("Zoë")
        << QStringLiteral("Zoë") << QStringLiteral("Élan") << QStringLiteral("Zoë - Élan") << true;
    // A bare '%' would be taken as the start of an escape and '?' as the start of a query, so both
    // need escaping.
    QTest::newRow("percent sign and question mark") << "50% off? yes.mid"
                                                    << "Sale"
                                                    << ""
                                                    << ""
                                                    << "Sale"
                                                    << "Sale" << false;
    QTest::newRow("hash starting a folder") << "#tag/song.mid"
                                            << "Tagged"
                                            << ""
                                            << ""
                                            << "Tagged"
                                            << "Tagged" << false;
    // A playlist holds one entry a line, so an unescaped line break would cut the path in two.
    QTest::newRow("line break in the name") << "two\nlines.mid"
                                            << "Two"
                                            << ""
                                            << ""
                                            << "Two"
                                            << "Two" << false;
    // A reader that takes '\' for '/' cannot open such a name in any form; the others can.
    QTest::newRow("backslash in the name") << "back\\slash.mid"
                                           << "Back"
                                           << ""
                                           << ""
                                           << "Back"
                                           << "Back" << false;
    // With an author the first plain " - " has to be the separator, so only the author's own dash
    // is replaced. The title comes after that point and keeps its comma and dash.
    QTest::newRow("author with a dash, title with comma and dash") << "plain.mid"
                                                                   << "A, B - C"
                                                                   << "Ann - Bob"
                                                                   << "Ann " + enDash + " Bob"
                                                                   << "A, B - C"
                                                                   << "Ann " + enDash + " Bob - A, B - C" << true;
    // Left alone, "Ann - - T" would split at its first dash into "Ann" and "- T". With the
    // author's dash replaced, the only plain one left is the separator.
    QTest::newRow("author ending in a dash") << "plain.mid"
                                             << "T"
                                             << "Ann -"
                                             << "Ann " + enDash << "T"
                                             << "Ann " + enDash + " - T" << true;
    // With no author there is no separator, so the title's own dash has to be replaced or a reader
    // would take "Part 1" for the artist.
    QTest::newRow("title with a dash, no author") << "plain.mid"
                                                  << "Part 1 - Intro"
                                                  << ""
                                                  << ""
                                                  << "Part 1 " + enDash + " Intro"
                                                  << "Part 1 " + enDash + " Intro" << true;
}

// Puts one song with an awkward name through scan and playlist export, then reads the playlist the
// way three kinds of player would. Each row expects exactly one entry, so a name that breaks into
// two lines fails even if one of them could be opened.
void TestCliQueries::playlistEntriesAsPlayersReadThem()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QString, author);
    QFETCH(QString, uriArtist);
    QFETCH(QString, uriTitle);
    QFETCH(QString, pathTitle);
    QFETCH(bool, rawOpens);
    LabelledDisk disk(LabelledDisk::uniqueLabel(QStringLiteral("TVP")));
    const QString root = disk.mount(QStringLiteral("names"));
    if (root.isEmpty())
        QSKIP("this machine refuses loop mounts (they need root and a loop device)");
    const QString file = root + QLatin1Char('/') + name;
    // A name may contain a folder, as "#tag/song.mid" does; for a plain name this is the root,
    // which already exists.
    QDir().mkpath(QFileInfo(file).path());
    QVERIFY(writeFile(file, song(title.toLatin1())));  // a MIDI file's texts are 8-bit
    test::TempCatalogue catalogue;
    QCOMPARE(runCli({"scan", root, "--catalogue", catalogue.path()}).exitCode, 0);
    {
        DatabasePtr db = Database::open(catalogue.path());
        RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
        QCOMPARE(rs->RecordCount(), 1);
        // The song built above carries no author, so the author is written into the only record
        // after the scan. An empty one is stored as null.
        rs->Edit();
        rs->setValue(QStringLiteral("Author"), author.isEmpty() ? QVariant() : QVariant(author));
        rs->Update();
    }
    const test::CliRun run = runCli({"find", "--catalogue", catalogue.path(), "--format", "m3u"});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.stdOut.startsWith("#EXTM3U\n"));
    QVERIFY(run.stdOut.isValidUtf8());
    // An empty standard error shows that no song was left out of the playlist.
    QCOMPARE(run.stdErr, QByteArray());
    // Both names of the format must give the same bytes, with no byte order mark or change of
    // encoding for either.
    QCOMPARE(runCli({"find", "--catalogue", catalogue.path(), "--format", "m3u8"}).stdOut, run.stdOut);

    // Paths are compared as the bytes the file system uses, since that is what a player passes on
    // to open a file.
    const QByteArray path = QFile::encodeName(file);
    const QList<test::PlaylistEntry> uri = test::uriReader(run.stdOut);
    QCOMPARE(uri.size(), 1);
    QCOMPARE(uri[0].path, path);
    QCOMPARE(uri[0].artist, uriArtist);
    QCOMPARE(uri[0].title, uriTitle);
    const QList<test::PlaylistEntry> paths = test::pathReader(run.stdOut);
    QCOMPARE(paths.size(), 1);
    QCOMPARE(paths[0].path, path);
    QCOMPARE(paths[0].title, pathTitle);
    const QList<test::PlaylistEntry> raw = test::rawReader(run.stdOut);
    QCOMPARE(raw.size(), 1);
    // Compared with the expected value rather than simply required, so the rows with false also
    // check that the name really was escaped.
    QCOMPARE(raw[0].path == path, rawOpens);
}

void TestCliQueries::disksTextOneLineADisk()
{
    // A disk named on the command line (scan --volume) may hold line breaks and controls: the
    // text report still gives one line for each disk.
    test::TempCatalogue catalogue;
    {
        DatabasePtr db = Database::open(catalogue.path());
        RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
        // Counts up so that each record gets its own path, /m/1.mid to /m/3.mid.
        int n = 0;
        for (const QString &disk : {QStringLiteral("TWO\nLINES"), QStringLiteral("CR\rHERE"), QStringLiteral("PLAIN")})
            test::TempCatalogue::addRecord(*rs, {{"Title", QStringLiteral("Song")},
                                                 {"DiskVolume", disk},
                                                 {"LongName", QStringLiteral("/m/%1.mid").arg(++n)}});
    }
    const test::CliRun run = runCli({"disks", "--catalogue", catalogue.path(), "--format", "text"});
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = QString::fromUtf8(run.stdOut).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Written out as it is, "TWO\nLINES" would make a fourth line. The carriage return is looked
    // for separately because splitting at line feeds would not reveal it.
    QCOMPARE(lines.size(), 3);
    QVERIFY(!run.stdOut.contains('\r'));
    // Each disk holds one song, and the count must stand between tabs, so a control character in a
    // name may not shift the columns either.
    for (const QString &line : lines)
        QVERIFY2(line.contains(QLatin1String("\t1 songs\t")), qPrintable(line));
}

void TestCliQueries::findJsonOfNumbersBeyondRange()
{
    // A number too large for a double is stored as infinity; JSON has no such number, so the
    // line says null rather than a word no reader parses.
    test::TempCatalogue catalogue;
    {
        DatabasePtr db = Database::open(catalogue.path());
        RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
        test::TempCatalogue::addRecord(*rs,
                                       {{"Title", QStringLiteral("Big")}, {"LongName", QStringLiteral("/m/big.mid")}});
    }
    {
        sqlite3 *raw = nullptr;
        QCOMPARE(sqlite3_open(catalogue.path().toUtf8().constData(), &raw), SQLITE_OK);
        // Both numbers overflow a double, and SQLite then stores plus and minus infinity. There is
        // one record, so no condition is needed. It goes through a connection of its own to put
        // the values straight into the table.
        const int rc = sqlite3_exec(raw, "UPDATE tabData SET Tempo = 1e999, FileSize = -1e999", nullptr, nullptr,
                                    nullptr);
        sqlite3_close(raw);
        QCOMPARE(rc, SQLITE_OK);
    }
    const test::CliRun run = runCli({"find", "--catalogue", catalogue.path()});
    QCOMPARE(run.exitCode, 0);
    QJsonParseError error;
    // The whole output is parsed as one document, with the parser's error kept, so a word such as
    // inf fails here with the output shown as the message.
    const QJsonDocument doc = QJsonDocument::fromJson(run.stdOut.trimmed(), &error);
    QVERIFY2(error.error == QJsonParseError::NoError, run.stdOut.constData());
    // isNull() is false for an absent key, so the field has to be present and hold null.
    QVERIFY(doc.object().value("Tempo").isNull());
    QVERIFY(doc.object().value("FileSize").isNull());
    QCOMPARE(doc.object().value("Title").toString(), QStringLiteral("Big"));
}

// Checks the disk map without the program or a real mount. Entries with the same device number are
// one file system however often it is mounted; the same name on different device numbers makes the
// name ambiguous.
void TestCliQueries::namedDisksOneEntryAFileSystem()
{
    // Mounts of this shape: a disk mounted twice (a bind), two disks of one name, one without a name.
    const QByteArray info = "21 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                            "30 21 8:17 / /media/stick rw - vfat /dev/sdb1 rw\n"
                            "31 21 8:17 /sub /srv/bound rw - vfat /dev/sdb1 rw\n"
                            "32 21 8:33 / /media/other rw - vfat /dev/sdc1 rw\n"
                            "33 21 0:40 / /tmp rw - tmpfs tmpfs rw\n";
    // Stands in for reading labels from real disks. The bound mount also answers STICK, as the
    // same disk would, so only its device number 8:17 shows it to be no further disk.
    auto names = [](const MountEntry &m) {
        if (m.mountPoint == "/tmp")
            return QString();
        if (m.mountPoint == "/")
            return QStringLiteral("SYSTEM");
        return QStringLiteral("STICK");
    };
    const DiskMap map(namedDisks(parseMountInfo(info), names));
    QVERIFY(map.connected(QStringLiteral("SYSTEM")));
    QVERIFY(!map.ambiguous(QStringLiteral("SYSTEM")));
    QVERIFY(map.ambiguous(QStringLiteral("STICK")));
    // Three mounts answer to STICK but two places are expected: /srv/bound shares 8:17 with
    // /media/stick and is folded into it, while /media/other is 8:33 and stays.
    QCOMPARE(map.mountPoints(QStringLiteral("STICK")), QStringList({"/media/stick", "/media/other"}));
    // The mount at /tmp has an empty name and must not be entered under it; otherwise a song with
    // no recorded disk would seem to be on a connected one.
    QVERIFY(!map.connected(QString()));
}

// The tests need an event loop and application object but no display, so they also run on a
// machine without one. The include after it is required because the class with Q_OBJECT is defined
// in a source file, not a header.
QTEST_GUILESS_MAIN(TestCliQueries)
#include "tst_cliqueries.moc"
