// The header rules over crafted windows: every rule, default and error case.

#include "midi/headerrules.h"
#include "platform/tverror.h"
#include "support/midibuilder.h"

#include <QTest>

using namespace tv;
using tv::test::midi::bytes;

namespace {

// A window of size bytes (zeros) with parts placed at 1-based positions.
QByteArray windowWith(const QList<QPair<int, QByteArray>> &parts, int size = kHeaderWindowSize)
{
    // Zeros contain no marker, so a rule whose marker is not placed falls back to its default.
    QByteArray w(size, '\0');
    for (const auto &[pos, b] : parts) {
        // A part that would run past the end makes the window longer instead of being cut.
        if (w.size() < pos - 1 + b.size())
            w.resize(pos - 1 + b.size(), '\0');
        // Position 30 is index 29. As many bytes are replaced as are put in, so the parts placed
        // earlier keep their positions.
        w.replace(pos - 1, b.size(), b);
    }
    return w;
}

// A tempo marker with its length byte and a 24-bit value, high byte first: 500000 is 0x07A120 and
// becomes 07 A1 20. The shifted values are not masked, so bytes() has to keep just the low byte of
// each.
QByteArray tempoBytes(quint32 t) { return bytes({0xFF, 0x51, 0x03, int(t >> 16), int(t >> 8), int(t)}); }

// The thrown error number of the rules over w, 0 when they succeed.
int errorOf(const QByteArray &w, bool withTitle = true)
{
    // Another type of exception is not caught here and would fail the test, instead of passing for
    // an error number.
    try {
        readHeaderFacts(w, withTitle);
    } catch (const TvError &e) {
        return e.number();
    }
    return 0;
}

}  // namespace

// Apart from the whole files, the tests put one or two markers into a blank window, so a wrong
// result points to a single rule. Positions count from 1, and the tests near 320 depend on exact
// offsets.
class TestHeaderRules : public QObject {
    Q_OBJECT
private slots:
    void wholeFiles_data();
    void wholeFiles();
    void tempoRule_data();
    void tempoRule();
    void keyTable_data();
    void keyTable();
    void texts_data();
    void texts();
    void timeSign_data();
    void timeSign();
    void errors_data();
    void errors();
    void updateSkipsTitle();
    void windowBeyond320IsIgnored();
    void windows1252();
    void playingTime_data();
    void playingTime();
    void playingTimeZeroTempo();
};

// Real files as a writer would make them, with every fact at once.
void TestHeaderRules::wholeFiles_data()
{
    using namespace tv::test::midi;
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("tempo");
    QTest::addColumn<QString>("copyright");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("timeSign");
    QTest::addColumn<int>("tracks");

    // Gives tempo 130, 3 over 2^2 as " 3 / 4", and key byte 0xFE, which is -2 with a 0 for major:
    // "B/H major".
    const QByteArray conductor = meta(0x03, "My Song") + meta(0x02, "(C) 1997 Someone") + tempo(461538)
                                 + meta(0x58, bytes({3, 2, 24, 8})) + meta(0x59, bytes({0xFE, 0})) + endOfTrack();
    const QByteArray notes = meta(0x03, "Piano") + noteOn(0, 60, 90) + noteOff(0, 60, 96) + endOfTrack();
    // Four tracks in the header are reported as 3; the same song with two tracks gives 1.
    QByteArray type1 = header(1, 4, 96) + track(conductor) + track(notes) + track(notes) + track(notes);
    QTest::newRow("type 1, four tracks") << type1 << 130 << "(C) 1997 Someone"
                                         << "B/H major" << 1 << "My Song"
                                         << " 3 / 4" << 3;

    // A count of 1 stays 1: one is taken off only when there is more than one track.
    QTest::newRow("type 0, one track") << smf(0, 96, {notes}) << 120 << "no Copyright found"
                                       << "C (no KeySign)" << 0 << "Piano"
                                       << " 4 / 4" << 1;
    // The RIFF wrapper puts 20 bytes before the MIDI header: three four-letter codes, the "data"
    // code's own included, and two sizes. The header is therefore searched for, not expected at
    // the start.
    QTest::newRow("RIFF MIDI, header at 21") << rmid(type1) << 130 << "(C) 1997 Someone"
                                             << "B/H major" << 1 << "My Song"
                                             << " 3 / 4" << 3;
    QTest::newRow("two tracks count one") << smf(1, 96, {conductor, notes}) << 130 << "(C) 1997 Someone"
                                          << "B/H major" << 1 << "My Song"
                                          << " 3 / 4" << 1;
    // A count of 0 stays 0 and does not become -1.
    QTest::newRow("track count 0") << header(1, 0, 96) << 120 << "no Copyright found"
                                   << "C (no KeySign)" << 1 << ""
                                   << " 4 / 4" << 0;
    QTest::newRow("no markers at all") << QByteArray(320, 'x') << 120 << "no Copyright found"
                                       << "C (no KeySign)" << 0 << ""
                                       << " 4 / 4" << 1;
    // Too short for any marker, yet not an error: a rule fails only when its marker is found and
    // the bytes after it are missing.
    QTest::newRow("empty file") << QByteArray() << 120 << "no Copyright found"
                                << "C (no KeySign)" << 0 << ""
                                << " 4 / 4" << 1;
    QTest::newRow("lower-case mthd is no header")
        << (QByteArray("mthd") + be32(6) + be16(1) + be16(5)) << 120 << "no Copyright found"
        << "C (no KeySign)" << 0 << ""
        << " 4 / 4" << 1;
    // Only the low bytes of format and track count are read.
    QTest::newRow("high bytes ignored") << (QByteArray("MThd") + be32(6) + be16(0x0301) + be16(0x0102)) << 120
                                        << "no Copyright found"
                                        << "C (no KeySign)" << 1 << ""
                                        << " 4 / 4" << 1;
}

