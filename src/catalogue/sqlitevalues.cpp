// Values between the program's kinds (QVariant of the field's type) and SQLite's storage
// classes: what a save binds, what a read gives back, and the checks of a value against its
// field before it is stored.

#include "sqlitecatalogue.h"

#include "criteria.h"
#include "sqlitehandles.h"
#include "storeddate.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace tv {

// Gives a date as yyyy-MM-ddTHH:mm:ss, the form storageValue() puts in date fields and dateValue()
// reads back by position. Fractions of a second are not written.
QString dateText(const QDateTime &dt)
{
    // Written out by hand: the calendar's general formatter costs more than the rest of a save.
    const QDate d = dt.date();
    const QTime t = dt.time();
    const int year = d.year();
    // The fixed layout has four places for the year and cannot show a sign, so years outside 1 to
    // 9999 take the formatter, as does an invalid date or time.
    if (!d.isValid() || !t.isValid() || year < 1 || year > 9999)
        return dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // Exactly the 19 characters of the form, with no terminating zero: the length has to be passed
    // along when the string is built.
    char out[19];
    // Fills its places from the last digit back, so short numbers get leading zeros: put(5, 3, 2)
    // writes '3' at 6, then '0' at 5. Digits beyond the given count would be dropped.
    auto put = [&out](int at, int value, int digits) {
        for (int i = at + digits - 1; i >= at; --i, value /= 10)
            out[i] = char('0' + value % 10);
    };
    put(0, year, 4);
    out[4] = '-';
    put(5, d.month(), 2);
    out[7] = '-';
    put(8, d.day(), 2);
    out[10] = 'T';
    put(11, t.hour(), 2);
    out[13] = ':';
    put(14, t.minute(), 2);
    out[16] = ':';
    put(17, t.second(), 2);
    return QString::fromLatin1(out, sizeof out);
}

// Turns stored text into a QDateTime by trying the fixed form first, then the ISO parser. Text
// that neither can read comes back as a string, so the caller must be ready for either kind.
QVariant dateValue(const char *t, int len)
{
    // The stored forms, read without the general parser (a fraction of a second goes to it).
    char c[kDateTextLength];
    // The length is tested before canonicalDate() sees the text. On success the digits are read
    // from c, at the same positions dateText() writes them to.
    if (t && len <= kDateTextLength && canonicalDate(std::string_view(t, size_t(len)), c)) {
        auto num = [&c](int at, int digits) {
            int v = 0;
            for (int i = at; i < at + digits; ++i)
                v = v * 10 + (c[i] - '0');
            return v;
        };
        const QDate d(num(0, 4), num(5, 2), num(8, 2));
        const QTime tm(num(11, 2), num(14, 2), num(17, 2));
        // Digits in the right places can still name no real day, such as 30 February; those go on
        // to the parser below instead of giving an invalid date.
        if (d.isValid() && tm.isValid())
            return QVariant(QDateTime(d, tm));
    }
    const QString text = QString::fromUtf8(t, len);
    QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(text, Qt::ISODate);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    if (dt.isValid())
        return QVariant(dt);
    return QVariant(text);
}

// Both the field's type and the storage class of this very row decide the result, since SQLite
// lets a column hold values of differing classes. A value whose class does not suit a numeric
// field is returned as its text.
QVariant readValue(sqlite3_stmt *s, int column, int type)
{
    // Asked before any value is fetched: fetching may convert the column in place, after which
    // SQLite no longer defines the type it reports.
    const int st = sqlite3_column_type(s, column);
    if (st == SQLITE_NULL)
        return QVariant();
    switch (type) {
    // Anything but zero is true, so 1 and -1 both read as true.
    case FieldType::Boolean: return QVariant(sqlite3_column_int64(s, column) != 0);
    case FieldType::Byte:
    case FieldType::Integer:
    case FieldType::Long:
        if (st == SQLITE_INTEGER)
            return QVariant(int(sqlite3_column_int64(s, column)));
        // A fractional value in a whole number field is rounded, halves away from zero: 2.5 gives
        // 3 and -2.5 gives -3.
        if (st == SQLITE_FLOAT)
            return QVariant(int(std::llround(sqlite3_column_double(s, column))));
        break;
    case FieldType::Currency:
    case FieldType::Single:
    case FieldType::Double:
        if (st == SQLITE_INTEGER || st == SQLITE_FLOAT)
            return QVariant(sqlite3_column_double(s, column));
        break;
    case FieldType::Date: {
        const QByteArrayView text = columnUtf8(s, column);
        return dateValue(text.data(), int(text.size()));
    }
    default: break;
    }
    return QVariant(columnText(s, column));
}

