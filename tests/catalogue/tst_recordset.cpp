// The record set over the real catalogue: moves, edits, types, sizes, the unique index, the
// stored queries, derived sets and the table definitions.

#include "catalogue/database.h"
#include "catalogue/engine.h"
#include "catalogue/recordset.h"
#include "catalogue/transaction.h"
#include "platform/tverror.h"
#include "support/engineconnection.h"
#include "support/tempcatalogue.h"

#include <QtTest>
#include <sqlite3.h>

#include <functional>

using namespace tv;
using tv::test::TempCatalogue;

namespace {

// Turns a thrown TvError into its number, so that a test can compare it in one line. 0 means that
// f ended without an error; an exception of another type passes through and fails the test.
int errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const TvError &e) {
        return e.number();
    }
    return 0;
}

// Reads by position with rowValues, so the current record of rs stays where it was and a test can
// list a set between two moves. A row that has been deleted gives an empty string, as its value is
// null.
QStringList titles(Recordset &rs)
{
    QStringList out;
    for (int i = 0; i < rs.RecordCount(); ++i)
        out << rs.rowValues(i).at(rs.fieldIndex(QStringLiteral("Title"))).toString();
    return out;
}

// A catalogue's tabData set holding songs with these titles, opened afresh.
RecordsetPtr withSongs(const DatabasePtr &db, const QStringList &list)
{
    // The songs go in through one set and a second one is returned, because adding does not make a
    // record current. The fresh set stands on the first song, which the tests of moves and deletes
    // start from.
    auto rs = db->OpenRecordset(QStringLiteral("tabData"));
    for (const QString &t : list)
        TempCatalogue::addSong(*rs, t);
    return db->OpenRecordset(QStringLiteral("tabData"));
}

}  // namespace

// Each test makes its own TempCatalogue in its body and shares nothing with the others, so they
// can run alone or in another order. A slot ending in _data supplies the rows for the slot of the
// same name without the ending.
class TestRecordset : public QObject {
    Q_OBJECT

private slots:
    void schemaFieldsAndTypes();
    void createRefusesExistingFile();
    void emptySetFlags();
    void movesAndFlags();
    void addNewJoinsEndAndKeepsCurrent();
    void appendOnlySetHoldsWhatItAdds();
    void editUpdateCancel();
    void deleteLeavesNoCurrentUntilMove();
    void valuesRoundTripByType();
    void nullsStayNull();
    void textLongerThanFieldIsRefused_data();
    void textLongerThanFieldIsRefused();
    void numbersOutOfRangeAndWrongKind();
    void duplicateUnderUniqueIndexIs3022();
    void uniqueIndexComparesExactly();
    void storedQueriesEditTheirTables();
    void autoIncrementFieldIsNotUpdatable();
    void bookmarksAndPositions();
    void fieldValuesAsEachRowReadsThem_data();
    void fieldValuesAsEachRowReadsThem();
    void filterNarrowsAndSortOrders();
    void findFirstAndNoMatch();
    void tableDefsListIndexes();
    void tableDefsWithTheStatementCacheFull();
    void executeDeleteStatement();
    void otherConnectionSeesSavedRecord();
    void transactions();
    void scopedTransactionRollsBackUnlessCommitted();
    void cachedRowsFollowWrites();
    void plainSqliteCanUseTheFile();
};

void TestRecordset::schemaFieldsAndTypes()
{
    TempCatalogue cat;
    auto db = Database::open(cat.path());
    auto rs = db->OpenRecordset(QStringLiteral("tabData"));
    const QStringList expected = {"DiskVolume",      "PfadFileName",   "LongName",   "FileSize", "LastDate", "Tempo",
                                  "Title",           "Author",         "Style",      "Length",   "Comments", "Class",
                                  "CopyrightNotice", "NumberOfTracks", "MidiFormat", "TimeSign", "KeySign",  "Lyrics",
                                  "LengthTime",      "DuplicateTitle", "StyleID",    "ClassID"};
    // Both count and order are pinned, since fields can be reached by position as well as by name.
    // A column added to tabData must be entered in this list at its place.
    QCOMPARE(rs->fieldCount(), 22);
    for (int i = 0; i < 22; ++i)
        QCOMPARE(rs->fieldDef(i).name, expected[i]);
    QCOMPARE(rs->Fields(QStringLiteral("DiskVolume")).Type(), FieldType::Text);
    QCOMPARE(rs->fieldDef(rs->fieldIndex(QStringLiteral("DiskVolume"))).size, 255);
    // A path gets far more room than the other text fields; textLongerThanFieldIsRefused tries
    // both sizes at their exact limits.
    QCOMPARE(rs->fieldDef(rs->fieldIndex(QStringLiteral("LongName"))).size, 4096);
    QCOMPARE(rs->Fields(QStringLiteral("FileSize")).Type(), FieldType::Long);
    QCOMPARE(rs->Fields(QStringLiteral("LastDate")).Type(), FieldType::Date);
    QCOMPARE(rs->Fields(QStringLiteral("Tempo")).Type(), FieldType::Integer);
    QCOMPARE(rs->Fields(QStringLiteral("Comments")).Type(), FieldType::Memo);
    QCOMPARE(rs->Fields(QStringLiteral("Lyrics")).Type(), FieldType::Boolean);
    QCOMPARE(rs->Fields(QStringLiteral("LengthTime")).Type(), FieldType::Date);
    QCOMPARE(rs->Fields(QStringLiteral("StyleID")).Type(), FieldType::Long);
    QCOMPARE(rs->fieldDef(rs->Fields(QStringLiteral("title")).index()).name,
             QStringLiteral("Title"));  // by name, any case
    // An unknown name throws at the lookup itself, before a type or value is asked for.
    QCOMPARE(errorOf([&] { rs->Fields(QStringLiteral("NoSuchField")); }), err::kItemNotFound);
    QVERIFY(rs->Fields(QStringLiteral("Title")).Attributes() & dbUpdatableField);
    QVERIFY(rs->Updatable());

    auto style = db->OpenRecordset(QStringLiteral("tabStyle"));
    QCOMPARE(style->fieldDef(style->fieldIndex(QStringLiteral("STYLE"))).size, 50);
    QCOMPARE(style->Fields(QStringLiteral("ID")).Type(), FieldType::Long);
}

void TestRecordset::createRefusesExistingFile()
{
    TempCatalogue cat;
    // Creating must not replace a catalogue that is there: the TempCatalogue already has its file
    // at this path, and the set opened next shows that it can still be read.
    QCOMPARE(errorOf([&] { createDatabase(cat.path()); }), err::kFileAlreadyExists);
    // The existing catalogue is untouched.
    auto db = Database::open(cat.path());
    QCOMPARE(db->OpenRecordset(QStringLiteral("tabData"))->RecordCount(), 0);
    // A missing folder is told apart from an existing file by its own error number, and the folder
    // is not made on the way.
    QCOMPARE(errorOf([&] { createDatabase(cat.folder() + QStringLiteral("/no/such/folder/x.mdb")); }),
             err::kPathNotFound);
    // Closed before the folder is listed, because SQLite may keep a journal or similar file beside
    // an open database. Hidden files are listed too, so a leftover of the refused creations would
    // show.
    db->Close();
    QCOMPARE(QDir(cat.folder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("tuneVAULT.mdb")});
}

