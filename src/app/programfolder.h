#pragma once
// Where the program keeps its files: the default catalogue "tuneVAULT.mdb" and the activity log
// "tuneVAULT.log" live in the user's data folder of the program (~/.local/share/tuneVAULT32 by
// the XDG rules), wherever the executable is: a build tree or an installed copy. User data
// never lives beside an executable, where removing the build or the copy would take it along.

#include <QString>

namespace tv {

// The user's data folder of the program, without a trailing "/"; created when it does not
// exist yet.
QString programFolder();

// The default catalogue path: programFolder() + "/tuneVAULT.mdb".
QString defaultDatabasePath();

// The folder of the executable, where earlier builds kept their catalogue and log.
QString executableFolder();

// A catalogue left beside the executable by an earlier build ("tuneVAULT.mdb" there, a
// regular file), or the empty text.
QString catalogueBesideExecutable();

// Takes over what an earlier build left beside the executable: the log there is copied into
// the program's folder when that holds none yet (the one beside the executable stays).
void takeOverLogBesideExecutable();

// True when path names something that exists but is not a regular file (a folder, a FIFO, a
// device, a socket; symbolic links followed). Such a path is never opened as a file of the
// program: opening a FIFO waits for a writer for ever.
bool isSpecialFile(const QString &path);

// For tests: use folder as the program's folder (empty: back to the real rule), and as the
// executable's folder (empty: the real one).
void setProgramFolderOverride(const QString &folder);
void setExecutableFolderOverride(const QString &folder);

}  // namespace tv
