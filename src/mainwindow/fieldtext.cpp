/*
 * Formats a value by the type the variant actually holds; the declared field type matters only for
 * what is left over, so ISO text in a date field joins the same path as a real date-time.
 */
#include "fieldtext.h"

#include "app/activitylog.h"
#include "catalogue/fieldtypes.h"

#include <QDateTime>

namespace tv {

namespace {

const QDate kTimeOfDayDate(1899, 12, 30);

QString dateTimeText(const QDateTime &dt)
{
    if (!dt.isValid())
        return {};
    // Tested before midnight, so 1899-12-30 00:00 comes out as a time, not as a date.
    if (dt.date() == kTimeOfDayDate)
        return LogTimeText(dt.time());
    if (dt.time() == QTime(0, 0))
        return LogDateText(dt.date());
    return LogDateText(dt.date()) + QLatin1Char(' ') + LogTimeText(dt.time());
}

}  // namespace

QString defaultTextForm(const QVariant &value, int fieldType)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        return dateTimeText(value.toDateTime());
    case QMetaType::QDate:
        return LogDateText(value.toDate());
    case QMetaType::QTime:
        return LogTimeText(value.toTime());
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 gives 0.3, not
        // 0.30000000000000004.
        return QString::number(value.toDouble(), 'g', 15);
    default:
        break;
    }
    if (fieldType == FieldType::Date) {
        // stored as ISO text
        const QString text = value.toString();
        QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
        if (!dt.isValid()) {
            const QDate d = QDate::fromString(text, Qt::ISODate);
            if (d.isValid())
                dt = QDateTime(d, QTime(0, 0));
        }
        // Text that parses neither way is shown unchanged, so an odd entry stays visible.
        return dt.isValid() ? dateTimeText(dt) : text;
    }
    return value.toString();
}

}  // namespace tv