void TestRecordset::emptySetFlags()
{
    TempCatalogue cat;
    auto rs = Database::open(cat.path())->OpenRecordset(QStringLiteral("tabData"));
    QCOMPARE(rs->RecordCount(), 0);
    // BOF and EOF both true is the mark of an empty set; with records present, as in
    // movesAndFlags, at most one of them is true.
    QVERIFY(rs->BOF());
    QVERIFY(rs->EOF());
    QCOMPARE(rs->AbsolutePosition(), -1);
    QCOMPARE(rs->EditMode(), EditModeValue::None);
    // The cast is needed because QCOMPARE wants both sides of the same type. -1 stands for no
    // record written through this set yet.
    QCOMPARE(rs->LastModified(), qint64(-1));
    rs->MoveFirst();  // harmless on an empty set
    rs->MoveLast();
    QVERIFY(rs->BOF() && rs->EOF());
    QCOMPARE(errorOf([&] { rs->Value(QStringLiteral("Title")); }), err::kNoCurrentRecord);
    QCOMPARE(errorOf([&] { rs->Edit(); }), err::kNoCurrentRecord);
    QCOMPARE(errorOf([&] { rs->Delete(); }), err::kNoCurrentRecord);
    // MoveNext needs a record or an end to step from, so it fails here, while MoveFirst and
    // MoveLast are accepted on the same empty set.
    QCOMPARE(errorOf([&] { rs->MoveNext(); }), err::kNoCurrentRecord);
}

void TestRecordset::movesAndFlags()
{
    TempCatalogue cat;
    auto db = Database::open(cat.path());
    auto rs = withSongs(db, {"A", "B", "C"});
    QCOMPARE(rs->RecordCount(), 3);
    QVERIFY(!rs->BOF() && !rs->EOF());
    QCOMPARE(rs->AbsolutePosition(), 0);
    QCOMPARE(rs->Value(QStringLiteral("Title")).toString(), QStringLiteral("A"));
    rs->MoveLast();
    QCOMPARE(rs->Value(QStringLiteral("Title")).toString(), QStringLiteral("C"));
    QCOMPARE(rs->AbsolutePosition(), 2);
    // The step past the last record succeeds and lands on EOF, where the position is -1. It is the
    // next step from there that fails, so a loop must test EOF before it moves again.
    rs->MoveNext();
    QVERIFY(rs->EOF());
    QVERIFY(!rs->BOF());
    QCOMPARE(rs->AbsolutePosition(), -1);
    QCOMPARE(errorOf([&] { rs->MoveNext(); }), err::kNoCurrentRecord);
    // EOF lies one step behind the last record, so going back from it gives C, not B.
    rs->MovePrevious();
    QCOMPARE(rs->Value(QStringLiteral("Title")).toString(), QStringLiteral("C"));
    rs->MoveFirst();
    // The start mirrors the end: the first step before A reaches BOF without an error, the second
    // one fails, and MoveNext from BOF returns to A.
    rs->MovePrevious();
    QVERIFY(rs->BOF());
    QCOMPARE(errorOf([&] { rs->MovePrevious(); }), err::kNoCurrentRecord);
    rs->MoveNext();
    QCOMPARE(rs->Value(QStringLiteral("Title")).toString(), QStringLiteral("A"));
    rs->setAbsolutePosition(1);
    QCOMPARE(rs->Value(QStringLiteral("Title")).toString(), QStringLiteral("B"));
    // Positions count from 0, so three records have 0 to 2, and 3 is the first one refused.
    QCOMPARE(errorOf([&] { rs->setAbsolutePosition(3); }), 3001);
}

void TestRecordset::appendOnlySetHoldsWhatItAdds()
{
    TempCatalogue cat;
    auto db = Database::open(cat.path());
    TempCatalogue::addSong(*db->OpenRecordset(QStringLiteral("tabData")), QStringLiteral("Zeta"));
    // The set starts empty although the table holds "Zeta": a writer that just adds records gets a
    // set without loading what is stored.
    auto rs = db->openAppendOnly(QStringLiteral("tabData"));
    QCOMPARE(rs->RecordCount(), 0);
    QVERIFY(rs->BOF() && rs->EOF());
    TempCatalogue::addSong(*rs, QStringLiteral("Alpha"));
    QCOMPARE(titles(*rs), QStringList{"Alpha"});
    // Adding leaves the current record alone, so the new one has to be reached through its
    // bookmark, which LastModified keeps.
    rs->setBookmark(rs->LastModified());
    QCOMPARE(rs->Value(QStringLiteral("Title")).toString(), QStringLiteral("Alpha"));
    // What it added is stored beside what was there.
    QCOMPARE(titles(*db->OpenRecordset(QStringLiteral("tabData"))), (QStringList{"Zeta", "Alpha"}));
}

void TestRecordset::addNewJoinsEndAndKeepsCurrent()
{
    TempCatalogue cat;
    auto db = Database::open(cat.path());
    auto rs = db->OpenRecordset(QStringLiteral("tabData"));
    TempCatalogue::addSong(*rs, QStringLiteral("Zeta"));
    TempCatalogue::addSong(*rs, QStringLiteral("Alpha"));
    rs = db->OpenRecordset(QStringLiteral("tabData"));
    // setSort changes nothing in rs itself. It is kept as a setting and applied to the set that
    // OpenRecordset derives from rs, which is why sorted is a second set.
    rs->setSort(QStringLiteral("[Title] Asc"));
    auto sorted = rs->OpenRecordset();
    QCOMPARE(titles(*sorted), (QStringList{"Alpha", "Zeta"}));
    QCOMPARE(sorted->Value(QStringLiteral("Title")).toString(), QStringLiteral("Alpha"));
    sorted->AddNew();
    QCOMPARE(sorted->EditMode(), EditModeValue::Add);
    // While an add is pending, Value reads the new record's buffer, which starts out null, and not
    // the current record "Alpha".
    QVERIFY(sorted->Value(QStringLiteral("Title")).isNull());
    sorted->setValue(QStringLiteral("Title"), QStringLiteral("Beta"));
    sorted->setValue(QStringLiteral("LongName"), QStringLiteral("/b.mid"));
    sorted->Update();
    QCOMPARE(sorted->EditMode(), EditModeValue::None);
    // The new record joins the end of the set, whatever its order; the current one stays.
    QCOMPARE(titles(*sorted), (QStringList{"Alpha", "Zeta", "Beta"}));
    QCOMPARE(sorted->Value(QStringLiteral("Title")).toString(), QStringLiteral("Alpha"));
    // The third place, position 2, shows that the bookmark leads to where the record joined, not
    // to where "Beta" would sort between the other two.
    sorted->setBookmark(sorted->LastModified());
    QCOMPARE(sorted->Value(QStringLiteral("Title")).toString(), QStringLiteral("Beta"));
    QCOMPARE(sorted->AbsolutePosition(), 2);
    // A set opened before does not see it; a new one does.
    QCOMPARE(rs->RecordCount(), 2);
    QCOMPARE(db->OpenRecordset(QStringLiteral("tabData"))->RecordCount(), 3);

    // Adding to an empty set, then going to the new record.
    TempCatalogue other;
    auto empty = Database::open(other.path())->OpenRecordset(QStringLiteral("tabData"));
    // addSong returns the bookmark of the new record, which serves here in place of LastModified.
    const qint64 bm = TempCatalogue::addSong(*empty, QStringLiteral("First"));
    QCOMPARE(empty->RecordCount(), 1);
    empty->setBookmark(bm);
    QCOMPARE(empty->Value(QStringLiteral("Title")).toString(), QStringLiteral("First"));
}

