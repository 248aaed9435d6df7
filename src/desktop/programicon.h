#pragma once
// The program's own icon: a vault door with a note on it, drawn in every size the desktop
// asks for. The same picture is installed as tunevault32.svg for the desktop entry.

#include <QIcon>
#include <QPixmap>

namespace tv {

QIcon programIcon();
// The icon drawn at size x size pixels (device-independent), sharp at the given ratio.
QPixmap programIconPixmap(int size, qreal devicePixelRatio = 1.0);

}  // namespace tv
