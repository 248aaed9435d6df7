#pragma once
// modFileHandling: the "&File" menu of the main window (entries 101 to 104). Each works on the
// song file of the main window's current record and keeps that record in step through the
// main window's record set; every change of the record is stored at once.
//
//   101  tv::p_FileCopy(host)     "&Copy file (no database action)"
//   102  tv::p_FileMove(host)     "&Move file and database entry"      LongName, DiskVolume
//   103  tv::p_FileRename(host)   "&Rename file and database entry"    LongName (DiskVolume too
//                                                                      when the new name lies
//                                                                      on another disk)
//   104  tv::p_FileDelete(host)   "&Delete file and database entry"    the record is deleted
//
// A source file that does not exist ends each of them silently. No operation ever replaces an
// existing file: a target that is there is refused with "File already exists" and the location
// of the procedure, and file and record stay as they were. A move to another disk is a copy
// that is checked before the source is removed; when any step fails, the source and the record
// stay unchanged. A song that is a symbolic link moves as a link that still reaches the song
// (a copy is a file of its own with the song in it). A new name that begins with "." is
// refused (52, "Bad file name ..."): the program never finds a hidden file. A delete never
// leaves a record naming a file that is gone: the record's deletion is made ready first, in a
// write transaction, and committed once the file is out of its folder; a catalogue that
// cannot be written refuses before the file is touched. Failures show the
// error's text directly followed by "( modFileHandling.(Allgemein)_<procedure>)" in the plain
// box.

#include <QString>

namespace tv {

class MainHost;
class Recordset;

void p_FileCopy(MainHost &host);
void p_FileMove(MainHost &host);
void p_FileRename(MainHost &host);
void p_FileDelete(MainHost &host);

// The folder browser (prompts seam, no prompt text): the chosen folder with a trailing "/"
// (the root "/" unchanged), or an empty text when the user cancelled.
QString p_Browse();

// True when the disk that would hold path has a name (its label, or its UUID, or the name the
// catalogue remembers giving it). Otherwise shows kNoVolumeToMoveMessage (exclamation icon,
// title "tuneVAULT32") and returns false. Throws TvError when the disk cannot be examined; the
// calling operation reports it.
bool bfCheckVolume(const QString &path, Recordset *catalogue = nullptr);

inline const QString kNoVolumeToMoveMessage = QStringLiteral(
    "There's no volume on disk, you must label it before you can move files and records");

}  // namespace tv