void TestRecordset::editUpdateCancel()
{
    TempCatalogue cat;
    auto db = Database::open(cat.path());
    auto rs = db->OpenRecordset(QStringLiteral("tabData"));
    TempCatalogue::addSong(*rs, QStringLiteral("Old"));
    // The set is opened again because the one that added the record was empty when it was opened;
    // the new one has "Old" as its current record.
    rs = db->OpenRecordset(QStringLiteral("tabData"));
    // Writing a value or saving needs an Edit or AddNew before it, else both are refused and the
    // record stays as it is.
    QCOMPARE(errorOf([&] { rs->setValue(QStringLiteral("Title"), QStringLiteral("x")); }), err::kNoEditPending);
    QCOMPARE(errorOf([&] { rs->Update(); }), err::kNoEditPending);
    rs->Edit();
    QCOMPARE(rs->EditMode(), EditModeValue::InProgress);
    rs->setValue(QStringLiteral("Title"), QStringLiteral("New"));
    QCOMPARE(rs->Value(QStringLiteral("Title")).toString(), QStringLiteral("New"));  // the buffer
    // Throws the buffer away without writing, so the next Value reads the stored "Old" again.
    rs->CancelUpdate();
    QCOMPARE(rs->EditMode(), EditModeValue::None);
    QCOMPARE(rs->Value(QStringLiteral("Title")).toString(), QStringLiteral("Old"));
    rs->Edit();
    rs->setValue(QStringLiteral("Title"), QStringLiteral("New"));
    rs->Update();
    QCOMPARE(rs->Value(QStringLiteral("Title")).toString(), QStringLiteral("New"));
    // After an edit LastModified names the edited record, here the current one, just as it names
    // the new record after an add.
    QCOMPARE(rs->LastModified(), rs->Bookmark());
    // Read through a set opened now, so the text must have reached the table and not just the set
    // that wrote it.
    QCOMPARE(db->OpenRecordset(QStringLiteral("tabData"))->Value(QStringLiteral("Title")).toString(),
             QStringLiteral("New"));
    // A move drops a pending edit.
    rs->Edit();
    rs->setValue(QStringLiteral("Title"), QStringLiteral("Dropped"));
    // The set has one record, so MoveFirst ends where it began; the edit is dropped by the move
    // itself, not by a change of record.
    rs->MoveFirst();
    QCOMPARE(rs->EditMode(), EditModeValue::None);
    QCOMPARE(rs->Value(QStringLiteral("Title")).toString(), QStringLiteral("New"));
}

void TestRecordset::deleteLeavesNoCurrentUntilMove()
{
    TempCatalogue cat;
    auto db = Database::open(cat.path());
    auto rs = withSongs(db, {"A", "B", "C"});
    rs->MoveNext();  // B
    rs->Delete();
    QCOMPARE(rs->RecordCount(), 2);
    // There are two records left but none is current: the set stands in the gap that B left, and
    // reading a value there is an error of its own, not the one for an empty set.
    QCOMPARE(errorOf([&] { rs->Value(QStringLiteral("Title")); }), 3167);
    // From the gap the next record is C. A caller that deletes and then moves on therefore skips
    // nothing.
    rs->MoveNext();
    QCOMPARE(rs->Value(QStringLiteral("Title")).toString(), QStringLiteral("C"));
    // Deleting the first record, then the forms' MovePrevious / MoveFirst.
    rs->MoveFirst();
    // A and C were left, so this removes A and leaves C alone. Nothing lies before the gap, so
    // MovePrevious reaches BOF without an error, and MoveFirst then finds C.
    rs->Delete();
    rs->MovePrevious();
    QVERIFY(rs->BOF());
    rs->MoveFirst();
    QCOMPARE(rs->Value(QStringLiteral("Title")).toString(), QStringLiteral("C"));
    // Deleting the only record leaves an empty set.
    rs->Delete();
    // This step back is accepted although the set is now empty, so the same sequence of delete and
    // move works for the last record too.
    rs->MovePrevious();
    QCOMPARE(rs->RecordCount(), 0);
    QVERIFY(rs->BOF() && rs->EOF());
    QCOMPARE(db->OpenRecordset(QStringLiteral("tabData"))->RecordCount(), 0);
}

void TestRecordset::valuesRoundTripByType()
{
    TempCatalogue cat;
    auto db = Database::open(cat.path());
    auto rs = db->OpenRecordset(QStringLiteral("tabData"));
    // A leap day with seconds that are not zero, so that a day or a time part lost on the way
    // would show.
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 45, 12));
    const QString comment = QStringLiteral("two\nlines, 1.50 and \"quotes\" 'apostrophes' Ünïcödé");
    TempCatalogue::addRecord(*rs, {{"Title", QStringLiteral("Song")},
                                   {"LongName", QStringLiteral("/m/song.mid")},
                                   {"FileSize", 123456},
                                   {"LastDate", when},
                                   {"Tempo", QStringLiteral("120")},
                                   {"Comments", comment},
                                   {"Lyrics", true},
                                   {"LengthTime", QTime(0, 3, 25)},
                                   {"Length", 4000}});
    rs = db->OpenRecordset(QStringLiteral("tabData"));
    QCOMPARE(rs->Value("FileSize"), QVariant(123456));
    // Given as the text "120" and read back as a number: the field's type decides what is stored,
    // not the type handed in.
    QCOMPARE(rs->Value("Tempo"), QVariant(120));
    QCOMPARE(rs->Value("LastDate").toDateTime(), when);
    QCOMPARE(rs->Value("Comments").toString(), comment);
    QCOMPARE(rs->Value("Lyrics"), QVariant(true));
    QCOMPARE(rs->Value("LengthTime").toDateTime().time(), QTime(0, 3, 25));
    // LengthTime is a date field given just a time, so the day is filled in with 30 December 1899,
    // the zero day of Automation dates. Readers must take the time part and ignore the day.
    QCOMPARE(rs->Value("LengthTime").toDateTime().date(), QDate(1899, 12, 30));
    // Stored as ISO text, readable by any SQLite tool.
    sqlite3_stmt *s = nullptr;
    // Goes past the record set to the engine's own connection to see the stored text. The
    // statement has to be finalized at the end, since an open one keeps the connection from
    // closing.
    QCOMPARE(sqlite3_prepare_v2(tv::test::engineConnection(*db), "SELECT LastDate, LengthTime, Lyrics FROM tabData", -1,
                                &s, nullptr),
             SQLITE_OK);
    QCOMPARE(sqlite3_step(s), SQLITE_ROW);
    QCOMPARE(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0))),
             QStringLiteral("2024-02-29T13:45:12"));
    QCOMPARE(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 1))),
             QStringLiteral("1899-12-30T00:03:25"));
    // True is stored as the number 1.
    QCOMPARE(sqlite3_column_int(s, 2), 1);
    sqlite3_finalize(s);
}