void TestHeaderRules::wholeFiles()
{
    QFETCH(QByteArray, file);
    const HeaderFacts f = readHeaderFacts(file);
    // QTEST wants exactly the type of the data column, hence the conversions to int.
    QTEST(int(f.tempo), "tempo");
    QTEST(f.copyrightNotice, "copyright");
    QTEST(f.keySign, "key");
    QTEST(int(f.midiFormat), "format");
    QTEST(f.title, "title");
    QTEST(f.timeSign, "timeSign");
    QTEST(int(f.numberOfTracks), "tracks");
}

// The tempo is 60,000,000 / t with the fraction cut off, and a result above 400 is replaced by
// 120. 149626 gives 400.9998, so 400 is kept; 149625 gives 401.0025, so 401 becomes 120. The
// largest t gives 3.58, cut to 3.
void TestHeaderRules::tempoRule_data()
{
    QTest::addColumn<QByteArray>("window");
    QTest::addColumn<int>("bpm");
    QTest::newRow("500000 -> 120") << windowWith({{30, tempoBytes(500000)}}) << 120;
    QTest::newRow("461538 -> 130") << windowWith({{30, tempoBytes(461538)}}) << 130;
    QTest::newRow("149626 -> 400") << windowWith({{30, tempoBytes(149626)}}) << 400;
    QTest::newRow("149625 -> 401 -> 120") << windowWith({{30, tempoBytes(149625)}}) << 120;
    QTest::newRow("100000 -> 600 -> 120") << windowWith({{30, tempoBytes(100000)}}) << 120;
    QTest::newRow("1 us -> 120") << windowWith({{30, tempoBytes(1)}}) << 120;
    QTest::newRow("largest t -> 3") << windowWith({{30, tempoBytes(0xFFFFFF)}}) << 3;
    // 0x070AE2 is 461538. The odd length byte 0x77 changes nothing, because three value bytes are
    // read regardless.
    QTest::newRow("length byte not read") << windowWith({{30, bytes({0xFF, 0x51, 0x77, 0x07, 0x0A, 0xE2})}}) << 130;
    QTest::newRow("first of two") << windowWith({{30, tempoBytes(461538)}, {60, tempoBytes(500000)}}) << 130;
    // After FF FF the search has to go on at the second FF; skipping both bytes would miss the
    // marker.
    QTest::newRow("FF FF 51 found at the second FF") << windowWith({{30, bytes({0xFF}) + tempoBytes(461538)}}) << 130;
    QTest::newRow("marker at position 1") << windowWith({{1, tempoBytes(461538)}}) << 130;
    QTest::newRow("none -> 120") << windowWith({}) << 120;
    // Just the FF at 320 lies inside the window, so no marker is seen and the default applies. One
    // position earlier the marker is complete and its missing value is an error.
    QTest::newRow("at 320 not seen") << windowWith({{320, tempoBytes(461538)}}, 400) << 120;
    QTest::newRow("after 320 not seen") << windowWith({{400, tempoBytes(461538)}}, 500) << 120;
}

