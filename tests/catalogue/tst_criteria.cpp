// The criteria dialect: a table of criteria texts and the rows they select, hostile values
// included, the texts it refuses, sort expressions, the text order and the like.

#include "catalogue/collation.h"
#include "catalogue/criteria.h"
#include "catalogue/database.h"
#include "platform/tverror.h"
#include "support/tempcatalogue.h"

#include <QRandomGenerator>
#include <sqlite3.h>
#include <QtTest>
#include <unicode/ucol.h>

using namespace tv;
using tv::test::TempCatalogue;

namespace {

// The collation and the like match of two texts in their UTF-8 form, as the catalogue holds
// them.
int collateCompare(const QString &a, const QString &b)
{
    // The two byte arrays have to be named locals: the views passed on hold bare pointers into
    // them and no copy. Within this unnamed namespace the local name hides the library's function,
    // so the call needs its tv:: prefix. In the test methods below both overloads are visible, and
    // the argument type picks one: QString comes here, string_view goes straight to the library.
    const QByteArray ua = a.toUtf8(), ub = b.toUtf8();
    return tv::collateCompare(std::string_view(ua.constData(), size_t(ua.size())),
                              std::string_view(ub.constData(), size_t(ub.size())));
}

// The text comes first and the pattern second. Both have the same type, so swapped arguments would
// still compile and only change the answer.
bool likeMatch(const QString &text, const QString &pattern)
{
    const QByteArray t = text.toUtf8(), p = pattern.toUtf8();
    return tv::likeMatch(std::string_view(t.constData(), size_t(t.size())),
                         std::string_view(p.constData(), size_t(p.size())));
}

// One row of the shared table. A null pointer in a text field makes initTestCase leave that field
// out of the record, and an empty QVariant stands for no value, which is what the Is Null and
// nulls-first cases rely on.
struct Song {
    const char *title;
    const char *author;
    QVariant tempo;
    QVariant lyrics;
    const char *lastDate;
    const char *comments;
};

// The position of a row is part of the test data. Filtered results are expected in this order,
// ties in a sort keep it, and FileSize is the one-based position times 1000. Adding or moving a
// row therefore means going through the expected lists of selects_data and sortOrders_data again.
const Song kSongs[] = {
    {"Pop Song", "ABBA", 120, true, "2024-01-15T10:00:00", nullptr},
    {"popular", "O'Brien", 90, false, "2023-06-01T00:00:00", nullptr},
    {"Rock [live]", "Guns; Roses", 140, true, nullptr, nullptr},
    {"It's -- fine", nullptr, 120, QVariant(), nullptr, nullptr},
    {"Ünïcode Ëntry", "Émile", 60, QVariant(), nullptr, nullptr},
    {"12*3", nullptr, 36, QVariant(), nullptr, nullptr},
    {"' Or '1'='1", "x\" Or \"1\"=\"1", 100, QVariant(), nullptr, nullptr},
    {"Zed", nullptr, QVariant(), QVariant(), nullptr, "x; DROP TABLE tabData; --"},
};

}  // namespace

// The tests that use m_db only read from it, so they can share one catalogue and run in any
// combination. A test that adds, edits or deletes records opens a catalogue of its own; one that
// wrote to the shared table would upset the row counts checked after each criteria text.
class TestCriteria : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase before the first test and cleanupTestCase after the last. A slot
    // whose name ends in _data is not a test itself: it fills the table for the slot of the same
    // name, which then runs once for each row.
    void initTestCase();
    void cleanupTestCase();
    void selects_data();
    void selects();
    void refuses_data();
    void refuses();
    void valuesNeverBecomeSql();
    void datesByLocale_data();
    void datesByLocale();
    void deleteStatementShapes();
    void sortOrders_data();
    void sortOrders();
    void asciiFastPathMatchesFullCollation();
    void sortKeysOrderAsTheCollation();
    void singleFieldSortOfManyRecords();
    void likeMatching_data();
    void likeMatching();
    void likeMatchingIllFormedText_data();
    void likeMatchingIllFormedText();
    void datesInEitherStoredForm_data();
    void datesInEitherStoredForm();
    void datesInEitherStoredFormSortAndMatch();

private:
    QStringList select(const QString &criteria);
    // Declared before m_db so that, if the members are left to their destructors, the database
    // goes first and the catalogue it was opened from goes after it.
    std::unique_ptr<TempCatalogue> m_cat;
    DatabasePtr m_db;
};

void TestCriteria::initTestCase()
{
    // Typed dates are read by the default locale, so it is fixed here instead of being taken from
    // the machine running the tests. datesByLocale changes it for a moment and puts this same
    // value back.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_cat = std::make_unique<TempCatalogue>();
    m_db = Database::open(m_cat->path());
    auto rs = m_db->OpenRecordset(QStringLiteral("tabData"));
    int n = 0;
    for (const Song &s : kSongs) {
        // The entries of a braced list are evaluated from left to right, so the ++n in LongName
        // has already happened when FileSize is worked out. The first song gets /m/1.mid and 1000,
        // the third /m/3.mid and 3000. Moving FileSize above LongName would shift the sizes by one
        // row.
        QVariantMap v{{"Title", QString::fromUtf8(s.title)},
                      {"LongName", QStringLiteral("/m/%1.mid").arg(++n)},
                      {"DiskVolume", "D"},
                      {"Tempo", s.tempo},
                      {"Lyrics", s.lyrics},
                      {"FileSize", n * 1000}};
        // The key is left out altogether when there is no author, so the field stays Null and does
        // not become an empty text. The Is Null case counts on the difference.
        if (s.author)
            v.insert("Author", QString::fromUtf8(s.author));
        if (s.lastDate)
            v.insert("LastDate", QDateTime::fromString(QString::fromLatin1(s.lastDate), Qt::ISODate));
        if (s.comments)
            v.insert("Comments", QString::fromUtf8(s.comments));
        TempCatalogue::addRecord(*rs, v);
    }
}

void TestCriteria::cleanupTestCase()
{
    // The database is let go before the catalogue whose path it was opened from.
    m_db.reset();
    m_cat.reset();
    QLocale::setDefault(QLocale::c());
}

// Runs a criteria text the way a filter is used: it is set on one recordset, and a second one
// opened from that holds the rows that pass. A text that is not accepted surfaces here as a
// TvError, which refuses() catches. Titles come back in table order, so callers can compare whole
// lists.
QStringList TestCriteria::select(const QString &criteria)
{
    auto rs = m_db->OpenRecordset(QStringLiteral("tabData"));
    rs->setFilter(criteria);
    auto found = rs->OpenRecordset();
    QStringList out;
    for (int i = 0; i < found->RecordCount(); ++i)
        out << found->rowValues(i).at(found->fieldIndex(QStringLiteral("Title"))).toString();
    return out;
}

