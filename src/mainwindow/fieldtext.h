#pragma once
// The default text form of a catalogue value, as the clipboard line and the list view show it:
// numbers as plain digits, a date and time in the locale's short date form and its time form
// with seconds (a date alone when the time is midnight, a time of day alone when it lies on
// the day 1899-12-30), an empty field as nothing.

#include <QString>
#include <QVariant>

namespace tv {

QString defaultTextForm(const QVariant &value, int fieldType);

}  // namespace tv
