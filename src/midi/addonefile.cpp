/*
 * Adds one song file to the catalogue. AddOneFile() gets the path from the dialog, and
 * addSongFile() takes it through volume check, question, scan and refresh. The steps talk through
 * shared(): sSearchPath is set before CheckDiskVolume(), and bVolumeOK is read after it. Both
 * functions catch TvError themselves and show it with reportAddOneFileError().
 */
#include "addonefile.h"

#include "app/mainhost.h"
#include "app/settings.h"
#include "app/sharedvalues.h"
#include "catalogue/recordset.h"
#include "catalogue/volumenames.h"
#include "midi/scandata.h"
#include "midi/volumecheck.h"
#include "platform/tverror.h"

namespace tv {

FileDialogRequest dlgAddOneFile()
{
    FileDialogRequest r;
    r.title = QStringLiteral("tuneVAULT32 new record");
    r.defaultExt = QStringLiteral("mid");
    r.filter = QStringLiteral("Midi Files (*.mid)|*.mid|Riff Midi (*.rmi)|*.rmi|Voyetra Orchestrator (*.orc)|*.orc");
    r.mustExist = true;
    return r;
}

void reportAddOneFileError(const TvError &e)
{
    prompts().message(QString::number(e.number()) + QLatin1Char(' ') + e.description(), Buttons::OK, Icon::None,
                      kAppName);
}

void AddOneFile(MainHost &host, SequencerDevice *device)
{
    std::optional<QString> chosen;
    try {
        chosen = prompts().openFile(dlgAddOneFile());
    } catch (const TvError &e) {
        reportAddOneFileError(e);
        return;
    }
    // No choice or an empty path ends the command without a message.
    if (chosen && !chosen->isEmpty())
        addSongFile(host, device, *chosen);
}

void addSongFile(MainHost &host, SequencerDevice *device, const QString &path)
{
    SharedValues &sv = shared();
    try {
        // The disk of a file is the mount that holds the file itself; the lookup is given the
        // file's own path.
        sv.sSearchPath = path;
        const RecordsetPtr shown = host.currentRecordset();
        // Without an open record set there is no database to ask, so an empty CataloguedName is
        // passed.
        CheckDiskVolume(shown && shown->isOpen() ? cataloguedIn(shown->database()) : CataloguedName());
        if (!sv.bVolumeOK)
            return;
        if (prompts().message(QStringLiteral("Save new record?"), Buttons::YesNo, Icon::Question,
                              QStringLiteral("tuneVAULT32 Add new record"))
            != Answer::Yes)
            return;
        // bScanFlag stays as the last scan or update run set it.
        sv.bUpdateMode = false;
        ScanContext context;
        // rs is held until the scan is over, as the context carries only the bare pointer.
        RecordsetPtr rs = host.currentRecordset();
        context.recordset = rs.get();
        context.device = device;
        // A true result means the song is already there; the window is then not refreshed.
        if (GetScanData(path, context)) {
            prompts().message(kDuplicateSongMessage, Buttons::OK, Icon::None, kAppName);
            return;
        }
        host.p_RefreshData();
        host.p_CheckDataForm();
    } catch (const TvError &e) {
        reportAddOneFileError(e);
    }
}

}  // namespace tv