// Parameters count from 1. With keep, the text is bound without SQLite copying it, so that buffer
// must stay alive and unchanged for as long as the statement may use the binding; each text
// parameter bound at the same time needs its own.
void bindValue(sqlite3_stmt *s, int index, const QVariant &v, QByteArray *keep)
{
    if (!v.isValid() || v.isNull()) {
        sqlite3_bind_null(s, index);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar: sqlite3_bind_int64(s, index, v.toLongLong()); return;
    case QMetaType::Double:
    case QMetaType::Float: sqlite3_bind_double(s, index, v.toDouble()); return;
    default:
        if (keep) {
            *keep = v.typeId() == QMetaType::QString ? static_cast<const QString *>(v.constData())->toUtf8()
                                                     : v.toString().toUtf8();
            sqlite3_bind_text(s, index, keep->constData(), int(keep->size()), SQLITE_STATIC);
        } else {
            const QByteArray u = v.toString().toUtf8();
            // The local bytes end with this block, so SQLite is told to make its own copy.
            sqlite3_bind_text(s, index, u.constData(), int(u.size()), SQLITE_TRANSIENT);
        }
        return;
    }
}

namespace {

[[noreturn]] void conversionError(const FieldDef &f, const QVariant &v)
{
    throw TvError(
        catalogue_err::kConversionError,
        QStringLiteral("Data type conversion error: '%1' does not fit the field '%2'.").arg(v.toString(), f.name));
}

// Reports failure by its result and leaves the error to the caller, which knows the field. Dates
// and times are refused outright.
bool toNumber(const QVariant &v, double *out)
{
    switch (v.typeId()) {
    // True counts as -1 in number fields; the Boolean case of storageValue() tests only for
    // nonzero and so still stores 1.
    case QMetaType::Bool: *out = v.toBool() ? -1 : 0; return true;
    case QMetaType::QString: {
        const QString s = v.toString().trimmed();
        bool ok = false;
        *out = QLocale().toDouble(s, &ok);
        // The user's locale goes first, so text valid in both notations takes its local meaning.
        // Under a decimal comma "2,5" is 2.5 at once, while text the locale rejects gets a second
        // try with a decimal point.
        if (!ok)
            *out = QLocale::c().toDouble(s, &ok);
        return ok;
    }
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QTime: return false;
    default: {
        bool ok = false;
        *out = v.toDouble(&ok);
        return ok;
    }
    }
}

}  // namespace