void TestHeaderRules::tempoRule()
{
    QFETCH(QByteArray, window);
    QTEST(int(readHeaderFacts(window).tempo), "bpm");
    // The tempo rule called by itself has to agree with the full reading.
    QTEST(int(readTempo(window)), "bpm");
}

void TestHeaderRules::keyTable_data()
{
    QTest::addColumn<int>("sf");
    QTest::addColumn<int>("mi");
    QTest::addColumn<QString>("key");
    // The sharps or flats are read as an unsigned byte: 0 to 7 are the sharps, while 249 to 255
    // stand for -7 to -1, the flats.
    const struct {
        int sf;
        const char *major;
        const char *minor;
    } table[] = {
        {0, "C major", "A minor"},      {1, "G major", "E minor"},     {2, "D major", "H/B minor"},
        {3, "A major", "Fis minor"},    {4, "E major", "Cis minor"},   {5, "H major", "Gis minor"},
        {6, "Fis major", "Dis minor"},  {7, "Cis major", "Ais minor"}, {249, "Ces major", "As minor"},
        {250, "Ges major", "Es minor"}, {251, "Des major", "B minor"}, {252, "As major", "F minor"},
        {253, "Es major", "C minor"},   {254, "B/H major", "G minor"}, {255, "F major", "D minor"},
    };
    for (const auto &row : table) {
        QTest::addRow("sf %d major", row.sf) << row.sf << 0 << row.major;
        QTest::addRow("sf %d minor", row.sf) << row.sf << 1 << row.minor;
    }
    // Any mode byte other than 0 counts as minor, not just 1.
    QTest::newRow("mi 255 is minor") << 2 << 255 << "H/B minor";
    // 8 and 248 are the nearest values outside the two valid ranges. The text for an invalid key
    // differs from the "C (no KeySign)" of a file without a key marker.
    for (int sf : {8, 9, 100, 248})
        for (int mi : {0, 1})
            QTest::addRow("sf %d mi %d invalid", sf, mi) << sf << mi << "no KeySign";
}

void TestHeaderRules::keyTable()
{
    QFETCH(int, sf);
    QFETCH(int, mi);
    const QByteArray w = windowWith({{50, bytes({0xFF, 0x59, 0x02, sf, mi})}});
    QTEST(readHeaderFacts(w).keySign, "key");
}

void TestHeaderRules::texts_data()
{
    QTest::addColumn<QByteArray>("window");
    QTest::addColumn<QString>("copyright");
    QTest::addColumn<QString>("title");
    QTest::newRow("both") << windowWith({{10, bytes({0xFF, 0x02, 4}) + "(C)x"}, {40, bytes({0xFF, 0x03, 3}) + "Abc"}})
                          << "(C)x"
                          << "Abc";
    // The defaults are for a missing marker. A marker with length 0 gives an empty text.
    QTest::newRow("length 0 is empty, not the default")
        << windowWith({{10, bytes({0xFF, 0x02, 0})}, {40, bytes({0xFF, 0x03, 0})}}) << ""
        << "";
    // The text starts at 303, so 18 of the promised 200 characters fit up to 320. A text that is
    // cut short is kept and raises no error.
    QTest::newRow("cut off at the window's end")
        << windowWith({{300, bytes({0xFF, 0x02, 200}) + "0123456789ABCDEFGH"}}) << "0123456789ABCDEFGH"
        << "";
    // The length byte sits at 320 and can still be read, so the text is merely empty. With the
    // marker at 319 the length byte itself is missing, which is an error.
    QTest::newRow("length byte is the last byte")
        << windowWith({{318, bytes({0xFF, 0x03, 50})}}) << "no Copyright found"
        << "";
    QTest::newRow("first of two titles") << windowWith(
        {{10, bytes({0xFF, 0x03, 3}) + "One"}, {40, bytes({0xFF, 0x03, 3}) + "Two"}})
                                         << "no Copyright found"
                                         << "One";
    QTest::newRow("bytes taken as they stand") << windowWith({{10, bytes({0xFF, 0x03, 5, 'a', 0xFF, 0x02, 1, 'z'})}})
                                               << "z" << QString::fromLatin1("a\xFF\x02\x01z", 5);
    // The length has to be read as unsigned, since 255 would be -1 in a signed byte. The text
    // covers 13 to 267 and so fits the window.
    QTest::newRow("255 characters whole")
        << windowWith({{10, bytes({0xFF, 0x02, 255}) + QByteArray(255, 'c')}}) << QString(255, QLatin1Char('c')) << "";
}