// The lists are compared with their order, so each one names its rows as they stand in kSongs.
// Several texts end in a blank on purpose, to show that trailing space does no harm.
void TestCriteria::selects_data()
{
    QTest::addColumn<QString>("criteria");
    QTest::addColumn<QStringList>("titles");
    const QString all12 = QStringLiteral("12*3");
    QTest::newRow("empty: every row") << "" << QStringList{"Pop Song",      "popular", "Rock [live]", "It's -- fine",
                                                           "Ünïcode Ëntry", "12*3",    "' Or '1'='1", "Zed"};
    QTest::newRow("find-mode text prefix") << "[Title] like 'Pop*' " << QStringList{"Pop Song", "popular"};
    QTest::newRow("like ignores case") << "[Title] like 'POP*'" << QStringList{"Pop Song", "popular"};
    QTest::newRow("like ?") << "[Title] like '?op*'" << QStringList{"Pop Song", "popular"};
    // The third hit comes from the plain e in "code" and in "Entry" only if accents were dropped;
    // the first of these is enough. No hit depends on treating an accented letter as a plain one.
    QTest::newRow("like inside") << "[Title] like '*e*'"
                                 << QStringList{"Rock [live]", "It's -- fine", "Ünïcode Ëntry", "Zed"};
    QTest::newRow("like non-ASCII, any case") << "[Title] like 'ÜNÏ*'" << QStringList{"Ünïcode Ëntry"};
    QTest::newRow("two clauses") << "[Title] like 'Pop*' And [Tempo] = 120 " << QStringList{"Pop Song"};
    QTest::newRow("three find-mode clauses")
        << "[Title] like 'p*' And [Tempo] = 120 And [Lyrics]=1 " << QStringList{"Pop Song"};
    QTest::newRow("or") << "[Tempo] = 120 Or [Tempo] = 60" << QStringList{"Pop Song", "It's -- fine", "Ünïcode Ëntry"};
    QTest::newRow("parentheses") << "([Tempo] = 120 Or [Tempo] = 140) And [Lyrics] = 1"
                                 << QStringList{"Pop Song", "Rock [live]"};
    // Zed has no tempo, so the comparison gives Null, and Not Null is still Null: the row is left
    // out of the negated criteria as it would be out of the plain one. What remains is 90, 60 and
    // 36.
    QTest::newRow("not") << "Not [Tempo] >= 100" << QStringList{"popular", "Ünïcode Ëntry", "12*3"};
    // Each bound is tried by a row lying right on it: 90 falls to the strict >, 120 is kept by <=,
    // and 100 lies inside the range but is taken out by <>.
    QTest::newRow("comparisons") << "[Tempo] > 90 And [Tempo] <= 120 And [Tempo] <> 100"
                                 << QStringList{"Pop Song", "It's -- fine"};
    // Comparing by bytes would lose "Pop Song", since a capital P (0x50) comes before a small p
    // (0x70). Under the collation both titles lie between p and q.
    QTest::newRow("text order ignores case")
        << "[Title] >= 'p' And [Title] < 'q'" << QStringList{"Pop Song", "popular"};
    QTest::newRow("text equality ignores case") << "[Title] = 'ZED'" << QStringList{"Zed"};
    QTest::newRow("negative number") << "[Tempo] > -1 And [Tempo] < 40" << QStringList{"12*3"};
    // A quoted value is turned into a number when the field holds numbers. The refused case 'abc'
    // below is the other side of this rule.
    QTest::newRow("number as text") << "[Tempo] = '36'" << QStringList{"12*3"};
    // A true check box has to be found by 1, by -1 and by True alike, so the three cases expect
    // the same rows. Rows with no value are found neither by these nor by 0.
    QTest::newRow("check box 1") << "[Lyrics]=1 " << QStringList{"Pop Song", "Rock [live]"};
    QTest::newRow("check box -1 (true)") << "[Lyrics]=-1" << QStringList{"Pop Song", "Rock [live]"};
    QTest::newRow("check box 0") << "[Lyrics]=0" << QStringList{"popular"};
    QTest::newRow("check box True") << "[Lyrics] = True" << QStringList{"Pop Song", "Rock [live]"};
    QTest::newRow("is null") << "[Author] Is Null" << QStringList{"It's -- fine", "12*3", "Zed"};
    QTest::newRow("is not null") << "[Lyrics] Is Not Null" << QStringList{"Pop Song", "popular", "Rock [live]"};
    // A comparison with Null is never true, not even for the three rows whose author is Null;
    // those are reached through Is Null.
    QTest::newRow("= Null matches nothing") << "[Author] = Null" << QStringList{};
    QTest::newRow("qualified !") << "tabData![Title] like 'Zed*'" << QStringList{"Zed"};
    QTest::newRow("qualified .") << "tabData.Title = 'Zed'" << QStringList{"Zed"};
    QTest::newRow("bare field name") << "Tempo = 140" << QStringList{"Rock [live]"};
    QTest::newRow("memo") << "[Comments] like 'x;*'" << QStringList{"Zed"};
    QTest::newRow("date exact") << "[LastDate]= '2024-01-15T10:00:00' " << QStringList{"Pop Song"};
    QTest::newRow("date #US#") << "[LastDate] < #1/1/2024#" << QStringList{"popular"};
    // Both ends belong to the range: the sizes 2000 and 3000 are those of the second and third
    // songs.
    QTest::newRow("between") << "[FileSize] Between 2000 And 3000" << QStringList{"popular", "Rock [live]"};
    QTest::newRow("in") << "[Tempo] In (60, 36)" << QStringList{"Ünïcode Ëntry", "12*3"};
    // Two rows are missing for different reasons: "' Or '1'='1" because its capital O matches the
    // small o of the pattern, and Zed, which has no o at all, because its tempo is Null.
    QTest::newRow("not like") << "[Title] Not Like '*o*' And [Tempo] Is Not Null"
                              << QStringList{"It's -- fine", "12*3"};
    // Hostile values: each is only ever the text searched for.
    QTest::newRow("doubled quote") << "[Author] like 'O''Brien*' " << QStringList{"popular"};
    QTest::newRow("quote and dashes") << "[Title] like 'It''s -- fine*' " << QStringList{"It's -- fine"};
    QTest::newRow("brackets are literal") << "[Title] like 'Rock [live]*' " << QStringList{"Rock [live]"};
    QTest::newRow("semicolon") << "[Author] like 'Guns; Roses*' " << QStringList{"Rock [live]"};
    // Inside single quotes a doubled quote stands for one. The value therefore reads ' Or '1'='1*
    // with the star as its wildcard, and finds the one title that begins that way instead of
    // turning into a condition that holds for every row.
    QTest::newRow("' Or '1'='1 as a value") << "[Title] like ''' Or ''1''=''1*' " << QStringList{"' Or '1'='1"};
    QTest::newRow("' Or '1'='1 equality") << "[Title] = ''' Or ''1''=''1'" << QStringList{"' Or '1'='1"};
    // Double quotes delimit a text too, and are doubled inside it in the same way: the value reads
    // x" Or "1"="1, which is the author of the seventh song.
    QTest::newRow("double-quoted text") << "[Author] = \"x\"\" Or \"\"1\"\"=\"\"1\"" << QStringList{"' Or '1'='1"};
    // A star within the pattern is a wildcard even where the title has a real star. Here it
    // matches that one character, and the last star matches nothing.
    QTest::newRow("star inside a text") << "[Title] like '12*3*'" << QStringList{all12};
    QTest::newRow("DROP inside a text") << "[Comments] = 'x; DROP TABLE tabData; --'" << QStringList{"Zed"};
    QTest::newRow("nothing") << "[Title] like 'nothing*'" << QStringList{};
}