// Checks and converts a value for its field before it is bound: an invalid QVariant stands for
// null, whole numbers and Booleans become qlonglong, dates become text. A value that does not fit
// throws, so nothing is returned for it.
QVariant storageValue(const QVariant &v, const FieldDef &f)
{
    // The text held, looked at where it is (a record's save converts a dozen values).
    const QString *text = v.typeId() == QMetaType::QString ? static_cast<const QString *>(v.constData()) : nullptr;
    // An empty text is no value, in every kind of field (as a cleared bound box writes it).
    if (!v.isValid() || v.isNull() || (text && text->isEmpty()))
        return QVariant();
    // True for text of blanks alone, since text of no length has already returned. Number, date
    // and Boolean fields store it as null; text fields keep the blanks.
    const bool emptyText = text && std::all_of(text->begin(), text->end(), [](QChar c) { return c.isSpace(); });
    switch (f.type) {
    case FieldType::Boolean: {
        if (emptyText)
            return QVariant();
        if (v.typeId() == QMetaType::QString) {
            const QString s = v.toString().trimmed().toLower();
            if (s == QLatin1String("true") || s == QLatin1String("yes") || s == QLatin1String("on"))
                return QVariant(qlonglong(1));
            if (s == QLatin1String("false") || s == QLatin1String("no") || s == QLatin1String("off"))
                return QVariant(qlonglong(0));
        }
        // Numbers, and text that is none of the words above, are judged by their numeric value:
        // "-1" stores 1 and "0" stores 0.
        double d = 0;
        if (!toNumber(v, &d))
            conversionError(f, v);
        return QVariant(qlonglong(d != 0 ? 1 : 0));
    }
    case FieldType::Byte:
    case FieldType::Integer:
    case FieldType::Long: {
        if (emptyText)
            return QVariant();
        // The bounds are doubles so that the range is checked before narrowing to an integer, when
        // an oversized value can still be compared.
        const double lo = f.type == FieldType::Byte ? 0 : (f.type == FieldType::Integer ? -32768 : -2147483648.0);
        const double hi = f.type == FieldType::Byte ? 255 : (f.type == FieldType::Integer ? 32767 : 2147483647.0);
        // A whole number as it is: what the conversion below would give it.
        if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::Short || v.typeId() == QMetaType::UShort
            || v.typeId() == QMetaType::UChar) {
            const int n = v.toInt();
            // An int out of range is not refused here but falls through, so that the overflow
            // error is raised in one place.
            if (n >= lo && n <= hi)
                return QVariant(qlonglong(n));
        }
        double d = 0;
        if (!toNumber(v, &d) || !std::isfinite(d))
            conversionError(f, v);
        // Rounding comes before the range check. In the default rounding mode halves go to the
        // even neighbour: 2.5 stores 2, 3.5 stores 4, and 32767.5 becomes 32768, which overflows
        // an Integer field.
        const double r = std::nearbyint(d);
        if (r < lo || r > hi)
            throw TvError(catalogue_err::kOverflow,
                          QStringLiteral("Overflow: %1 does not fit the field '%2'.").arg(v.toString(), f.name));
        return QVariant(qlonglong(r));
    }
    case FieldType::Currency:
    case FieldType::Single:
    case FieldType::Double: {
        if (emptyText)
            return QVariant();
        double d = 0;
        if (!toNumber(v, &d) || !std::isfinite(d))
            conversionError(f, v);
        return QVariant(d);
    }
    case FieldType::Date: {
        if (emptyText)
            return QVariant();
        QDateTime dt;
        switch (v.typeId()) {
        case QMetaType::QDateTime: dt = v.toDateTime(); break;
        case QMetaType::QDate: dt = QDateTime(v.toDate(), QTime(0, 0)); break;
        // A time alone is given the day 30 December 1899, because the stored form always carries a
        // date.
        case QMetaType::QTime: dt = QDateTime(QDate(1899, 12, 30), v.toTime()); break;
        case QMetaType::QString: dt = readDateText(v.toString()); break;
        default: break;
        }
        // Kinds not listed above, such as plain numbers, leave dt invalid and end here along with
        // unreadable text.
        if (!dt.isValid())
            conversionError(f, v);
        return QVariant(dateText(dt));
    }
    default: {
        QString s;
        if (text)
            s = *text;
        else if (v.typeId() == QMetaType::Bool)
            s = v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        else if (v.typeId() == QMetaType::QDateTime)
            s = QLocale().toString(v.toDateTime(), QLocale::ShortFormat);
        else
            s = v.toString();
        // Characters, not UTF-16 units: a character outside the basic plane counts once.
        qsizetype length = s.size();
        // Counting is needed only when the UTF-16 length is over the limit, as the character count
        // is never larger. With size 3, two letters and an emoji make 4 units but 3 characters,
        // and pass. A size of 0 means no limit.
        if (f.size > 0 && length > f.size)
            for (const QChar c : std::as_const(s))
                if (c.isLowSurrogate())
                    --length;
        if (f.size > 0 && length > f.size)
            throw TvError(err::kFieldTooLong,
                          QStringLiteral("The field '%1' is too small to accept the amount of data you "
                                         "attempted to add (%2 characters, at most %3).")
                              .arg(f.name)
                              .arg(length)
                              .arg(f.size));
        return text ? v : QVariant(s);
    }
    }
}

}  // namespace tv