void TestRecordset::nullsStayNull()
{
    TempCatalogue cat;
    auto db = Database::open(cat.path());
    auto rs = db->OpenRecordset(QStringLiteral("tabData"));
    // A null string clears a field whatever its type. For Tempo it gives null, neither 0 nor the
    // error that a text such as "fast" brings in numbersOutOfRangeAndWrongKind.
    TempCatalogue::addRecord(*rs, {{"Title", QString()}, {"LongName", QStringLiteral("/x.mid")}, {"Tempo", QString()}});
    rs = db->OpenRecordset(QStringLiteral("tabData"));
    // Most of these fields were left out of the record and two were set to null; both ways read
    // back as null. That includes Lyrics, where not known must stay apart from false.
    for (const char *f :
         {"Title", "Length", "LengthTime", "Author", "Comments", "StyleID", "ClassID", "Tempo", "Lyrics"})
        QVERIFY2(rs->Value(QString::fromLatin1(f)).isNull(), f);
}

void TestRecordset::textLongerThanFieldIsRefused_data()
{
    // The sizes are those of the field definitions. A field whose size changes needs its row
    // changed here, because the test writes exactly that many characters and then one more.
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("size");
    QTest::newRow("Title") << "Title" << 255;
    QTest::newRow("Author") << "Author" << 255;
    QTest::newRow("CopyrightNotice") << "CopyrightNotice" << 255;
    QTest::newRow("LongName") << "LongName" << 4096;
}

void TestRecordset::textLongerThanFieldIsRefused()
{
    QFETCH(QString, field);
    QFETCH(int, size);
    TempCatalogue cat;
    auto db = Database::open(cat.path());
    auto rs = db->OpenRecordset(QStringLiteral("tabData"));
    // Exactly the size is stored whole.
    const QString exact(size, QLatin1Char('x'));
    TempCatalogue::addRecord(*rs, {{field, exact}, {"DiskVolume", "D"}});
    rs->setBookmark(rs->LastModified());
    QCOMPARE(rs->Value(field).toString(), exact);
    // One more is refused on save; the record stays pending so it can be corrected.
    rs->AddNew();
    // setValue takes the text without complaint; the length is checked when Update saves. Code
    // that fills in fields must therefore expect the error from Update.
    rs->setValue(field, QString(size + 1, QLatin1Char('y')));
    QCOMPARE(errorOf([&] { rs->Update(); }), err::kFieldTooLong);
    QCOMPARE(rs->EditMode(), EditModeValue::Add);
    // The refused record is still pending after the failed save, so it is given up here before the
    // table is counted.
    rs->CancelUpdate();
    QCOMPARE(db->OpenRecordset(QStringLiteral("tabData"))->RecordCount(), 1);
    // Characters count, not their encoding: accents and characters outside the basic plane.
    QString wide;
    // For 255 characters this makes 128 notes and 127 accented letters. In a QString that is 128 *
    // 2 + 127 = 383 units, and in UTF-8 it is 128 * 4 + 127 * 2 = 766 bytes, so a check by
    // QString::size or by bytes would refuse a text that fits.
    for (int i = 0; i < size; ++i)
        wide += (i % 2) ? QStringLiteral("é") : QString::fromUcs4(U"\U0001F3B5", 1);
    TempCatalogue::addRecord(*rs, {{field, wide}, {"DiskVolume", "E"}});
    rs->setBookmark(rs->LastModified());
    QCOMPARE(rs->Value(field).toString(), wide);
}

void TestRecordset::numbersOutOfRangeAndWrongKind()
{
    TempCatalogue cat;
    auto rs = Database::open(cat.path())->OpenRecordset(QStringLiteral("tabData"));
    rs->AddNew();
    rs->setValue("Tempo", 40000);
    // 40000 is too large for the Integer field Tempo, though the Long field FileSize takes 123456
    // in valuesRoundTripByType. It is refused, not cut to fit.
    QCOMPARE(errorOf([&] { rs->Update(); }), 6);
    rs->setValue("Tempo", QStringLiteral("fast"));
    QCOMPARE(errorOf([&] { rs->Update(); }), 3421);
    // One AddNew serves the whole test: each refused Update leaves the record pending, so the bad
    // value is put right and the next one tried. If a failure ended the add, this setValue would
    // fail.
    rs->setValue("Tempo", 90);
    rs->setValue("LastDate", QStringLiteral("not a date"));
    QCOMPARE(errorOf([&] { rs->Update(); }), 3421);
    // An empty QVariant sets the field back to null, which clears the refused value.
    rs->setValue("LastDate", QVariant());
    rs->setValue("StyleID", 99);  // no such style
    // tabStyle is empty in a new catalogue, so 99 points at no style. The reference is checked on
    // save; null is accepted, as the Update below shows.
    QCOMPARE(errorOf([&] { rs->Update(); }), 3201);
    rs->setValue("StyleID", QVariant());
    // With the bad values gone the same pending record is saved, and the count of 1 shows that
    // none of the refused tries left a record behind.
    rs->Update();
    QCOMPARE(rs->RecordCount(), 1);
}

void TestRecordset::duplicateUnderUniqueIndexIs3022()
{
    TempCatalogue cat;
    auto rs = Database::open(cat.path())->OpenRecordset(QStringLiteral("tabData"));
    TempCatalogue::addSong(*rs, QStringLiteral("Song"), QStringLiteral("DISK1"));
    rs->AddNew();
    // The path addSong gives to the title "Song". Together with the same disk it repeats the pair
    // that the unique index covers; a change to how addSong builds paths must be followed here.
    rs->setValue("LongName", QStringLiteral("/music/Song.mid"));
    rs->setValue("DiskVolume", QStringLiteral("DISK1"));
    QCOMPARE(errorOf([&] { rs->Update(); }), err::kDuplicate);
    // A duplicate leaves the add pending like the other refusals, so a caller can change the path
    // and save again or must cancel.
    QCOMPARE(rs->EditMode(), EditModeValue::Add);
    rs->CancelUpdate();
    QCOMPARE(rs->RecordCount(), 1);
    // The same path on another disk is another song.
    TempCatalogue::addSong(*rs, QStringLiteral("Song"), QStringLiteral("DISK2"));
    // The index covers path and disk together, so a path may come back once the disk differs.
    QCOMPARE(rs->RecordCount(), 2);
}

void TestRecordset::uniqueIndexComparesExactly()
{
    TempCatalogue cat;
    auto rs = Database::open(cat.path())->OpenRecordset(QStringLiteral("tabData"));
    // The second path differs from the first in case alone, and the third record differs from the
    // second in the case of its disk. All three must be stored, as a file system may hold them as
    // separate files, although searches on text ignore case.
    TempCatalogue::addRecord(*rs, {{"LongName", "/m/SONG.MID"}, {"DiskVolume", "D"}});
    TempCatalogue::addRecord(*rs, {{"LongName", "/m/song.mid"}, {"DiskVolume", "D"}});
    TempCatalogue::addRecord(*rs, {{"LongName", "/m/song.mid"}, {"DiskVolume", "d"}});
    QCOMPARE(rs->RecordCount(), 3);
}