void TestCriteria::selects()
{
    QFETCH(QString, criteria);
    QFETCH(QStringList, titles);
    QCOMPARE(select(criteria), titles);
    // The table is never harmed.
    QCOMPARE(m_db->OpenRecordset(QStringLiteral("tabData"))->RecordCount(), int(std::size(kSongs)));
}

// Two kinds of refusal are told apart. Text that does not parse gives kSyntaxError, while a
// well-formed quoted value that cannot be turned into the type of its field gives 3464, as 'abc'
// does for a number and 'yesterday' for a date.
void TestCriteria::refuses_data()
{
    QTest::addColumn<QString>("criteria");
    QTest::addColumn<int>("error");
    QTest::newRow("star inside a number") << "[Tempo] = 12*3 " << int(err::kSyntaxError);
    QTest::newRow("star after a number") << "[Tempo] = 12* " << int(err::kSyntaxError);
    QTest::newRow("letters in a number field") << "[Tempo] = abc " << int(err::kSyntaxError);
    QTest::newRow("quoted letters in a number field") << "[Tempo] = 'abc'" << 3464;
    QTest::newRow("number then letters") << "[Tempo] = 12abc" << int(err::kSyntaxError);
    // Text left over after a complete condition is an error and is not dropped. Were it ignored,
    // this criteria would quietly select by its first half.
    QTest::newRow("statement after ;") << "[Tempo] = 120; DROP TABLE tabData" << int(err::kSyntaxError);
    QTest::newRow("comment --") << "[Tempo] = 120 -- x" << int(err::kSyntaxError);
    QTest::newRow("unknown field") << "[Nope] = 1" << int(err::kSyntaxError);
    QTest::newRow("field with bracket inside") << "[Title]] = 'x'" << int(err::kSyntaxError);
    QTest::newRow("unclosed bracket") << "[Title = 'x'" << int(err::kSyntaxError);
    QTest::newRow("unclosed quote") << "[Title] = 'x" << int(err::kSyntaxError);
    QTest::newRow("missing value") << "[Title] = " << int(err::kSyntaxError);
    QTest::newRow("dangling And") << "[Tempo] = 1 And " << int(err::kSyntaxError);
    QTest::newRow("unbalanced parenthesis") << "([Tempo] = 1" << int(err::kSyntaxError);
    // A qualifier has to name the table being searched. tabData! passes in selects_data, and
    // another table's name is refused.
    QTest::newRow("other table") << "tabStyle![STYLE] = 'x'" << int(err::kSyntaxError);
    QTest::newRow("SQL function") << "length([Title]) > 1" << int(err::kSyntaxError);
    QTest::newRow("bad date") << "[LastDate] = 'yesterday'" << 3464;
    // The In list takes plain values, such as (60, 36) above; a SELECT in their place is refused.
    QTest::newRow("subquery") << "[Tempo] In (SELECT Tempo FROM tabData)" << int(err::kSyntaxError);
}

void TestCriteria::refuses()
{
    QFETCH(QString, criteria);
    QFETCH(int, error);
    try {
        select(criteria);
        // QFAIL marks the test as failed and returns, so this line is reached only when the
        // criteria went through without an exception. An exception of another type is not caught
        // here and fails the test as well.
        QFAIL("accepted");
    } catch (const TvError &e) {
        QCOMPARE(e.number(), error);
        QVERIFY(!e.description().isEmpty());
    }
    QCOMPARE(m_db->OpenRecordset(QStringLiteral("tabData"))->RecordCount(), int(std::size(kSongs)));
}

void TestCriteria::valuesNeverBecomeSql()
{
    auto rs = m_db->OpenRecordset(QStringLiteral("tabData"));
    // parseCriteria needs the description of the source, and sourceInfo is reached through the
    // SQLite class. The static_cast checks nothing at run time, so it relies on Database::open
    // having returned that class.
    SourceInfoPtr src = static_cast<SqliteDatabase &>(*m_db).sourceInfo(QStringLiteral("tabData"));
    const SqlFragment f = parseCriteria(
        QStringLiteral("[Title] like ''' Or ''1''=''1*' And [Comments] = 'x; DROP TABLE tabData; --' And [Tempo] = 5"),
        *src);
    // Looks at the SQL itself, where selects() looks at the rows it finds. The three values carry
    // a quote, the word DROP and the digit 5, so a trace of any of them in the statement means
    // that a value was written into it and not bound.
    QVERIFY(!f.sql.contains(QLatin1Char('\'')));
    QVERIFY(!f.sql.contains(QLatin1String("DROP")));
    QVERIFY(!f.sql.contains(QLatin1Char('5')));
    QCOMPARE(f.binds.size(), 3);
    // The bound value has its doubled quotes already reduced to single ones but keeps its star, so
    // the wildcard is left for the like match to interpret.
    QCOMPARE(f.binds[0].toString(), QStringLiteral("' Or '1'='1*"));
}

// The typed column is what a user of that locale would enter, the stored column the text that
// dateText has to give for it.
void TestCriteria::datesByLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("de short") << "de_DE"
                              << "15.01.24 10:00"
                              << "2024-01-15T10:00:00";
    QTest::newRow("de four-digit year") << "de_DE"
                                        << "15.01.2024 10:00:00"
                                        << "2024-01-15T10:00:00";
    QTest::newRow("de date only") << "de_DE"
                                  << "01.06.2023"
                                  << "2023-06-01T00:00:00";
    QTest::newRow("en date only") << "en_US"
                                  << "6/1/2023"
                                  << "2023-06-01T00:00:00";
    // A two-digit year has to land in the right century: 99 becomes 1999 here, while 24 becomes
    // 2024 in the first row.
    QTest::newRow("en two-digit year") << "en_US"
                                       << "6/1/99"
                                       << "1999-06-01T00:00:00";
    // A time without a date is placed on 30 December 1899, the zero day of OLE Automation dates,
    // so it still has a complete date and time to be stored as.
    QTest::newRow("time of day") << "de_DE"
                                 << "00:03:25"
                                 << "1899-12-30T00:03:25";
    QTest::newRow("ISO") << "C"
                         << "2023-06-01T00:00:00"
                         << "2023-06-01T00:00:00";
}

