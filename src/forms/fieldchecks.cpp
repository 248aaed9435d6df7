/*
 * Decides which keys and texts a field accepts by its type code, and converts between the user's
 * text and typed values in the conventions of a locale. Text is first read as a double or a date
 * and time; numbers are then rounded and held against the range of the type. The value check and
 * the conversion share these two steps, so a number or date that passes the one is accepted by the
 * other. Display takes the opposite way, from value to text. Nothing is kept between calls, and
 * refused input comes back as 0, an empty optional or a message.
 */
#include "fieldchecks.h"

#include "catalogue/fieldtypes.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <limits>

namespace tv {

namespace {

// The zero date of the engine: a time of day is stored on it.
const QDate kZeroDate(1899, 12, 30);

QLocale plainNumbers(QLocale locale)
{
    // Works on the by-value copy, so the caller's locale keeps its own options. Without group
    // separators 1234.5 appears as "1234,5" under a German locale, not "1.234,5".
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

// The separator that follows the hours in the locale's time form.
QChar timeSeparatorOf(const QLocale &locale)
{
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    const int hour = int(format.indexOf(QRegularExpression(QStringLiteral("[hH]"))));
    // From "HH.mm" the loop skips both H and returns the ".". A letter, blank or quote right after
    // the hours is no separator, so such a format, or one without hours, falls back to ":".
    if (hour >= 0) {
        for (qsizetype i = hour; i < format.size(); ++i) {
            const QChar c = format.at(i);
            if (c == u'h' || c == u'H')
                continue;
            if (c.isLetter() || c.isSpace() || c == u'\'')
                break;
            return c;
        }
    }
    return u':';
}

// A year written with two digits: 00 to 29 are 2000 to 2029, 30 to 99 are 1930 to 1999.
QDateTime fixTwoDigitYear(QDateTime dt, const QString &format)
{
    // "yyyy" also contains "yy", hence the second test. Qt reads a two-digit "05" as 1905, which
    // becomes 2005 here, while "97" stays 1997; a 1905 typed in full under a "yyyy" pattern is
    // left alone.
    if (format.contains(QLatin1String("yy")) && !format.contains(QLatin1String("yyyy"))) {
        const int year = dt.date().year();
        if (year >= 1900 && year < 1930)
            dt = dt.addYears(100);
    }
    return dt;
}

QString fourDigitYears(QString format)
{
    // The guard keeps a format that already has "yyyy" from growing to eight letters.
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

QStringList dateFormats(const QLocale &locale)
{
    QStringList formats;
    const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
    // two-digit years first: a four-digit pattern would read "97" as the year 97
    for (const QString &f : {shortFormat, fourDigitYears(shortFormat), locale.dateFormat(QLocale::LongFormat),
                             QStringLiteral("d.M.yy"), QStringLiteral("d.M.yyyy"), QStringLiteral("yyyy-M-d")}) {
        // When the locale's short format already has a four-digit year, the first two entries are
        // equal; the test keeps readDateTime from trying a pattern twice.
        if (!formats.contains(f))
            formats << f;
    }
    return formats;
}

QStringList timeFormats(const QLocale &locale)
{
    const QString sep = QString(timeSeparatorOf(locale));
    // Single letters take one or two digits, so "7:05" and "07:05" both match. The locale's own
    // forms follow for anything these two cannot read.
    QStringList formats{QStringLiteral("H") + sep + QStringLiteral("m") + sep + QStringLiteral("s"),
                        QStringLiteral("H") + sep + QStringLiteral("m")};
    for (const QString &f : {locale.timeFormat(QLocale::ShortFormat), locale.timeFormat(QLocale::LongFormat)}) {
        if (!formats.contains(f))
            formats << f;
    }
    return formats;
}

// The bounds of the range message in the digits it always shows (Single and Double rounded to
// 7 and 15 significant digits); the locale only changes the decimal separator.
struct Bounds {
    const char *upper;
    const char *lower;
};

// These texts only feed rangeMessage; the limits themselves are applied in fitNumber.
std::optional<Bounds> boundsOf(int typeCode)
{
    switch (typeCode) {
    case FieldType::Byte: return Bounds{"255", "0"};
    case FieldType::Integer: return Bounds{"32767", "-32768"};
    case FieldType::Long: return Bounds{"2147483647", "-2147483647"};
    case FieldType::Currency: return Bounds{"922337203685477.5807", "-922337203685477.5807"};
    case FieldType::Single: return Bounds{"3.402823E+38", "-3.402823E+38"};
    case FieldType::Double: return Bounds{"1.79769313486231E+308", "-1.79769313486231E+308"};
    default: return std::nullopt;
    }
}

// Relies on the number codes forming one unbroken run from Byte to Double.
bool isNumberType(int typeCode) { return typeCode >= FieldType::Byte && typeCode <= FieldType::Double; }

// The number converted to the field's type, rounding as the conversion does (half to even);
// nullopt when it does not fit.
std::optional<QVariant> fitNumber(int typeCode, double d)
{
    auto integral = [d](double lo, double hi) -> std::optional<QVariant> {
        // Rounding comes before the range test: for a Byte 255.4 becomes 255 and fits, 255.5
        // becomes 256 and is refused, and 2.5 becomes 2.
        const double r = std::nearbyint(d);
        if (r < lo || r > hi)
            return std::nullopt;
        return QVariant(qlonglong(r));
    };
    switch (typeCode) {
    case FieldType::Byte: return integral(0, 255);
    case FieldType::Integer: return integral(-32768, 32767);
    case FieldType::Long: return integral(-2147483648.0, 2147483647.0);
    case FieldType::Currency: {
        if (std::fabs(d) > 922337203685477.5807)
            return std::nullopt;
        // Keeps four decimals: 1.23456 is scaled to 12345.6, rounded to 12346 and stored as
        // 1.2346.
        return QVariant(std::nearbyint(d * 10000.0) / 10000.0);
    }
    case FieldType::Single:
        // Must come before the cast below, because converting a double outside the range of float
        // is undefined behaviour.
        if (std::fabs(d) > double(std::numeric_limits<float>::max()))
            return std::nullopt;
        return QVariant(double(float(d)));
    case FieldType::Double:
        if (!std::isfinite(d))
            return std::nullopt;
        return QVariant(d);
    default: return std::nullopt;
    }
}

}  // namespace

LocaleSeparators localeSeparators(const QLocale &locale)
{
    LocaleSeparators s;
    // ".0" applied to 0.5 gives the separator followed by "5"
    const QString half = plainNumbers(locale).toString(0.5, 'f', 1);
    // In "0,5" the "5" is at index 2, so the separator is at 1. If the locale writes other digits,
    // no "5" is found, the index turns negative and "." is used.
    const qsizetype point = half.indexOf(u'5') - 1;
    s.decimal = point >= 0 ? half.at(point) : QChar(u'.');
    // "yy." keeps its "." as it stands
    s.date = QDate::currentDate().toString(QStringLiteral("yy.")).back();
    s.time = timeSeparatorOf(locale);
    return s;
}

int checkKeyForType(int typeCode, int keyAscii, const LocaleSeparators &separators)
{
    // Control codes pass for every type, otherwise Backspace (8) would be swallowed in a number
    // field.
    const bool control = keyAscii < 32;
    const bool digit = keyAscii >= 48 && keyAscii <= 57;
    switch (typeCode) {
    case FieldType::Byte: return digit || control ? keyAscii : 0;
    case FieldType::Integer:
    case FieldType::Long: return digit || control || keyAscii == 45 ? keyAscii : 0;
    case FieldType::Currency:
    case FieldType::Single:
    case FieldType::Double: {
        // The filter sees one character without its position, so "1-2" can be typed; only the
        // check of the whole value refuses it.
        const QChar c = keyAscii > 0 ? QChar(char16_t(keyAscii)) : QChar();
        const bool exponent = c.toLower() == u'e';
        return digit || control || keyAscii == 45 || c == separators.decimal || exponent ? keyAscii : 0;
    }
    case FieldType::Date:
        // The limit is 32 inclusive here, unlike the number types, because a blank separates the
        // date from the time.
        return digit || keyAscii <= 32 || keyAscii == separators.date.unicode() || keyAscii == separators.time.unicode()
                   ? keyAscii
                   : 0;
    default: return keyAscii;
    }
}

std::optional<double> readNumber(const QString &text, const QLocale &locale, bool *overflow)
{
    if (overflow)
        *overflow = false;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Escaped because a bare "." in the pattern would match any character.
    const QString point = QRegularExpression::escape(locale.decimalPoint());
    const QString minus = QRegularExpression::escape(locale.negativeSign());
    const QRegularExpression number(
        QStringLiteral("^([+-]|%1)?(\\d+(%2\\d*)?|%2\\d+)([eE][+-]?\\d+)?$").arg(minus, point));
    const QRegularExpressionMatch m = number.match(t);
    if (m.hasMatch()) {
        QString c = t;
        // The rest of the steps rewrite the text into the C locale's form: the locale's minus
        // becomes "-", a "+" is dropped, and under a decimal comma "-,5" ends up as "-0.5".
        if (!m.captured(1).isEmpty())
            c = (m.captured(1) == QLatin1String("+") ? QString() : QStringLiteral("-")) + c.mid(m.captured(1).size());
        c.replace(locale.decimalPoint(), QStringLiteral("."));
        if (c.startsWith(u'.') || c.startsWith(QLatin1String("-.")))
            c.insert(c.indexOf(u'.'), u'0');
        bool ok = false;
        const double d = QLocale::c().toDouble(c, &ok);
        if (ok && std::isfinite(d))
            return d;
        // A text such as "1e400" has the form of a number but no finite double; the flag lets the
        // caller report the range instead of asking for a number.
        if (overflow)
            *overflow = true;
        return std::nullopt;
    }
    // numbers written with the locale's group separators
    bool ok = false;
    // Under a German locale "1.234,5" does not match the pattern above and is read here as 1234.5.
    // A failure here leaves overflow false.
    const double d = locale.toDouble(t, &ok);
    if (ok && std::isfinite(d))
        return d;
    return std::nullopt;
}

std::optional<QDateTime> readDateTime(const QString &text, const QLocale &locale)
{
    // Runs of blanks shrink to one, which is what the combined date and time patterns expect.
    const QString t = text.simplified();
    if (t.isEmpty())
        return std::nullopt;
    const QStringList dates = dateFormats(locale);
    const QStringList times = timeFormats(locale);
    // The first pattern that matches the whole text wins, so the order of dateFormats settles
    // ambiguous input in favour of the locale's short form. "5.3.2020 14:30" fails as a date alone
    // and is then tried with each time pattern.
    for (const QString &df : dates) {
        const QDate d = locale.toDate(t, df);
        if (d.isValid())
            return fixTwoDigitYear(QDateTime(d, QTime(0, 0)), df);
        for (const QString &tf : times) {
            const QString f = df + QLatin1Char(' ') + tf;
            const QDateTime dt = locale.toDateTime(t, f);
            if (dt.isValid())
                return fixTwoDigitYear(dt, df);
        }
    }
    // A time alone is placed on the zero date, by which displayText later recognises it and leaves
    // the date out.
    for (const QString &tf : times) {
        const QTime tm = locale.toTime(t, tf);
        if (tm.isValid())
            return QDateTime(kZeroDate, tm);
    }
    const QDateTime iso = QDateTime::fromString(t, Qt::ISODate);
    if (iso.isValid())
        return iso;
    return std::nullopt;
}

QString rangeMessage(int typeCode, const QLocale &locale)
{
    const auto bounds = boundsOf(typeCode);
    if (!bounds)
        return QString();
    auto localised = [&locale](const char *b) {
        QString s = QString::fromLatin1(b);
        // Under a decimal comma the Single bound reads "3,402823E+38"; whole-number bounds have no
        // "." and stay as they are.
        s.replace(u'.', localeSeparators(locale).decimal);
        return s;
    };
    return QStringLiteral("Die eingegebene Zahl ist ungültig! Die Zahl muss zwischen ") + localised(bounds->upper)
           + QStringLiteral(" und ") + localised(bounds->lower) + QStringLiteral(" liegen.");
}

// Empty or blank text is refused for date and number types, since the readers return nothing for
// it. For a Byte, "abc" gets the request for a number and "300" the range message.
QString checkValueForType(int typeCode, const QString &value, const QLocale &locale)
{
    if (typeCode == FieldType::Date) {
        if (!readDateTime(value, locale))
            return QStringLiteral("Geben Sie bitte ein gültiges Datum ein!");
        return QString();
    }
    if (isNumberType(typeCode)) {
        bool overflow = false;
        const auto d = readNumber(value, locale, &overflow);
        if (!d)
            return overflow ? rangeMessage(typeCode, locale) : QStringLiteral("Geben Sie bitte eine Zahl ein!");
        if (!fitNumber(typeCode, *d))
            return rangeMessage(typeCode, locale);
    }
    return QString();
}

QString checkFieldValue(const FieldDef &field, const QString &value, const QLocale &locale)
{
    // A rule switches off the type check too: "abc" in a number field with a rule yields no
    // message here.
    if (!field.validationRule.isEmpty())
        return QString();
    return checkValueForType(field.type, value, locale);
}

std::optional<QVariant> convertToFieldType(int typeCode, const QString &text, const QLocale &locale)
{
    if (typeCode == FieldType::Date) {
        const auto dt = readDateTime(text, locale);
        if (!dt)
            return std::nullopt;
        return QVariant(*dt);
    }
    if (isNumberType(typeCode)) {
        // Overflow is not requested, so unreadable and too large numbers both give nullopt;
        // checkValueForType tells them apart.
        const auto d = readNumber(text, locale);
        if (!d)
            return std::nullopt;
        return fitNumber(typeCode, *d);
    }
    return QVariant(text);
}

QString displayText(const QVariant &value, int typeCode, const QLocale &locale)
{
    if (value.isNull() || !value.isValid())
        return QString();
    const QString sep = QString(timeSeparatorOf(locale));
    const QString timeFormat = QStringLiteral("HH") + sep + QStringLiteral("mm") + sep + QStringLiteral("ss");
    // The full year survives being read back: 1925 shown as "25" would return as 2025.
    const QString dateFormat = fourDigitYears(locale.dateFormat(QLocale::ShortFormat));
    const int meta = value.metaType().id();
    if (meta == QMetaType::QTime)
        return locale.toString(value.toTime(), timeFormat);
    if (meta == QMetaType::QDate)
        return locale.toString(value.toDate(), dateFormat);
    if (meta == QMetaType::QDateTime || (typeCode == FieldType::Date && value.canConvert<QDateTime>())) {
        const QDateTime dt = value.toDateTime();
        // A text in a date field may claim to be convertible and still fail; it is then shown as
        // stored.
        if (!dt.isValid())
            return value.toString();
        // Tested before midnight, so midnight on the zero date shows as a time, "00:00:00", and
        // not as a date in 1899.
        if (dt.date() == kZeroDate)
            return locale.toString(dt.time(), timeFormat);
        if (dt.time() == QTime(0, 0))
            return locale.toString(dt.date(), dateFormat);
        return locale.toString(dt.date(), dateFormat) + QLatin1Char(' ') + locale.toString(dt.time(), timeFormat);
    }
    switch (typeCode) {
    case FieldType::Byte:
    case FieldType::Integer:
    case FieldType::Long: return QString::number(value.toLongLong());
    case FieldType::Currency:
    case FieldType::Single:
    case FieldType::Double:
        // Limiting the significant digits hides binary remainders: 0.1 stored as a Single is
        // 0.100000001490116 as a double, but shows as 0.1 with 7 digits.
        return plainNumbers(locale).toString(value.toDouble(), 'g', typeCode == FieldType::Single ? 7 : 15);
    default: return value.toString();
    }
}

}  // namespace tv
