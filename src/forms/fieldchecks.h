#pragma once
// The field input checks of the data forms, by engine type code: the key filter, the value
// check and the readings of numbers and dates behind them. The locale is QLocale() at the
// moment of each call.

#include "catalogue/recordset.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVariant>
#include <optional>

namespace tv {

// The three locale characters of the checks.
struct LocaleSeparators {
    QChar decimal;  // the first character of 0.5 formatted as ".0"
    QChar date;     // the last character of today formatted as "yy." (a literal ".")
    QChar time;     // the locale's time separator
};
LocaleSeparators localeSeparators(const QLocale &locale = QLocale());

// The key filter's decision: the key code when the character is allowed for the type, else 0.
// Codes below 32 are control keys. No beep here (the form beeps).
int checkKeyForType(int typeCode, int keyAscii, const LocaleSeparators &separators);

// The value check of a whole content: the message, or empty when it is acceptable (and for
// types the checks do not cover).
QString checkValueForType(int typeCode, const QString &value, const QLocale &locale = QLocale());

// The value check of a field: nothing when the field has a validation rule of its own (the
// engine applies it on saving), else checkValueForType by the field's type.
QString checkFieldValue(const FieldDef &field, const QString &value, const QLocale &locale = QLocale());

// "Die eingegebene Zahl ist ungültig! Die Zahl muss zwischen <upper> und <lower> liegen." with
// the type's bounds in the locale's number form; empty for a type without bounds.
QString rangeMessage(int typeCode, const QLocale &locale = QLocale());

// A number in the locale's reading (sign, decimal separator, exponent, blanks at either end).
// overflow: set when the text is a number too large for a double.
std::optional<double> readNumber(const QString &text, const QLocale &locale = QLocale(), bool *overflow = nullptr);
// A date, a time or both in the locale's forms (also the day.month.year form and ISO).
std::optional<QDateTime> readDateTime(const QString &text, const QLocale &locale = QLocale());
// The value converted to the field's type, as the text box stores it; nullopt when the text
// cannot be converted (or does not fit the type).
std::optional<QVariant> convertToFieldType(int typeCode, const QString &text, const QLocale &locale = QLocale());
// The text a text box shows for a value of the field's type.
QString displayText(const QVariant &value, int typeCode, const QLocale &locale = QLocale());

}  // namespace tv