void TestCriteria::datesByLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QLocale::setDefault(QLocale(locale));
    const QDateTime dt = readDateText(typed);
    // The shared locale is put back before the first check. A failing QVERIFY2 returns at once,
    // and the tests that follow would otherwise read their dates by the locale of this row. It
    // also means dateText runs under en_US and still has to give the ISO form.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY2(dt.isValid(), qPrintable(typed));
    QCOMPARE(dateText(dt), stored);
}

void TestCriteria::deleteStatementShapes()
{
    // Deletes records, so it works on a catalogue of its own.
    TempCatalogue cat;
    auto db = Database::open(cat.path());
    auto rs = db->OpenRecordset(QStringLiteral("tabData"));
    for (const char *t : {"O'Neil", "Pop", "Rock"})
        TempCatalogue::addSong(*rs, QString::fromLatin1(t));
    // Gives the number of the error raised, or 0 when the statement was carried out, so an
    // accepted statement shows up as a failed comparison and not as silence.
    auto refused = [&](const QString &sql) {
        try {
            db->Execute(sql);
        } catch (const TvError &e) {
            return e.number();
        }
        return 0;
    };
    // The shapes the main window builds.
    QCOMPARE(refused(QStringLiteral("DELETE * FROM tabData WHERE tabData!;")), int(err::kSyntaxError));
    QCOMPARE(refused(QStringLiteral("DELETE * FROM tabData WHERE tabData![Title] = 'x'; DELETE * FROM tabData;")),
             int(err::kSyntaxError));
    // The table is looked up by name, and an unknown one is reported as not found, not as a syntax
    // error.
    QCOMPARE(refused(QStringLiteral("DELETE * FROM tabNothing WHERE tabNothing![Title] = 'x';")),
             int(err::kItemNotFound));
    QCOMPARE(refused(QStringLiteral("UPDATE tabData SET Title = 'x'")), int(err::kSyntaxError));
    // The count is taken after all the refused statements, so it also shows that the second one
    // did not run its first DELETE before failing on the other.
    QCOMPARE(db->OpenRecordset(QStringLiteral("tabData"))->RecordCount(), 3);
    db->Execute(QStringLiteral("DELETE * FROM tabData WHERE tabData![Title] like 'O''Neil*' ;"));
    QCOMPARE(db->RecordsAffected(), 1);
    // Both halves of the condition have to hold. The count of 1 relies on addSong filing its
    // records under the volume DISK1.
    db->Execute(QStringLiteral("DELETE * FROM tabData WHERE tabData![Title] like 'p*' And [DiskVolume] = 'DISK1' ;"));
    QCOMPARE(db->RecordsAffected(), 1);
    QCOMPARE(db->OpenRecordset(QStringLiteral("tabData"))->Value("Title").toString(), QStringLiteral("Rock"));
    // A read-only catalogue refuses the statement.
    db->Close();
    // The second argument opens the same file read-only. The statement itself is well formed and
    // Rock does exist, so the refusal can come only from the way the catalogue was opened.
    auto ro = Database::open(cat.path(), true);
    QVERIFY(ro->readOnly());
    try {
        ro->Execute(QStringLiteral("DELETE * FROM tabData WHERE tabData![Title] = 'Rock';"));
        QFAIL("accepted");
    } catch (const TvError &e) {
        QCOMPARE(e.number(), err::kNotUpdatable);
    }
}

void TestCriteria::sortOrders_data()
{
    QTest::addColumn<QString>("sort");
    QTest::addColumn<QStringList>("titles");
    // Punctuation sorts before digits and digits before letters. "Pop Song" precedes "popular"
    // because the blank in fourth place counts and ranks below u, and the accented Ü takes its
    // place among the U titles, between Rock and Zed.
    QTest::newRow("title asc") << "[Title] Asc"
                               << QStringList{"' Or '1'='1", "12*3",        "It's -- fine",  "Pop Song",
                                              "popular",     "Rock [live]", "Ünïcode Ëntry", "Zed"};
    QTest::newRow("title desc") << "[Title] Desc"
                                << QStringList{"Zed",      "Ünïcode Ëntry", "Rock [live]", "popular",
                                               "Pop Song", "It's -- fine",  "12*3",        "' Or '1'='1"};
    // Sorted as text, 100 would come before 36; by value the order is Null, 36, 60, 90, 100, 120,
    // 120, 140. The two songs at 120 stay in table order.
    QTest::newRow("tempo: nulls first, numbers by value")
        << "[Tempo] Asc" << QStringList{"Zed",         "12*3",     "Ünïcode Ëntry", "popular",
                                        "' Or '1'='1", "Pop Song", "It's -- fine",  "Rock [live]"};
    // Not simply the ascending list turned round: "Pop Song" still precedes "It's -- fine" at 120,
    // since the direction applies to the values and not to ties.
    QTest::newRow("tempo desc, ties keep their order")
        << "[Tempo] Desc" << QStringList{"Rock [live]", "Pop Song",      "It's -- fine", "' Or '1'='1",
                                         "popular",     "Ünïcode Ëntry", "12*3",         "Zed"};
    QTest::newRow("date") << "[LastDate] Desc" << QStringList{"Pop Song",      "popular", "Rock [live]", "It's -- fine",
                                                              "Ünïcode Ëntry", "12*3",    "' Or '1'='1", "Zed"};
    // With no direction given the sort is ascending. The three rows without an author come first
    // in table order, and Émile falls between ABBA and Guns, as an E would.
    QTest::newRow("qualified, default direction")
        << "tabData![Author]" << QStringList{"It's -- fine",  "12*3",        "Zed",     "Pop Song",
                                             "Ünïcode Ëntry", "Rock [live]", "popular", "' Or '1'='1"};
    // The second key counts only within equal values of the first. Descending gives true, then
    // false, then the rows with no value, and the titles are ordered inside each group.
    QTest::newRow("two keys") << "[Lyrics] Desc, [Title] Asc"
                              << QStringList{"Pop Song", "Rock [live]",  "popular",       "' Or '1'='1",
                                             "12*3",     "It's -- fine", "Ünïcode Ëntry", "Zed"};
}

void TestCriteria::sortOrders()
{
    QFETCH(QString, sort);
    QFETCH(QStringList, titles);
    auto rs = m_db->OpenRecordset(QStringLiteral("tabData"));
    rs->setSort(sort);
    auto sorted = rs->OpenRecordset();
    QStringList got;
    for (int i = 0; i < sorted->RecordCount(); ++i)
        got << sorted->rowValues(i).at(sorted->fieldIndex(QStringLiteral("Title"))).toString();
    QCOMPARE(got, titles);
}