void TestHeaderRules::texts()
{
    QFETCH(QByteArray, window);
    const HeaderFacts f = readHeaderFacts(window);
    QTEST(f.copyrightNotice, "copyright");
    QTEST(f.title, "title");
}

// The second value is a power of two: 12 and 3 give 12 / 8. The text starts with a space, and a
// numerator of 0 is passed on unchecked.
void TestHeaderRules::timeSign_data()
{
    QTest::addColumn<int>("nn");
    QTest::addColumn<int>("dd");
    QTest::addColumn<QString>("text");
    QTest::newRow("3/4") << 3 << 2 << " 3 / 4";
    QTest::newRow("12/8") << 12 << 3 << " 12 / 8";
    QTest::newRow("4/1") << 4 << 0 << " 4 / 1";
    QTest::newRow("0/64") << 0 << 6 << " 0 / 64";
    QTest::newRow("255/2") << 255 << 1 << " 255 / 2";
    QTest::newRow("2^50") << 4 << 50 << " 4 / 1125899906842624";
    // From here the results no longer fit a signed and then an unsigned 64-bit integer, but every
    // digit is still expected, without an exponent.
    QTest::newRow("2^63") << 4 << 63 << " 4 / 9223372036854775808";
    QTest::newRow("2^64") << 4 << 64 << " 4 / 18446744073709551616";
    QTest::newRow("2^100") << 4 << 100 << " 4 / 1267650600228229401496703205376";
}

void TestHeaderRules::timeSign()
{
    QFETCH(int, nn);
    QFETCH(int, dd);
    const QByteArray w = windowWith({{100, bytes({0xFF, 0x58, 0x04, nn, dd, 24, 8})}});
    QTEST(readHeaderFacts(w).timeSign, "text");
}

void TestHeaderRules::errors_data()
{
    QTest::addColumn<QByteArray>("window");
    QTest::addColumn<int>("error");
    const int invalid = HeaderError::kInvalidCall;
    QTest::newRow("tempo 0") << windowWith({{30, tempoBytes(0)}}) << int(HeaderError::kDivisionByZero);
    // The window ends after two of the three tempo bytes.
    QTest::newRow("tempo bytes beyond the window")
        << windowWith({{316, bytes({0xFF, 0x51, 0x03, 0x07, 0xA1})}}) << invalid;
    // The missing bytes do exist in this longer input, but a rule may not read past 320.
    QTest::newRow("tempo marker at 319 in a long file") << windowWith({{319, tempoBytes(500000)}}, 400) << invalid;
    QTest::newRow("tempo bytes beyond a short file") << bytes({0xFF, 0x51, 0x03, 0x07}) << invalid;
    QTest::newRow("copyright length beyond") << windowWith({{319, bytes({0xFF, 0x02})}}) << invalid;
    QTest::newRow("key bytes beyond") << windowWith({{317, bytes({0xFF, 0x59, 0x02, 0x00})}}) << invalid;
    // The low byte of the format is the tenth byte of the header: from 312 it would be at 321.
    QTest::newRow("format byte beyond") << windowWith({{312, QByteArray("MThd")}}) << invalid;
    // The low byte of the track count is the twelfth: from 310 it is at 321, although the format
    // at 319 can still be read. From 309 it lands on 320, the last start that works.
    QTest::newRow("track byte beyond") << windowWith({{310, QByteArray("MThd")}}) << invalid;
    QTest::newRow("title length beyond") << windowWith({{319, bytes({0xFF, 0x03})}}) << invalid;
    QTest::newRow("time signature bytes beyond") << windowWith({{317, bytes({0xFF, 0x58, 0x04, 0x03})}}) << invalid;
    // Both markers are bad, so the error number shows which rule runs first.
    QTest::newRow("tempo decides before copyright")
        << windowWith({{30, tempoBytes(0)}, {319, bytes({0xFF, 0x02})}}) << int(HeaderError::kDivisionByZero);
    QTest::newRow("header at 309 still fits") << windowWith({{309, QByteArray("MThd")}}) << 0;
}

void TestHeaderRules::errors()
{
    QFETCH(QByteArray, window);
    QTEST(errorOf(window), "error");
}

void TestHeaderRules::updateSkipsTitle()
{
    // The first title is good, so an empty result means that the title was skipped, not that none
    // was there.
    const QByteArray w = windowWith({{10, bytes({0xFF, 0x03, 3}) + "One"}, {319, bytes({0xFF, 0x03})}});
    QCOMPARE(readHeaderFacts(w, false).title, QString());
    // The same broken marker is an error with the title and none without it, so an update cannot
    // fail over a title it does not read.
    const QByteArray broken = windowWith({{319, bytes({0xFF, 0x03})}});
    QCOMPARE(errorOf(broken, true), int(HeaderError::kInvalidCall));
    QCOMPARE(errorOf(broken, false), 0);
}

