#pragma once
// The images of the main toolbar: the desktop's icon theme where it has a fitting icon, else
// the program's own pictures, drawn as vector shapes so they stay sharp at any scaling.

#include <QIcon>
#include <QString>

namespace tv {

// The theme icon names tried for a toolbar key ("open", "scan", "find", "sort", "sequenzer",
// "mixer", "config", "viewlyrics", "TogglePlayMode", "exit"); empty for an unknown key.
QString themeIconName(const QString &key);

// The program's own picture for a key (a blank icon for an unknown key).
QIcon bundledToolbarIcon(const QString &key);

// The theme icon when the theme has one, else the bundled picture.
QIcon toolbarIcon(const QString &key);

}  // namespace tv