// Uses ICU as the reference for collateCompareAscii: random pairs go through both, and the answers
// have to agree. The generator is seeded differently on every run, so a failure may not come back
// by itself; the message therefore carries the pair that caused it.
void TestCriteria::asciiFastPathMatchesFullCollation()
{
    UErrorCode status = U_ZERO_ERROR;
    UCollator *c = ucol_open("en", &status);
    QVERIFY(U_SUCCESS(status));
    // Secondary strength tells letters and accents apart but not case, which is the order the
    // catalogue promises: abc equals ABC, and e differs from é.
    ucol_setStrength(c, UCOL_SECONDARY);
    auto *rng = QRandomGenerator::global();
    const QByteArray alphabet = QByteArrayLiteral(
        " !\"#$%&'()*+,-./0123456789:;<=>?@ABCXYZ[\\]^_`abcxyz{|}~\t\x01\x7f");
    auto randomText = [&] {
        QByteArray s;
        // The upper bound is exclusive, so texts have 0 to 5 bytes. Keeping them short makes empty
        // texts, equal texts and texts that are the start of one another turn up often in 20000
        // rounds.
        const int n = rng->bounded(0, 6);
        for (int i = 0; i < n; ++i)
            s += alphabet[rng->bounded(alphabet.size())];
        return s;
    };
    for (int i = 0; i < 20000; ++i) {
        const QByteArray a = randomText(), b = randomText();
        const int fast = collateCompareAscii(std::string_view(a.constData(), size_t(a.size())),
                                             std::string_view(b.constData(), size_t(b.size())));
        // A fresh status for each round, since an ICU call given a status that already holds an
        // error returns without doing its work.
        UErrorCode st = U_ZERO_ERROR;
        const UCollationResult full = ucol_strcollUTF8(c, a.constData(), int32_t(a.size()), b.constData(),
                                                       int32_t(b.size()), &st);
        // The fast result is compared without being reduced to its sign, so collateCompareAscii
        // has to return exactly -1, 0 or 1.
        const int expected = full == UCOL_LESS ? -1 : (full == UCOL_EQUAL ? 0 : 1);
        if (fast != expected) {
            // QFAIL returns from the function, so the collator has to be closed first.
            ucol_close(c);
            QFAIL(qPrintable(
                QStringLiteral("'%1' vs '%2': fast %3, full %4")
                    .arg(QString::fromLatin1(a.toPercentEncoding()), QString::fromLatin1(b.toPercentEncoding()))
                    .arg(fast)
                    .arg(expected)));
        }
    }
    ucol_close(c);
    // The order itself: case ignored, accents after the plain letter, before the next one.
    QVERIFY(collateCompare(QStringLiteral("abc"), QStringLiteral("ABC")) == 0);
    QVERIFY(collateCompare(QStringLiteral("e"), QStringLiteral("é")) < 0);
    QVERIFY(collateCompare(QStringLiteral("é"), QStringLiteral("f")) < 0);
    // By bytes the capital Z (0x5A) would come before the small a (0x61); the collation puts apple
    // first.
    QVERIFY(collateCompare(QStringLiteral("Zebra"), QStringLiteral("apple")) > 0);
}

// Checks the property that lets a sort work on keys alone: comparing two keys byte by byte gives
// the same sign as comparing the two texts. Equality counts too, so "a" and "A" need identical
// keys, and so do the composed and the decomposed é if the collation holds them equal.
void TestCriteria::sortKeysOrderAsTheCollation()
{
    // Keys of ASCII texts come from tables, the others from ICU: both kinds meet in one sort.
    const QStringList pieces = {
        QStringLiteral(" "),  QStringLiteral("a"),          QStringLiteral("A"),       QStringLiteral("b"),
        QStringLiteral("z"),  QStringLiteral("0"),          QStringLiteral("9"),       QStringLiteral("-"),
        QStringLiteral("'"),  QStringLiteral("\t"),         QStringLiteral("\x01"),    QStringLiteral("~"),
        QStringLiteral("é"),  QStringLiteral("É"),          QStringLiteral("e\u0301"), QStringLiteral("ß"),
        QStringLiteral("ss"), QStringLiteral("ø"),          QStringLiteral("æ"),       QStringLiteral("ü"),
        QStringLiteral("Ω"),  QStringLiteral("\U0001F3B5"), QStringLiteral("c"),       QStringLiteral("ç")};
    auto *rng = QRandomGenerator::global();
    auto randomText = [&] {
        QString s;
        const int n = rng->bounded(0, 7);
        for (int i = 0; i < n; ++i)
            s += pieces[rng->bounded(pieces.size())];
        if (rng->bounded(20) == 0)  // longer than the ASCII tables reach
            s += QString(120, QLatin1Char('x'));
        return s.toUtf8();
    };
    auto sign = [](int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); };
    for (int i = 0; i < 20000; ++i) {
        const QByteArray a = randomText(), b = randomText();
        const std::string_view va(a.constData(), size_t(a.size())), vb(b.constData(), size_t(b.size()));
        // appendSortKey adds to the string it is given, so each round starts with two empty ones.
        std::string ka, kb;
        appendSortKey(va, ka);
        appendSortKey(vb, kb);
        // std::string compares its characters as unsigned bytes, so key bytes from 0x80 up rank
        // above the lower ones, as the keys need. Only the sign is kept, because the size of the
        // result has no fixed meaning.
        const int byKeys = sign(ka.compare(kb));
        const int byCollation = sign(collateCompare(va, vb));
        if (byKeys != byCollation)
            QFAIL(qPrintable(QStringLiteral("'%1' vs '%2': keys %3, collation %4")
                                 .arg(QString::fromUtf8(a), QString::fromUtf8(b))
                                 .arg(byKeys)
                                 .arg(byCollation)));
    }
}