void TestRecordset::storedQueriesEditTheirTables()
{
    TempCatalogue cat;
    auto db = Database::open(cat.path());
    // Opened by the name of a stored query, not of a table, yet the set can be added to, edited
    // and deleted from, and what it does lands in tabStyle.
    auto q = db->OpenRecordset(QStringLiteral("qryStyle"));
    QVERIFY(q->Updatable());
    QCOMPARE(q->fieldCount(), 2);
    QCOMPARE(q->fieldDef(q->fieldIndex(QStringLiteral("STYLE"))).size, 50);
    q->AddNew();
    q->setValue("STYLE", QStringLiteral("Pop"));
    q->Update();
    q->AddNew();
    q->setValue("STYLE", QStringLiteral("Rock"));
    q->Update();
    QCOMPARE(q->RecordCount(), 2);
    q->setBookmark(q->LastModified());
    // Kept so that the end of the test can tell that the edit changed the row in place; a delete
    // followed by an insert could have given it another ID.
    const int rockId = q->Value("ID").toInt();
    QVERIFY(rockId > 0);
    q->Edit();
    q->setValue("STYLE", QStringLiteral("Hard Rock"));
    q->Update();
    // The first row is "Pop". With it deleted, "Hard Rock" should be the one row that tabStyle has
    // left.
    q->MoveFirst();
    q->Delete();
    auto table = db->OpenRecordset(QStringLiteral("tabStyle"));
    QCOMPARE(table->RecordCount(), 1);
    QCOMPARE(table->Value("STYLE").toString(), QStringLiteral("Hard Rock"));
    QCOMPARE(table->Value("ID").toInt(), rockId);
    // A text longer than the lookup's 50 characters is refused through the query too.
    q->AddNew();
    // One character over the limit of 50, which the query's field has taken from the table.
    q->setValue("STYLE", QString(51, QLatin1Char('s')));
    QCOMPARE(errorOf([&] { q->Update(); }), err::kFieldTooLong);
    q->CancelUpdate();

    auto c = db->OpenRecordset(QStringLiteral("qryClass"));
    TempCatalogue::addRecord(*c, {{"CLASS", "Ballad"}});
    QCOMPARE(db->OpenRecordset(QStringLiteral("tabClass"))->Value("CLASS").toString(), QStringLiteral("Ballad"));
    QCOMPARE(errorOf([&] { db->OpenRecordset(QStringLiteral("qryNothing")); }), err::kItemNotFound);
}

void TestRecordset::autoIncrementFieldIsNotUpdatable()
{
    TempCatalogue cat;
    auto rs = Database::open(cat.path())->OpenRecordset(QStringLiteral("qryStyle"));
    // ID carries the flag for a number given by the database and lacks the one for a field that
    // can be written, so a form can tell beforehand which fields to offer.
    QCOMPARE(rs->Fields("ID").Attributes() & dbUpdatableField, 0);
    QVERIFY(rs->Fields("ID").Attributes() & dbAutoIncrField);
    QVERIFY(rs->Fields("STYLE").Attributes() & dbUpdatableField);
    rs->AddNew();
    // This is refused by setValue itself, not on save as with a text that is too long. AddNew
    // comes first so that the error cannot be the one for no pending edit.
    QCOMPARE(errorOf([&] { rs->setValue("ID", 5); }), 3164);
}

void TestRecordset::bookmarksAndPositions()
{
    TempCatalogue cat;
    auto db = Database::open(cat.path());
    auto rs = db->OpenRecordset(QStringLiteral("tabData"));
    QList<qint64> marks;
    // marks[i] belongs to the song at position i, as the songs are added in the order in which the
    // table is read again below.
    for (const char *t : {"A", "B", "C", "D"})
        marks << TempCatalogue::addSong(*rs, QString::fromLatin1(t));
    rs = db->OpenRecordset(QStringLiteral("tabData"));
    rs->setBookmark(marks[2]);
    QCOMPARE(rs->Value("Title").toString(), QStringLiteral("C"));
    QCOMPARE(rs->Bookmark(), marks[2]);
    // bookmarkAt takes a position and leaves the current record on C, just as rowValues does.
    QCOMPARE(rs->bookmarkAt(3), marks[3]);
    QCOMPARE(rs->rowValues(1).at(rs->fieldIndex("Title")).toString(), QStringLiteral("B"));
    QCOMPARE(rs->AbsolutePosition(), 2);  // reading rows does not move
    // A bookmark that belongs to no record in the set is an error, not a silent stay on the
    // current record.
    QCOMPARE(errorOf([&] { rs->setBookmark(987654); }), 3159);
}

void TestRecordset::fieldValuesAsEachRowReadsThem_data()
{
    // A set of 40 songs ("Gamma" every third, else "Alpha" and "Beta" in turn), narrowed and
    // ordered; rows deleted after it was opened; the stretch of it read.
    QTest::addColumn<QString>("filter");
    // An empty filter or sort leaves the set as it is, and an empty deleted means that nothing is
    // removed.
    QTest::addColumn<QString>("sort");
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    // A count of 1000 on 40 rows asks for more than there are; the answer has to stop at the end
    // of the set.
    QTest::newRow("the table in its order") << QString() << QString() << QString() << 0 << 1000;
    QTest::newRow("a stretch of it") << QString() << QString() << QString() << 5 << 10;
    // Positions 35 to 39 exist, so 5 values are expected, not 10 padded with nulls.
    QTest::newRow("past its end") << QString() << QString() << QString() << 35 << 10;
    QTest::newRow("rows with gaps between them")
        << QStringLiteral("[Title] Like 'Alpha*' Or [Title] Like 'Beta*'") << QString() << QString() << 0 << 1000;
    // "Beta" has the numbers 1, 5, 7, 11, 13 and so on, so no two of its rows are neighbours in
    // the table.
    QTest::newRow("rows far apart") << QStringLiteral("[Title] Like 'Beta*'") << QString() << QString() << 0 << 1000;
    // Sorting breaks the link between position and row id, so the values must come back in the
    // order of the set and not in that of the table.
    QTest::newRow("in another order") << QString() << QStringLiteral("[Title] Desc") << QString() << 0 << 1000;
    // The 14 "Gamma" rows still hold their positions in the set, and each must read as null
    // between values that are there. If they were skipped, the values behind them would move up.
    QTest::newRow("rows deleted since, in order") << QString() << QString() << QStringLiteral("Gamma") << 0 << 1000;
    // All 13 rows of the set are gone, so the answer is 13 nulls and not an empty list.
    QTest::newRow("rows deleted since, far apart")
        << QStringLiteral("[Title] Like 'Beta*'") << QString() << QStringLiteral("Beta") << 0 << 1000;
}

