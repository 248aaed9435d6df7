#pragma once
// The images of the main toolbar: the desktop's icon theme where it has a fitting icon, else
// the program's own pictures, drawn as vector shapes so they stay sharp at any scaling.

#include <QIcon>
#include <QString>

namespace tv {

// The theme icon name tried for a toolbar key ("open", "scan", "find", "sort", "sequenzer",
// "mixer", "config", "exit"); empty for a key the themes have no fitting icon for
// ("viewlyrics", "TogglePlayMode") and for an unknown key.
QString themeIconName(const QString &key);

// The program's own picture for a key (a blank icon for an unknown key), its lines in the
// application palette's button text colour at the time it is drawn.
QIcon bundledToolbarIcon(const QString &key);

// The theme icon when the theme has one, else the bundled picture.
QIcon toolbarIcon(const QString &key);

}  // namespace tv