void TestCriteria::singleFieldSortOfManyRecords()
{
    // Titles that share long starts (beyond the part of a key held beside each record), plain
    // and accented forms of one word, equal titles, and numbers of either sign.
    const QStringList words = {QStringLiteral("Summer night"),
                               QStringLiteral("summer nights"),
                               QStringLiteral("Summer Nïght"),
                               QStringLiteral("summer night"),
                               QStringLiteral("Été"),
                               QStringLiteral("ete"),
                               QStringLiteral("Straße"),
                               QStringLiteral("strasse"),
                               QStringLiteral("Øre"),
                               QStringLiteral("a"),
                               QStringLiteral("")};
    // The extremes are there to catch a comparison done by subtraction: 2147483647 minus -1 does
    // not fit in 32 bits, and the wrapped result would have the wrong sign.
    const QList<int> sizes = {-2147483647, -1, 0, 1, 70000, 2147483647};
    TempCatalogue cat;
    auto db = Database::open(cat.path());
    auto rs = db->OpenRecordset(QStringLiteral("tabData"));
    auto *rng = QRandomGenerator::global();
    for (int i = 0; i < 400; ++i) {
        QVariantMap v{{"LongName", QStringLiteral("/s/%1.mid").arg(i)}, {"DiskVolume", "D"}};
        // About one title in three gets a short ending, which makes titles that differ only after
        // a long common start.
        const QString title = words[rng->bounded(words.size())]
                              + (rng->bounded(3) == 0 ? QStringLiteral(" x") : QString());
        // The empty word without an ending leaves the title out, so the set holds Null titles as
        // well; about one record in five has no FileSize for the same reason.
        if (!title.isEmpty())
            v.insert("Title", title);
        if (rng->bounded(5) != 0)
            v.insert("FileSize", sizes[rng->bounded(sizes.size())]);
        TempCatalogue::addRecord(*rs, v);
    }
    rs = db->OpenRecordset(QStringLiteral("tabData"));
    const int title = rs->fieldIndex(QStringLiteral("Title")), size = rs->fieldIndex(QStringLiteral("FileSize"));
    // Nulls first, then by the collation (numbers by value); equal values in the set's order.
    auto compare = [&](const QVariant &a, const QVariant &b, int field) {
        // With a Null on the left only this gives 0 - 1 = -1, so the Null goes first; on the right
        // only it gives 1, and with two Nulls 0, a tie.
        if (a.isNull() || b.isNull())
            return int(b.isNull()) - int(a.isNull());
        if (field == size)
            return a.toLongLong() < b.toLongLong() ? -1 : (a.toLongLong() > b.toLongLong() ? 1 : 0);
        return collateCompare(a.toString(), b.toString());
    };
    for (const bool desc : {false, true})
        for (const int field : {title, size}) {
            rs->setSort(
                QStringLiteral("[%1] %2").arg(field == title ? QStringLiteral("Title") : QStringLiteral("FileSize"),
                                              desc ? QStringLiteral("Desc") : QStringLiteral("Asc")));
            auto sorted = rs->OpenRecordset();
            QCOMPARE(sorted->RecordCount(), 400);
            // Comparing neighbours is enough to prove the whole order. For a descending sort the
            // result is negated but the bookmark test is not, so equal values must keep rising
            // bookmarks in both directions. With few distinct values among 400 records, ties are
            // plentiful.
            for (int i = 1; i < sorted->RecordCount(); ++i) {
                int r = compare(sorted->rowValues(i - 1).at(field), sorted->rowValues(i).at(field), field);
                if (desc)
                    r = -r;
                QVERIFY2(r < 0 || (r == 0 && sorted->bookmarkAt(i - 1) < sorted->bookmarkAt(i)),
                         qPrintable(QStringLiteral("%1 / %2 at %3")
                                        .arg(sorted->rowValues(i - 1).at(field).toString(),
                                             sorted->rowValues(i).at(field).toString())
                                        .arg(i)));
            }
        }
}

void TestCriteria::likeMatching_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("matches");
    QTest::newRow("prefix") << "Popular"
                            << "pop*" << true;
    QTest::newRow("exact") << "Pop"
                           << "POP" << true;
    // A pattern has to cover the whole text. With no star at its end, "pop" leaves the exclamation
    // mark unmatched.
    QTest::newRow("longer text") << "Pop!"
                                 << "pop" << false;
    QTest::newRow("?") << "Pop"
                       << "p?p" << true;
    // A question mark stands for exactly one character and cannot match nothing, unlike a star.
    QTest::newRow("? needs a character") << "Pp"
                                         << "p?p" << false;
    QTest::newRow("several stars") << "a big brown bear"
                                   << "*b*b*r" << true;
    QTest::newRow("brackets literal") << "[live]"
                                      << "[live]" << true;
    QTest::newRow("hash literal") << "#1 hit"
                                  << "#1*" << true;
    QTest::newRow("non-ASCII case") << "STRASSE Ärger"
                                    << "*ärger" << true;
    QTest::newRow("empty pattern") << "x"
                                   << "" << false;
    QTest::newRow("star matches empty") << ""
                                        << "*" << true;
    // Patterns and texts beyond ASCII, through the start compared while the text is read.
    QTest::newRow("accented prefix") << "CAFÉ noir"
                                     << "Café*" << true;
    // Case is folded but accents are not, so the plain e does not match é.
    QTest::newRow("accented prefix, plain text") << "Cafe noir"
                                                 << "café*" << false;
    QTest::newRow("plain prefix, accented text") << "Über love"
                                                 << "love*" << false;
    QTest::newRow("plain prefix, accent later") << "Love café"
                                                << "LOVE*" << true;
    QTest::newRow("accented exact") << "ÉTÉ"
                                    << "été" << true;
    QTest::newRow("accented exact, longer text") << "été!"
                                                 << "été" << false;
    QTest::newRow("prefix longer than text") << "Ça"
                                             << "ça va*" << false;
    QTest::newRow("start then star then more") << "Zürich Öl"
                                               << "zü*öl" << true;
    // The capital ẞ folds to ß one for one, not to ss, so the ? is left facing the 1.
    QTest::newRow("start then ?") << "Straße 1"
                                  << "STRAẞE ?" << true;
    // The question mark takes the whole ï, which is two bytes in UTF-8. Stepping by bytes would
    // leave half of the letter to be compared with the v.
    QTest::newRow("start then ? then star") << "naïve song"
                                            << "na?ve*" << true;
    // The Kelvin sign takes three bytes and the k it folds to takes one, so a match can join texts
    // of different byte lengths. Rejecting a pair because the pattern has more bytes would be
    // wrong.
    QTest::newRow("Kelvin sign folds to k") << "kilo"
                                            << "\u212Ailo" << true;
    QTest::newRow("several stars after the start") << "Éclair"
                                                   << "éc**" << true;
}