void TestRecordset::fieldValuesAsEachRowReadsThem()
{
    QFETCH(QString, filter);
    QFETCH(QString, sort);
    QFETCH(QString, deleted);
    QFETCH(int, first);
    QFETCH(int, count);
    TempCatalogue cat;
    DatabasePtr db = Database::open(cat.path());
    QStringList list;
    // Gives "Gamma 00", "Beta 01", "Alpha 02", "Gamma 03", "Alpha 04", "Beta 05" and so on. The
    // number is padded to two digits so that sorting the text also sorts the numbers within a
    // name.
    for (int i = 0; i < 40; ++i)
        list << QStringLiteral("%1 %2")
                    .arg(i % 3 == 0   ? "Gamma"
                         : i % 2 == 0 ? "Alpha"
                                      : "Beta")
                    .arg(i, 2, 10, QLatin1Char('0'));
    RecordsetPtr rs = withSongs(db, list);
    rs->setFilter(filter);
    rs->setSort(sort);
    rs = rs->OpenRecordset();
    rs->MoveLast();
    if (!deleted.isEmpty())
        db->Execute(QStringLiteral("DELETE FROM tabData WHERE [Title] Like '%1*'").arg(deleted));
    const int field = rs->fieldIndex(QStringLiteral("Title"));
    // Each row looked up by its row id, as a reader of single rows does.
    QVector<QVariant> expected;
    // The expected values are read with plain SQL, apart from the code under test, so a mistake in
    // how fieldValues gathers rows cannot appear on both sides.
    sqlite3 *raw = tv::test::engineConnection(*db);
    sqlite3_stmt *s = nullptr;
    QCOMPARE(sqlite3_prepare_v2(raw, "SELECT Title FROM tabData WHERE rowid = ?", -1, &s, nullptr), SQLITE_OK);
    for (int p = first; p < qMin(rs->RecordCount(), first + count); ++p) {
        // SQLite refuses to bind a value to a statement that has been stepped until it is reset.
        sqlite3_reset(s);
        // A bookmark is the row id, which is what makes this lookup possible. A deleted row gives
        // no SQLITE_ROW and is expected as a null value.
        sqlite3_bind_int64(s, 1, rs->bookmarkAt(p));
        expected << (sqlite3_step(s) == SQLITE_ROW
                         ? QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0))))
                         : QVariant());
    }
    sqlite3_finalize(s);
    // Two empty lists would compare equal and prove nothing, so the case must expect at least one
    // value.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(rs->fieldValues(field, first, count), expected);
}

void TestRecordset::filterNarrowsAndSortOrders()
{
    TempCatalogue cat;
    auto db = Database::open(cat.path());
    auto rs = withSongs(db, {"Pop Song", "popular", "Rock", "Poppy", "Ballad"});
    // The filter is a setting for the next OpenRecordset, not a change to rs. Like ignores case,
    // which is why "popular" is found by 'Pop*'.
    rs->setFilter(QStringLiteral("[Title] like 'Pop*' "));
    auto found = rs->OpenRecordset();
    QCOMPARE(titles(*found), (QStringList{"Pop Song", "popular", "Poppy"}));
    QCOMPARE(rs->RecordCount(), 5);  // the base set is unchanged
    // A filter on a filtered set narrows further.
    found->setFilter(QStringLiteral("[Title] like '*y'"));
    // Two of the three found titles do not end in y. "Poppy" alone passes both this filter and the
    // one found was opened with.
    QCOMPARE(titles(*found->OpenRecordset()), QStringList{"Poppy"});
    // Sorting the found set orders only its rows.
    found->setFilter(QString());
    // The filter was cleared just before, yet the sorted set has three rows and not five: clearing
    // it lifts the second condition, while the rows that found holds stay the limit.
    found->setSort(QStringLiteral("[Title] Desc"));
    auto desc = found->OpenRecordset();
    // The three titles part at the fourth character, a space, a p and a u, so descending order is
    // "popular", "Poppy", "Pop Song".
    QCOMPARE(titles(*desc), (QStringList{"popular", "Poppy", "Pop Song"}));
    QCOMPARE(desc->AbsolutePosition(), 0);
    found->setSort(QStringLiteral("[Title] Asc"));
    QCOMPARE(titles(*found->OpenRecordset()), (QStringList{"Pop Song", "Poppy", "popular"}));
    // A sort never reorders the set it was opened from.
    QCOMPARE(titles(*found), (QStringList{"Pop Song", "popular", "Poppy"}));
    rs->setSort(QStringLiteral("[NoSuchField] Asc"));
    // setSort accepts the unknown field; the error comes when the derived set is opened, so that
    // is the call to guard.
    QCOMPARE(errorOf([&] { rs->OpenRecordset(); }), err::kSyntaxError);
    // Cleared so that the next error can come from the unfinished filter alone.
    rs->setSort(QString());
    rs->setFilter(QStringLiteral("[Title] = "));
    QCOMPARE(errorOf([&] { rs->OpenRecordset(); }), err::kSyntaxError);
}

void TestRecordset::findFirstAndNoMatch()
{
    TempCatalogue cat;
    auto db = Database::open(cat.path());
    auto rs = withSongs(db, {"Zulu", "Alpha", "Mike", "alpine"});
    // Starts from the last record to show that FindFirst searches from the beginning of the set,
    // not from the current record: "Alpha" lies before it.
    rs->MoveLast();
    rs->FindFirst(QStringLiteral("[Title] like 'al*'"));
    QVERIFY(!rs->NoMatch());
    QCOMPARE(rs->Value("Title").toString(), QStringLiteral("Alpha"));
    rs->FindFirst(QStringLiteral("[Title] = 'nothing'"));
    // A search without a match is no error. It sets NoMatch, which the caller has to test, because
    // the record that stays current looks like a find.
    QVERIFY(rs->NoMatch());
    QCOMPARE(rs->Value("Title").toString(), QStringLiteral("Alpha"));  // stays where it was
    // In a sorted set the first match is the first in that order.
    rs->setSort(QStringLiteral("[Title] Desc"));
    auto desc = rs->OpenRecordset();
    desc->FindFirst(QStringLiteral("[Title] like 'al*'"));
    // Descending order is Zulu, Mike, alpine, Alpha, as i comes after h when case is ignored. The
    // unsorted set gave "Alpha" for the same search.
    QCOMPARE(desc->Value("Title").toString(), QStringLiteral("alpine"));
    // Lookup of a style by its name, as the find mode does.
    auto style = db->OpenRecordset(QStringLiteral("tabStyle"));
    TempCatalogue::addRecord(*style, {{"STYLE", "Jazz"}});
    TempCatalogue::addRecord(*style, {{"STYLE", "Blues"}});
    // The equals sign ignores case as well, so 'blues' finds "Blues". The unique index on tabData
    // compares exactly instead.
    style->FindFirst(QStringLiteral("[STYLE]='blues'"));
    QVERIFY(!style->NoMatch());
    QCOMPARE(style->Value("STYLE").toString(), QStringLiteral("Blues"));
}

void TestRecordset::tableDefsListIndexes()
{
    TempCatalogue cat;
    auto db = Database::open(cat.path());
    const TableDef t = db->TableDefs(QStringLiteral("tabData"));
    QCOMPARE(t.Fields.size(), 22);
    bool found = false;
    for (const IndexDef &ix : t.Indexes)
        if (ix.Unique && ix.Fields == QStringList{"LongName", "DiskVolume"})
            found = true;
    QVERIFY(found);
    const TableDef s = db->TableDefs(QStringLiteral("tabStyle"));
    // The lookup table has its primary key on ID and no other index.
    QCOMPARE(s.Indexes.size(), 1);
    QVERIFY(s.Indexes[0].Primary);
    QCOMPARE(s.Indexes[0].Fields, QStringList{"ID"});
    QCOMPARE(errorOf([&] { db->TableDefs(QStringLiteral("tabNothing")); }), err::kItemNotFound);
}

