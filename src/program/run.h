#pragma once
// The window program once its command line is read and its application made: the splash and
// the main window on the catalogue, the song files of the command line opened in it, and one
// window per user and catalogue (openwith.h): a start while a program has the catalogue open
// hands its files over to that one and ends.

#include <QStringList>

#include <functional>

namespace tv {

class frmtabData;
class SongOpener;

struct ProgramHooks {
    // The window is loaded and about to open the files of the command line (for tests).
    std::function<void(frmtabData &, SongOpener &)> loaded;
};

// files: the song files named, as absolute paths. Returns the program's exit code: 0 also
// when the files went to the program already running, 1 when that program did not take them.
int runWindowProgram(const QStringList &files, const ProgramHooks &hooks = {});

}  // namespace tv
