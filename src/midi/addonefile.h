#pragma once
// Adding one song file chosen in a file dialog: "Ne&w Record" (menu 201) and toolbar "open".

#include "app/prompts.h"

#include <QString>

namespace tv {

class MainHost;
class SequencerDevice;
class TvError;

inline const QString kDuplicateSongMessage = QStringLiteral("Dieses Musikstück ist bereits in der Datenbank vorhanden");

// dlgAddOneFile: "tuneVAULT32 new record", default extension ".mid", the three song kinds.
FileDialogRequest dlgAddOneFile();

// The dialog, the volume check of the file's disk, "Save new record?", GetScanData in add mode
// on the main window's record set (bScanFlag as the last scan or update left it), the
// duplicate message, then p_RefreshData and p_CheckDataForm. device measures the playing time
// when bScanFlag is set.
void AddOneFile(MainHost &host, SequencerDevice *device);

// AddOneFile from the file chosen on: path is the song file's full path.
void addSongFile(MainHost &host, SequencerDevice *device, const QString &path);

// A failure of AddOneFile itself: the error's number, a blank and its text in a plain box.
void reportAddOneFileError(const TvError &e);

}  // namespace tv
