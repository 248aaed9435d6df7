#pragma once
// The program's version information, shown by the about box and the splash.

#include "platform/appname.h"  // the product name: kAppName

#include <QString>

namespace tv::version {

constexpr int kMajor = 2;
constexpr int kMinor = 50;
constexpr int kRevision = 50;
inline const QString kCompanyName = QStringLiteral("kelvoWARE");
inline const QString Copyright = QStringLiteral("Copyright \u00A9 kelvoWARE");
inline const QString kTrademark = QStringLiteral("tuneVAULT32 is a trademark of kelvoWARE");
// What --version says after the version, as free software says it.
inline const QString kLicenceNotice = QStringLiteral(
    "Copyright \u00A9 kelvoWARE\n"
    "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n");
inline const QString kFileDescription = QStringLiteral("tuneVAULT32 - the catalogue of your MIDI song files");

// "2.50.50"
inline QString versionText()
{
    return QString::number(kMajor) + QLatin1Char('.') + QString::number(kMinor) + QLatin1Char('.')
           + QString::number(kRevision);
}

}  // namespace tv::version