void TestRecordset::tableDefsWithTheStatementCacheFull()
{
    // The connection keeps a bounded number of statements and drops them when the bound is
    // reached; a statement being stepped through is never among them. With the cache filled
    // to every size around its bound, the indexes are listed whole each time.
    TempCatalogue cat;
    {
        // Indexes of a user's own beside the catalogue's.
        sqlite3 *raw = nullptr;
        QCOMPARE(sqlite3_open(cat.path().toUtf8().constData(), &raw), SQLITE_OK);
        const int rc = sqlite3_exec(
            raw, "CREATE INDEX ixOwnTitle ON tabData(Title, Author); CREATE INDEX ixOwnTempo ON tabData(Tempo)",
            nullptr, nullptr, nullptr);
        // Closed before the result is checked, because a failing QCOMPARE returns from the test at
        // once and would leave the connection open.
        sqlite3_close(raw);
        QCOMPARE(rc, SQLITE_OK);
    }
    QStringList expected;
    {
        auto db = Database::open(cat.path());
        // Listed on a fresh connection with few statements kept, which gives the full answer to
        // hold the later lists against.
        for (const IndexDef &ix : db->TableDefs(QStringLiteral("tabData")).Indexes)
            expected << ix.Name + QLatin1Char('=') + ix.Fields.join(QLatin1Char(','));
    }
    // The unique index and the two added above make at least three; with fewer, the comparison
    // below could pass on a list that was short from the start.
    QVERIFY2(expected.size() >= 3, qPrintable(expected.join(QLatin1Char(' '))));
    // Each size gets its own connection, so the number of statements kept is set by this round
    // alone. The steps of one make sure that some round reaches the bound while TableDefs is at
    // work.
    for (int filled = 170; filled <= 230; ++filled) {
        auto db = Database::open(cat.path());
        {
            RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
            // Criteria of i terms, nested as a balanced tree: a statement of its own text each.
            const std::function<QString(int, int)> terms = [&](int from, int to) -> QString {
                if (from == to)
                    return QStringLiteral("[Tempo] = %1").arg(from);
                const int mid = (from + to) / 2;
                return QLatin1Char('(') + terms(from, mid) + QStringLiteral(" OR ") + terms(mid + 1, to)
                       + QLatin1Char(')');
            };
            // A larger i gives a longer text, so no statement can be used twice and each search
            // adds one. The table is empty; the searches matter for their statements, not for what
            // they find.
            for (int i = 1; i <= filled; ++i)
                rs->FindFirst(terms(0, i));
        }
        QStringList listed;
        for (const IndexDef &ix : db->TableDefs(QStringLiteral("tabData")).Indexes)
            listed << ix.Name + QLatin1Char('=') + ix.Fields.join(QLatin1Char(','));
        // Names, fields and order must all agree, so a list that broke off early or an index with
        // a field missing would show.
        QCOMPARE(listed, expected);
    }
}

void TestRecordset::executeDeleteStatement()
{
    TempCatalogue cat;
    auto db = Database::open(cat.path());
    auto rs = withSongs(db, {"Pop 1", "Pop 2", "Rock"});
    // Neither "DELETE *" nor the "tabData!" prefix is SQLite's syntax, so Execute has to translate
    // the statement before it runs.
    db->Execute(QStringLiteral("DELETE * FROM tabData WHERE tabData![Title] like 'Pop*' ;"));
    QCOMPARE(db->RecordsAffected(), 2);
    QCOMPARE(titles(*db->OpenRecordset(QStringLiteral("tabData"))), QStringList{"Rock"});
    // No condition after the prefix: refused, nothing deleted.
    QCOMPARE(errorOf([&] { db->Execute(QStringLiteral("DELETE * FROM tabData WHERE tabData!;")); }), err::kSyntaxError);
    // Execute refuses this as a syntax error although SQLite would know the statement; the count
    // after it shows that the table is still there.
    QCOMPARE(errorOf([&] { db->Execute(QStringLiteral("DROP TABLE tabData")); }), err::kSyntaxError);
    QCOMPARE(db->OpenRecordset(QStringLiteral("tabData"))->RecordCount(), 1);
    // A record set opened before the delete shows the gone rows as deleted, without failing.
    QCOMPARE(rs->RecordCount(), 3);
    // Position 0 was "Pop 1", now gone. Value reports it with an error, as after a delete through
    // the set, while rowValues answers with nulls so that a list of rows can still be drawn.
    rs->MoveFirst();
    QCOMPARE(errorOf([&] { rs->Value("Title"); }), 3167);
    QVERIFY(rs->rowValues(0).at(rs->fieldIndex("Title")).isNull());
}

void TestRecordset::otherConnectionSeesSavedRecord()
{
    TempCatalogue cat;
    auto a = Database::open(cat.path());
    auto b = Database::open(cat.path());
    auto rs = a->OpenRecordset(QStringLiteral("tabData"));
    TempCatalogue::addSong(*rs, QStringLiteral("Shared"));
    // Outside a transaction Update commits at once, so the second connection, opened before the
    // write, finds the record in a set opened after it.
    QCOMPARE(b->OpenRecordset(QStringLiteral("tabData"))->RecordCount(), 1);
}

void TestRecordset::transactions()
{
    TempCatalogue cat;
    auto db = Database::open(cat.path());
    auto rs = db->OpenRecordset(QStringLiteral("tabData"));
    db->BeginTrans();
    TempCatalogue::addSong(*rs, QStringLiteral("Gone"));
    db->Rollback();
    // Counted through a new set, so the answer comes from the table and does not depend on what rs
    // still holds. The same rs goes on to add "Kept" after the rollback.
    QCOMPARE(db->OpenRecordset(QStringLiteral("tabData"))->RecordCount(), 0);
    db->BeginTrans();
    TempCatalogue::addSong(*rs, QStringLiteral("Kept"));
    db->CommitTrans();
    QCOMPARE(db->OpenRecordset(QStringLiteral("tabData"))->RecordCount(), 1);
}

void TestRecordset::scopedTransactionRollsBackUnlessCommitted()
{
    TempCatalogue cat;
    auto db = Database::open(cat.path());
    auto rs = db->OpenRecordset(QStringLiteral("tabData"));
    // A failure inside the scope: the records written before it go with the transaction, and
    // the connection is outside any transaction again.
    QCOMPARE(errorOf([&] {
                 // The constructor begins the transaction. If the scope is left without commit, by
                 // an exception or in the ordinary way, the destructor rolls it back.
                 Transaction t(*db);
                 TempCatalogue::addSong(*rs, QStringLiteral("Gone"));
                 // The same title gives the same path on the same disk. The error thrown here
                 // leaves the scope, so commit is not reached and the first "Gone" is undone with
                 // it.
                 TempCatalogue::addSong(*rs, QStringLiteral("Gone"));  // the unique index refuses it
                 t.commit();
             }),
             int(err::kDuplicate));
    // SQLite reports autocommit as on when no transaction is open. The count below cannot show
    // this by itself: it would be 0 as well if the failed scope had left a new transaction behind.
    QVERIFY(sqlite3_get_autocommit(tv::test::engineConnection(*db)));
    QCOMPARE(db->OpenRecordset(QStringLiteral("tabData"))->RecordCount(), 0);
    // Left without commit and without a failure: rolled back too.
    {
        Transaction t(*db);
        TempCatalogue::addSong(*db->OpenRecordset(QStringLiteral("tabData")), QStringLiteral("Dropped"));
    }
    QCOMPARE(db->OpenRecordset(QStringLiteral("tabData"))->RecordCount(), 0);
    {
        Transaction t(*db);
        TempCatalogue::addSong(*db->OpenRecordset(QStringLiteral("tabData")), QStringLiteral("Kept"));
        t.commit();
    }
    QVERIFY(sqlite3_get_autocommit(tv::test::engineConnection(*db)));
    QCOMPARE(titles(*db->OpenRecordset(QStringLiteral("tabData"))), QStringList{QStringLiteral("Kept")});
}

