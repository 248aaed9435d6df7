#include "headerrules.h"

#include "platform/tverror.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string.h>  // memmem

namespace tv {

namespace {

// Windows-1252 for 0x80..0x9F; the unassigned bytes keep their own value.
constexpr std::array<char16_t, 32> kHigh1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr int kLastMarkerPosition = 319;  // markers start at positions 1 to 319

[[noreturn]] void throwInvalidCall()
{
    throw TvError(HeaderError::kInvalidCall, QStringLiteral("Invalid procedure call or argument"));
}

[[noreturn]] void throwDivisionByZero()
{
    throw TvError(HeaderError::kDivisionByZero, QStringLiteral("Division by zero"));
}

// 0-based offsets of the first occurrence of each marker; -1 when absent.
struct Markers {
    int tempo = -1;      // FF 51
    int copyright = -1;  // FF 02
    int title = -1;      // FF 03
    int timeSign = -1;   // FF 58
    int keySign = -1;    // FF 59
    int header = -1;     // "MThd"
};

// A marker at offset i needs its second byte (i + 1) inside the window, "MThd" all four
// characters. The 0xFF bytes are visited with memchr, so note data costs next to nothing.
Markers findMarkers(const unsigned char *w, qsizetype n)
{
    Markers m;
    const qsizetype lastStart = qMin<qsizetype>(kLastMarkerPosition, n);  // exclusive bound
    const unsigned char *p = w;
    const unsigned char *const stop = w + lastStart;
    while (p < stop && (p = static_cast<const unsigned char *>(std::memchr(p, 0xFF, size_t(stop - p))))) {
        const qsizetype i = p - w;
        if (i + 1 < n) {
            int *slot = nullptr;
            switch (w[i + 1]) {
            case 0x51: slot = &m.tempo; break;
            case 0x02: slot = &m.copyright; break;
            case 0x03: slot = &m.title; break;
            case 0x58: slot = &m.timeSign; break;
            case 0x59: slot = &m.keySign; break;
            default: break;
            }
            if (slot && *slot < 0)
                *slot = int(i);
        }
        ++p;
    }
    // "MThd" starting at offsets 0 .. lastStart - 1, all four characters inside the window.
    const qsizetype span = qMin<qsizetype>(n, lastStart + 3);
    if (span >= 4) {
        if (const void *h = ::memmem(w, size_t(span), "MThd", 4))
            m.header = int(static_cast<const unsigned char *>(h) - w);
    }
    return m;
}

class Window {
public:
    explicit Window(QByteArrayView v)
        : m_data(reinterpret_cast<const unsigned char *>(v.data())),
          m_size(qMin<qsizetype>(v.size(), kHeaderWindowSize))
    {}
    const unsigned char *data() const { return m_data; }
    qsizetype size() const { return m_size; }
    // The byte at a 0-based offset a rule needs.
    unsigned char need(qsizetype offset) const
    {
        if (offset >= m_size)
            throwInvalidCall();
        return m_data[offset];
    }
    // n characters from a 0-based offset, cut off at the end of the window.
    QString text(qsizetype offset, qsizetype n) const
    {
        if (offset >= m_size)
            return QString();
        n = qMin(n, m_size - offset);
        return decodeWindows1252(QByteArrayView(m_data + offset, n));
    }

private:
    const unsigned char *m_data;
    qsizetype m_size;
};

qint16 tempoRule(const Window &w, int at)
{
    if (at < 0)
        return 120;
    const quint32 t = (quint32(w.need(at + 3)) << 16) | (quint32(w.need(at + 4)) << 8) | quint32(w.need(at + 5));
    if (t == 0)
        throwDivisionByZero();
    const quint32 bpm = 60000000u / t;
    return qint16(bpm > 400 ? 120 : bpm);
}

// A meta event's text: length byte at +2, the characters from +3.
QString metaText(const Window &w, int at)
{
    const int n = w.need(at + 2);
    return w.text(at + 3, n);
}

// A rule reading the two bytes p+3 and p+4 of its marker (key and time signature).
QString twoByteRule(const Window &w, int at, const QString &absent, QString (*text)(quint8, quint8))
{
    if (at < 0)
        return absent;
    const quint8 first = w.need(at + 3);
    const quint8 second = w.need(at + 4);
    return text(first, second);
}

// Writes the decimal digits of 2^dd into out (most significant first); returns the count.
int powerOfTwoDigits(quint8 dd, char *out)
{
    if (dd < 64) {
        quint64 v = quint64(1) << dd;
        char tmp[24];
        int len = 0;
        do {
            tmp[len++] = char('0' + v % 10);
            v /= 10;
        } while (v);
        for (int i = 0; i < len; ++i)
            out[i] = tmp[len - 1 - i];
        return len;
    }
    // Schoolbook doubling in base 10, least significant digit first.
    unsigned char digits[80] = {1};
    int len = 1;
    for (int k = 0; k < dd; ++k) {
        int carry = 0;
        for (int i = 0; i < len; ++i) {
            const int d = digits[i] * 2 + carry;
            digits[i] = static_cast<unsigned char>(d % 10);
            carry = d / 10;
        }
        if (carry)
            digits[len++] = static_cast<unsigned char>(carry);
    }
    for (int i = 0; i < len; ++i)
        out[i] = char('0' + digits[len - 1 - i]);
    return len;
}

}  // namespace

QString decodeWindows1252(QByteArrayView bytes)
{
    QString s(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(s.data());
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char b = in[i];
        out[i] = (b >= 0x80 && b <= 0x9F) ? kHigh1252[b - 0x80] : char16_t(b);
    }
    return s;
}

QString keySignText(quint8 sf, quint8 mi)
{
    struct Key {
        QString major;
        QString minor;
    };
    // sf 0..7 sharps, then 249..255 (7 down to 1 flats). Static texts: copies cost no memory.
    static const Key sharps[8] = {
        {QStringLiteral("C major"), QStringLiteral("A minor")},
        {QStringLiteral("G major"), QStringLiteral("E minor")},
        {QStringLiteral("D major"), QStringLiteral("H/B minor")},
        {QStringLiteral("A major"), QStringLiteral("Fis minor")},
        {QStringLiteral("E major"), QStringLiteral("Cis minor")},
        {QStringLiteral("H major"), QStringLiteral("Gis minor")},
        {QStringLiteral("Fis major"), QStringLiteral("Dis minor")},
        {QStringLiteral("Cis major"), QStringLiteral("Ais minor")},
    };
    static const Key flats[7] = {
        {QStringLiteral("Ces major"), QStringLiteral("As minor")},
        {QStringLiteral("Ges major"), QStringLiteral("Es minor")},
        {QStringLiteral("Des major"), QStringLiteral("B minor")},
        {QStringLiteral("As major"), QStringLiteral("F minor")},
        {QStringLiteral("Es major"), QStringLiteral("C minor")},
        {QStringLiteral("B/H major"), QStringLiteral("G minor")},
        {QStringLiteral("F major"), QStringLiteral("D minor")},
    };
    const Key *k = nullptr;
    if (sf <= 7)
        k = &sharps[sf];
    else if (sf >= 249)
        k = &flats[sf - 249];
    if (!k)
        return QStringLiteral("no KeySign");
    return mi == 0 ? k->major : k->minor;
}

QString timeSignText(quint8 nn, quint8 dd)
{
    char buf[96];
    int len = 0;
    buf[len++] = ' ';
    if (nn >= 100)
        buf[len++] = char('0' + nn / 100);
    if (nn >= 10)
        buf[len++] = char('0' + (nn / 10) % 10);
    buf[len++] = char('0' + nn % 10);
    std::memcpy(buf + len, " / ", 3);
    len += 3;
    len += powerOfTwoDigits(dd, buf + len);
    return QString::fromLatin1(buf, len);
}

qint16 readTempo(QByteArrayView window)
{
    const Window w(window);
    return tempoRule(w, findMarkers(w.data(), w.size()).tempo);
}

HeaderFacts readHeaderFacts(QByteArrayView window, bool withTitle)
{
    const Window w(window);
    const Markers m = findMarkers(w.data(), w.size());
    HeaderFacts f;

    f.tempo = tempoRule(w, m.tempo);

    f.copyrightNotice = m.copyright < 0 ? QStringLiteral("no Copyright found") : metaText(w, m.copyright);

    f.keySign = twoByteRule(w, m.keySign, QStringLiteral("C (no KeySign)"), keySignText);

    if (m.header >= 0)
        f.midiFormat = w.need(m.header + 9);

    if (withTitle && m.title >= 0)
        f.title = metaText(w, m.title);

    f.timeSign = twoByteRule(w, m.timeSign, QStringLiteral(" 4 / 4"), timeSignText);

    if (m.header >= 0) {
        const int k = w.need(m.header + 11);
        f.numberOfTracks = qint16(k <= 1 ? k : k - 1);
    }
    return f;
}

QString PlayingTime::text() const
{
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'));
}

QDateTime PlayingTime::value() const
{
    return QDateTime(QDate(1899, 12, 30).addDays(hours / 24), QTime(hours % 24, minutes, seconds));
}

PlayingTime playingTime(qint64 deviceLength, int bpm)
{
    if (bpm == 0)
        throwDivisionByZero();
    const qint64 len = (deviceLength > 200000 || deviceLength < 0) ? 0 : deviceLength;
    const qint64 q = qint64(bpm) * 4;
    const qint64 m = len / q;
    // The default rounding mode of the floating-point unit is to nearest, halves to even.
    const qint64 s = qint64(std::nearbyint((double(len) / double(q) - double(m)) * 60.0));
    const qint64 total = m * 60 + s;
    PlayingTime t;
    t.length = qint32(len);
    t.hours = int(total / 3600);
    t.minutes = int((total / 60) % 60);
    t.seconds = int(total % 60);
    return t;
}

}  // namespace tv