void TestHeaderRules::windowBeyond320IsIgnored()
{
    // A copyright text running past 320 is cut at 320 even when more bytes are passed in.
    QByteArray w = windowWith({{310, bytes({0xFF, 0x02, 20}) + "ABCDEFGHIJKLMNOPQRST"}}, 400);
    QCOMPARE(readHeaderFacts(w).copyrightNotice, QStringLiteral("ABCDEFGH"));
}

void TestHeaderRules::windows1252()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString s = decodeWindows1252(all);
    QCOMPARE(s.size(), 256);
    for (int b = 0; b < 0x80; ++b)
        QCOMPARE(s.at(b).unicode(), char16_t(b));
    for (int b = 0xA0; b < 0x100; ++b)
        QCOMPARE(s.at(b).unicode(), char16_t(b));
    // Between 0x80 and 0x9F Windows-1252 differs from Latin-1. The five codes it leaves undefined,
    // such as 0x81, have to come out as their own number and not as a replacement character.
    const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                               0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                               0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    for (int b = 0x80; b < 0xA0; ++b)
        QCOMPARE(s.at(b).unicode(), high[b - 0x80]);

    const QByteArray w = windowWith({{5, bytes({0xFF, 0x02, 6, 0xA9, ' ', 0x80, 0x93, 0x94, 0xE9})}});
    QCOMPARE(readHeaderFacts(w).copyrightNotice, QString::fromUtf8("© €“”é"));
}

// Seconds are length * 15 / tempo, with halves rounded to the even number: 4 gives 0.5 and becomes
// 0, 12 gives 1.5 and becomes 2, 20 gives 2.5 and becomes 2. 200000 is the last length kept; the
// next one is stored as 0 and its time is 0 too.
void TestHeaderRules::playingTime_data()
{
    QTest::addColumn<qint64>("len");
    QTest::addColumn<int>("bpm");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("time");
    QTest::newRow("1000 at 120 -> 2:05") << qint64(1000) << 120 << 1000 << "00:02:05";
    QTest::newRow("479 at 120 -> 60 s carry") << qint64(479) << 120 << 479 << "00:01:00";
    QTest::newRow("200000 stays") << qint64(200000) << 120 << 200000 << "06:56:40";
    QTest::newRow("200001 -> 0") << qint64(200001) << 120 << 0 << "00:00:00";
    QTest::newRow("zero") << qint64(0) << 120 << 0 << "00:00:00";
    QTest::newRow("half second to even 0") << qint64(4) << 120 << 4 << "00:00:00";
    QTest::newRow("1.5 s to even 2") << qint64(12) << 120 << 12 << "00:00:02";
    QTest::newRow("2.5 s to even 2") << qint64(20) << 120 << 20 << "00:00:02";
    QTest::newRow("130 bpm") << qint64(7800) << 130 << 7800 << "00:15:00";
    // 200000 * 15 / 3 is 1,000,000 s. The hours in the text run past 24 and are not turned into
    // days.
    QTest::newRow("slowest tempo, many hours") << qint64(200000) << 3 << 200000 << "277:46:40";
}

void TestHeaderRules::playingTime()
{
    QFETCH(qint64, len);
    QFETCH(int, bpm);
    // The namespace is needed, because inside this class the bare name means the test method.
    const PlayingTime t = tv::playingTime(len, bpm);
    QTEST(int(t.length), "stored");
    QTEST(t.text(), "time");
    QVERIFY(t.seconds < 60 && t.minutes < 60);
    // As a date value, whole days move into the date: 277 hours are 11 days and 13 hours, so the
    // date is 11 days after day zero and the time is 13:46:40.
    QCOMPARE(t.value().time(), QTime(t.hours % 24, t.minutes, t.seconds));
    QCOMPARE(QDate(1899, 12, 30).daysTo(t.value().date()), qint64(t.hours / 24));
}

// A tempo of 0 has to end in a TvError that callers can catch, not in a plain division by zero.
void TestHeaderRules::playingTimeZeroTempo() { QVERIFY_THROWS_EXCEPTION(TvError, tv::playingTime(100, 0)); }

QTEST_GUILESS_MAIN(TestHeaderRules)
#include "tst_headerrules.moc"
