#pragma once
// The program's name: the application of the settings store, the title of the plain messages
// and of the main window.

#include <QString>

namespace tv {

inline const QString kAppName = QStringLiteral("tuneVAULT32");

}  // namespace tv