void TestRecordset::cachedRowsFollowWrites()
{
    TempCatalogue cat;
    auto db = Database::open(cat.path());
    auto rs = withSongs(db, {"A", "B", "C"});
    auto other = db->OpenRecordset(QStringLiteral("tabData"));
    // This reading is part of the test: without rows already held in memory, the checks below
    // would read fresh from the table and could not catch an old value.
    QCOMPARE(titles(*rs), (QStringList{"A", "B", "C"}));  // both sets' pages are cached now
    QCOMPARE(titles(*other), (QStringList{"A", "B", "C"}));
    const QDateTime when(QDate(2003, 4, 5), QTime(6, 7, 8));

    // An edit through one set shows in its own page and in the other set's.
    rs->MoveNext();
    rs->Edit();
    rs->setValue(QStringLiteral("Title"), QStringLiteral("B2"));
    rs->setValue(QStringLiteral("LastDate"), when);
    rs->Update();
    QCOMPARE(rs->Value(QStringLiteral("Title")).toString(), QStringLiteral("B2"));
    QCOMPARE(titles(*rs), (QStringList{"A", "B2", "C"}));
    // other did not make the change and was not opened again, yet its row must be the new one. The
    // sets of a connection have to hear of each other's writes.
    QCOMPARE(titles(*other), (QStringList{"A", "B2", "C"}));
    // An edit that leaves a date alone keeps it; the pending edit reads it as stored.
    other->setAbsolutePosition(1);
    other->Edit();
    QCOMPARE(other->Value(QStringLiteral("LastDate")).toDateTime(), when);
    // Tempo is the one field written here. If the save put back a date in another form or left it
    // out, the check of LastDate through rs below would fail.
    other->setValue(QStringLiteral("Tempo"), 99);
    other->Update();
    QCOMPARE(rs->rowValues(1).at(rs->fieldIndex(QStringLiteral("Tempo"))), QVariant(99));
    QCOMPARE(rs->rowValues(1).at(rs->fieldIndex(QStringLiteral("LastDate"))).toDateTime(), when);
    QCOMPARE(titles(*rs), (QStringList{"A", "B2", "C"}));

    // A record added through one set joins its end; the other set's rows stay as they are.
    TempCatalogue::addSong(*rs, QStringLiteral("D"));
    QCOMPARE(titles(*rs), (QStringList{"A", "B2", "C", "D"}));
    other->setAbsolutePosition(0);
    other->Edit();
    other->setValue(QStringLiteral("Title"), QStringLiteral("A2"));
    other->Update();
    // Still three rows: an added record joins the set that added it, whereas an edit to a shared
    // row, "A2", shows in both.
    QCOMPARE(titles(*other), (QStringList{"A2", "B2", "C"}));
    QCOMPARE(titles(*rs), (QStringList{"A2", "B2", "C", "D"}));

    // A rolled back edit is not shown; neither is a deleted record, nor one deleted by Execute.
    db->BeginTrans();
    rs->setAbsolutePosition(2);
    rs->Edit();
    rs->setValue(QStringLiteral("Title"), QStringLiteral("Undone"));
    rs->Update();
    // Both sets use one connection, so the change is seen before it is committed; a rollback must
    // therefore drop rows that were already read in.
    QCOMPARE(titles(*other), (QStringList{"A2", "B2", "Undone"}));
    db->Rollback();
    // The old title has to come back in both sets, although nothing was written through either of
    // them since.
    QCOMPARE(titles(*other), (QStringList{"A2", "B2", "C"}));
    QCOMPARE(titles(*rs), (QStringList{"A2", "B2", "C", "D"}));
    rs->setAbsolutePosition(0);
    rs->Delete();
    // The set that deletes closes the gap. other keeps its three positions, so its position 0 now
    // leads to a deleted record, which cannot be edited.
    QCOMPARE(titles(*rs), (QStringList{"B2", "C", "D"}));
    QCOMPARE(errorOf([&] {
                 other->setAbsolutePosition(0);
                 other->Edit();
             }),
             3167);
    // Removes the record at position 2 of other without going through a set, so the row held there
    // must be dropped too and read as null.
    db->Execute(QStringLiteral("DELETE * FROM tabData WHERE tabData!Title = 'C';"));
    QVERIFY(other->rowValues(2).at(other->fieldIndex(QStringLiteral("Title"))).isNull());

    // The lookup tables are pointed at by the songs' keys; their writes through a stored
    // query show in the table's set as well.
    auto q = db->OpenRecordset(QStringLiteral("qryStyle"));
    TempCatalogue::addRecord(*q, {{"STYLE", "Pop"}});
    auto table = db->OpenRecordset(QStringLiteral("tabStyle"));
    // Field 1 of tabStyle is STYLE; the ID comes before it. This reading also puts the row in
    // memory before the edit through q.
    QCOMPARE(table->rowValues(0).at(1).toString(), QStringLiteral("Pop"));
    q->MoveFirst();
    q->Edit();
    q->setValue(QStringLiteral("STYLE"), QStringLiteral("Jazz"));
    q->Update();
    // The edit was made under the name qryStyle and table was opened as tabStyle, so the write has
    // to be matched to the table behind the query, not to the name of the set.
    QCOMPARE(table->rowValues(0).at(1).toString(), QStringLiteral("Jazz"));
    QCOMPARE(q->Value(QStringLiteral("STYLE")).toString(), QStringLiteral("Jazz"));
}

void TestRecordset::plainSqliteCanUseTheFile()
{
    TempCatalogue cat;
    withSongs(Database::open(cat.path()), {"Alpha"});
    // A connection without the program's collation and like reads and writes everything.
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(cat.path().toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_stmt *s = nullptr;
    // Joins the statements that made every table, index and view into one text. Rows without a
    // statement, such as SQLite's own indexes, are null there and group_concat leaves them out.
    QCOMPARE(sqlite3_prepare_v2(db, "SELECT group_concat(sql, ';') FROM sqlite_master", -1, &s, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_step(s), SQLITE_ROW);
    const QString schema = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    // A collation or function that the program registers exists just on its own connections. Named
    // in the schema, it would make another tool fail as soon as it touched the table or index
    // concerned.
    QVERIFY(!schema.contains(QLatin1String("TVEN")));
    QVERIFY(!schema.contains(QLatin1String("tv_like")));
    // sqlite3_exec runs both statements in turn and stops at the first that fails. Each of them
    // has to keep the table's indexes up to date with nothing but SQLite's built-in collations.
    QCOMPARE(sqlite3_exec(db,
                          "INSERT INTO tabData (Title, LongName) VALUES ('Beta', '/b.mid');"
                          "UPDATE tabData SET Title = 'Alpha 2' WHERE Title = 'Alpha';",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    // REINDEX builds all indexes again and VACUUM writes the whole file anew; both would stop with
    // an error on a collation that this connection does not know.
    QCOMPARE(sqlite3_exec(db, "PRAGMA integrity_check; REINDEX; VACUUM", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // Opened again by the program, the file must still be accepted as a catalogue and show what
    // the other connection wrote.
    QCOMPARE(titles(*Database::open(cat.path())->OpenRecordset(QStringLiteral("tabData"))),
             (QStringList{"Alpha 2", "Beta"}));
}

// Runs the slots under a QCoreApplication, so no display is needed. The test class is declared in
// this source file, so its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestRecordset)
#include "tst_recordset.moc"