// Each case goes through the matcher twice: by a direct call, and as the SQL function tv_like,
// which has its own handling of the pattern.
void TestCriteria::likeMatching()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(bool, matches);
    const QByteArray t = text.toUtf8(), p = pattern.toUtf8();
    QCOMPARE(
        likeMatch(std::string_view(t.constData(), size_t(t.size())), std::string_view(p.constData(), size_t(p.size()))),
        matches);
    // The engine's like, which prepares the pattern on the first row and keeps it for the next.
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(":memory:", &db), SQLITE_OK);
    // Besides the collation this makes tv_like known to the connection; without it the statement
    // below could not be prepared.
    registerCollation(db);
    sqlite3_stmt *s = nullptr;
    // The text under test appears on both sides of an unrelated row, so its second result shows
    // that what is kept from the pattern is not altered by a row in between. UNION ALL is needed
    // because a plain UNION would merge the two equal rows.
    QCOMPARE(sqlite3_prepare_v2(db,
                                "SELECT tv_like(x, ?1) FROM (SELECT ?2 AS x UNION ALL SELECT 'zz' UNION ALL SELECT ?2)",
                                -1, &s, nullptr),
             SQLITE_OK);
    // Lengths are passed explicitly. An empty QByteArray still yields a pointer that is not null,
    // so the empty text and the empty pattern are bound as empty texts and not as NULL.
    sqlite3_bind_text(s, 1, p.constData(), int(p.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, t.constData(), int(t.size()), SQLITE_TRANSIENT);
    QList<int> rows;
    while (sqlite3_step(s) == SQLITE_ROW)
        rows << sqlite3_column_int(s, 0);
    // The statement goes before the connection: sqlite3_close refuses to close while a statement
    // is still open.
    sqlite3_finalize(s);
    sqlite3_close(db);
    const int m = matches ? 1 : 0;
    QCOMPARE(rows, (QList<int>{m, likeMatch(QStringLiteral("zz"), pattern) ? 1 : 0, m}));
}

// The columns are byte arrays because a QString cannot carry these bytes unchanged. When adding a
// case, mind that a hex escape takes in every hex digit that follows: \xBF followed by L is fine,
// but a letter from a to f would become part of the escape.
void TestCriteria::likeMatchingIllFormedText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<bool>("matches");
    // Each byte that starts no well-formed UTF-8 sequence stands for one U+FFFD, never for a
    // character of its own.
    QTest::newRow("F8 lead is no CJK character") << QByteArray("\xF8\x80\x80") << QByteArray("\xE8\x80\x80") << false;
    QTest::newRow("F8 lead and its bytes are three") << QByteArray("\xF8\x80\x80") << QByteArray("???") << true;
    QTest::newRow("F5 lead is no character") << QByteArray("\xF5\x80\x80") << QByteArray("?") << false;
    QTest::newRow("FF lead then a title") << QByteArray("\xFF\xBF\xBFLove") << QByteArray("???love") << true;
    // E2 82 is the start of a valid three-byte sequence cut short. Each of its bytes counts for
    // itself, so it takes two question marks and not one.
    QTest::newRow("truncated sequence") << QByteArray("ab\xE2\x82") << QByteArray("ab??") << true;
    // Read loosely, C0 AF would give 0x2F, the slash. It has to stay two unknown characters, so it
    // does not match the pattern.
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAFx") << QByteArray("/x") << false;
}

void TestCriteria::likeMatchingIllFormedText()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, pattern);
    QFETCH(bool, matches);
    QCOMPARE(likeMatch(std::string_view(text.constData(), size_t(text.size())),
                       std::string_view(pattern.constData(), size_t(pattern.size()))),
             matches);
    // As the engine's like meets the text stored in a catalogue.
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(":memory:", &db), SQLITE_OK);
    registerCollation(db);
    sqlite3_stmt *s = nullptr;
    QCOMPARE(sqlite3_prepare_v2(db, "SELECT tv_like(?2, ?1)", -1, &s, nullptr), SQLITE_OK);
    sqlite3_bind_text(s, 1, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    QCOMPARE(sqlite3_step(s), SQLITE_ROW);
    // The result is copied out before the statement is finalized, and checked only after
    // everything is closed.
    const int m = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
    QCOMPARE(m, matches ? 1 : 0);
}

namespace {

// Dates as the program writes them and as standard SQLite tools write them, several on one day
// so that the order inside a day counts.
struct StoredDate {
    const char *title;
    // The text goes into the column exactly as written here, without passing through the program's
    // own date code.
    const char *stored;
};
// The rows are not in order of time, so a sort has to move them. Compared as text the two forms
// would also go wrong: a blank (0x20) ranks below a T (0x54), which would put 20:15 in the tool's
// form before 08:00 in the program's. datesInEitherStoredForm reads the second and fifth rows by
// position.
const StoredDate kStoredDates[] = {
    {"program early", "1991-09-11T08:00:00"},
    {"tool noon", "1991-09-11 12:33:00"},
    {"program noon", "1991-09-11T12:33:00"},
    {"tool evening", "1991-09-11 20:15:00"},
    {"tool day only", "1991-09-12"},
    {"tool no seconds", "1991-09-10 23:59"},
    {"tool fraction", "1991-09-13 07:00:00.250"},
};

// A catalogue holding kStoredDates, each date written by a plain SQLite connection as it stands.
std::unique_ptr<TempCatalogue> storedDatesCatalogue()
{
    auto cat = std::make_unique<TempCatalogue>();
    sqlite3 *db = nullptr;
    // qFatal ends the run. The QCOMPARE family cannot be used here, because those macros return
    // without a value and this function has one to return.
    if (sqlite3_open(cat->path().toUtf8().constData(), &db) != SQLITE_OK)
        qFatal("cannot open the test catalogue");
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO tabData (Title, LongName, DiskVolume, LastDate) VALUES (?, ?, 'D', ?)", -1, &s,
                       nullptr);
    int n = 0;
    for (const StoredDate &d : kStoredDates) {
        const QByteArray name = "/m/" + QByteArray::number(++n) + ".mid";
        // The title and the date are literals that outlive the statement, so SQLite may use them
        // in place. The name lives for one round of the loop and is bound with a copy.
        sqlite3_bind_text(s, 1, d.title, -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 2, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 3, d.stored, -1, SQLITE_STATIC);
        if (sqlite3_step(s) != SQLITE_DONE)
            qFatal("cannot write the test catalogue");
        // A statement that has been stepped has to be reset before new values can be bound to it.
        sqlite3_reset(s);
    }
    // This connection is fully closed before the path is handed on, so the program later opens the
    // file with no other connection on it.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return cat;
}

QStringList titlesOf(Recordset &rs)
{
    QStringList out;
    for (int i = 0; i < rs.RecordCount(); ++i)
        out << rs.rowValues(i).at(rs.fieldIndex(QStringLiteral("Title"))).toString();
    return out;
}

}  // namespace

