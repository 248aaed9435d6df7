#pragma once
// The program's version information, shown by the about box and the splash.

#include "platform/appname.h"   // the product name: kAppName

#include <QString>

namespace tv::version {

constexpr int Major = 2;
constexpr int Minor = 50;
constexpr int Revision = 50;
inline const QString CompanyName = QStringLiteral("kelvoWARE");
inline const QString Copyright = QStringLiteral("Copyright \u00A9 kelvoWARE");
inline const QString Trademark = QStringLiteral("tuneVAULT32 is a trademark of kelvoWARE");
// What --version says after the version, as free software says it.
inline const QString LicenceNotice = QStringLiteral(
    "Copyright \u00A9 kelvoWARE\n"
    "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n");
inline const QString FileDescription = QStringLiteral("tuneVAULT32 - the catalogue of your MIDI song files");

// "2.50.50"
inline QString versionText()
{
    return QString::number(Major) + QLatin1Char('.') + QString::number(Minor) + QLatin1Char('.')
           + QString::number(Revision);
}

}  // namespace tv::version