// The titles are listed in the order of kStoredDates, not in order of time.
void TestCriteria::datesInEitherStoredForm_data()
{
    QTest::addColumn<QString>("criteria");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("=") << "[LastDate] = #9/11/1991 12:33:00#" << QStringList{"tool noon", "program noon"};
    QTest::newRow("= typed as text") << "[LastDate] = '1991-09-11 12:33:00'"
                                     << QStringList{"tool noon", "program noon"};
    // A day with no time means midnight, both in the criteria and in the stored text.
    QTest::newRow("= a bare day") << "[LastDate] = #9/12/1991#" << QStringList{"tool day only"};
    QTest::newRow("= without seconds") << "[LastDate] = #9/10/1991 23:59:00#" << QStringList{"tool no seconds"};
    // Dates are compared by whole seconds: the stored 07:00:00.250 equals 07:00:00, and for the
    // same reason it is found by its second alone.
    QTest::newRow("= by the second of a fraction")
        << "[LastDate] = #9/13/1991 07:00:00#" << QStringList{"tool fraction"};
    QTest::newRow("<>") << "[LastDate] <> #9/11/1991 12:33:00#"
                        << QStringList{"program early", "tool evening", "tool day only", "tool no seconds",
                                       "tool fraction"};
    // Compared as plain text, the tool's 12:33 and 20:15 would both pass, since their blank ranks
    // below the T of the limit. As times, just the 08:00 of that day and the evening before it lie
    // earlier.
    QTest::newRow("<") << "[LastDate] < #9/11/1991 12:00:00#" << QStringList{"program early", "tool no seconds"};
    QTest::newRow("<=") << "[LastDate] <= #9/11/1991 12:33:00#"
                        << QStringList{"program early", "tool noon", "program noon", "tool no seconds"};
    QTest::newRow(">") << "[LastDate] > #9/11/1991 12:33:00#"
                       << QStringList{"tool evening", "tool day only", "tool fraction"};
    QTest::newRow(">=") << "[LastDate] >= #9/11/1991 20:15:00#"
                        << QStringList{"tool evening", "tool day only", "tool fraction"};
    QTest::newRow("Between") << "[LastDate] Between #9/11/1991 10:00:00# And #9/11/1991 21:00:00#"
                             << QStringList{"tool noon", "program noon", "tool evening"};
    // Midnight on the 12th is the upper limit itself and belongs to the range, so "tool day only"
    // is not among the rows outside it.
    QTest::newRow("Not Between") << "[LastDate] Not Between #9/11/1991 10:00:00# And #9/12/1991#"
                                 << QStringList{"program early", "tool no seconds", "tool fraction"};
    QTest::newRow("In") << "[LastDate] In (#9/11/1991 20:15:00#, #9/12/1991#, #9/11/1991 08:00:00#)"
                        << QStringList{"program early", "tool evening", "tool day only"};
    QTest::newRow("Not In") << "[LastDate] Not In (#9/11/1991 12:33:00#, #9/10/1991 23:59:00#)"
                            << QStringList{"program early", "tool evening", "tool day only", "tool fraction"};
    // The pattern has a T, yet it finds the row stored with a blank: like works on the form in
    // which a date is shown, not on the stored text.
    QTest::newRow("like on the shown form")
        << "[LastDate] like '1991-09-11T12*'" << QStringList{"tool noon", "program noon"};
}

void TestCriteria::datesInEitherStoredForm()
{
    QFETCH(QString, criteria);
    QFETCH(QStringList, titles);
    // Every row of the table gets a new catalogue, because the DELETE at the end changes it.
    auto cat = storedDatesCatalogue();
    auto db = Database::open(cat->path());
    auto rs = db->OpenRecordset(QStringLiteral("tabData"));
    // Every form reads as the same date and time.
    QCOMPARE(rs->rowValues(1).at(rs->fieldIndex(QStringLiteral("LastDate"))),
             QVariant(QDateTime(QDate(1991, 9, 11), QTime(12, 33))));
    QCOMPARE(rs->rowValues(4).at(rs->fieldIndex(QStringLiteral("LastDate"))),
             QVariant(QDateTime(QDate(1991, 9, 12), QTime(0, 0))));
    // The find-mode filter and the find of the first match see the same rows.
    rs->setFilter(criteria);
    QCOMPARE(titlesOf(*rs->OpenRecordset()), titles);
    // The filter set above takes effect in recordsets opened from rs. The search is made on rs
    // itself, and the first hit in table order has to be the first title of the list.
    rs->FindFirst(criteria);
    QCOMPARE(rs->NoMatch(), titles.isEmpty());
    if (!titles.isEmpty())
        QCOMPARE(rs->Value(QStringLiteral("Title")).toString(), titles.first());
    // A delete statement of the same criteria removes exactly those rows.
    db->Execute(QStringLiteral("DELETE * FROM tabData WHERE %1;").arg(criteria));
    QCOMPARE(db->RecordsAffected(), int(titles.size()));
}

void TestCriteria::datesInEitherStoredFormSortAndMatch()
{
    auto cat = storedDatesCatalogue();
    auto db = Database::open(cat->path());
    auto rs = db->OpenRecordset(QStringLiteral("tabData"));
    // The two rows at 12:33 are a tie between the two forms, and here it is settled by table
    // order, with "tool noon" first. The descending sort below adds the title as a second key,
    // which puts "program noon" first.
    const QStringList ascending{"tool no seconds", "program early", "tool noon",    "program noon",
                                "tool evening",    "tool day only", "tool fraction"};
    rs->setSort(QStringLiteral("[LastDate] Asc"));
    QCOMPARE(titlesOf(*rs->OpenRecordset()), ascending);
    rs->setSort(QStringLiteral("[LastDate] Desc, [Title] Asc"));
    QCOMPARE(titlesOf(*rs->OpenRecordset()),
             (QStringList{"tool fraction", "tool day only", "tool evening", "program noon", "tool noon",
                          "program early", "tool no seconds"}));
    // The exact-match read of the cataloguing runs finds a date in either form too.
    QVERIFY(db->hasRecord(QStringLiteral("tabData"),
                          {{QStringLiteral("Title"), QStringLiteral("tool noon")},
                           {QStringLiteral("LastDate"), QDateTime(QDate(1991, 9, 11), QTime(12, 33))}}));
    // A date the program writes is in its own form, over a row another tool wrote.
    rs->FindFirst(QStringLiteral("[Title] = 'tool noon'"));
    rs->Edit();
    rs->setValue(QStringLiteral("LastDate"), QDateTime(QDate(1991, 9, 11), QTime(12, 34)));
    rs->Update();
    // The catalogue is closed and the column read through a bare SQLite connection. Read through a
    // recordset, both forms give the same date, so the spelling of the stored text could not be
    // seen there.
    db->Close();
    sqlite3 *raw = nullptr;
    QCOMPARE(sqlite3_open(cat->path().toUtf8().constData(), &raw), SQLITE_OK);
    sqlite3_stmt *s = nullptr;
    QCOMPARE(sqlite3_prepare_v2(raw, "SELECT LastDate FROM tabData WHERE Title = 'tool noon'", -1, &s, nullptr),
             SQLITE_OK);
    QCOMPARE(sqlite3_step(s), SQLITE_ROW);
    // The pointer from sqlite3_column_text lasts only until the statement is stepped or finalized,
    // so the text is copied into a QByteArray for the comparison.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(s, 0))), QByteArray("1991-09-11T12:34:00"));
    sqlite3_finalize(s);
    sqlite3_close(raw);
}

// Builds a main with a QCoreApplication, so the tests need no display. The moc output has to be
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCriteria)
#include "tst_criteria.moc"
