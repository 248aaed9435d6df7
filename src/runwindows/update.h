#pragma once
// "Update &Midi-Info" (menu 409, in find mode): frmUpdate re-reads the song files of the found
// records and rewrites their facts (GetScanData in update mode). Title, Author, Comments, the
// Style and Class links, LongName and DiskVolume are never changed. Files that are gone keep
// their records and are noted in the activity log, which opens when the window closes.
//
//   tv::openUpdateWindow(mainWindow, &device);

#include "runwindows/runwindows.h"

namespace tv {

class MainHost;
class SequencerDevice;
class frmUpdate;

// Opens frmUpdate over the main window (deleted when it closes); with one open already, that
// one comes forward. The main window checks find mode before it calls this.
frmUpdate *openUpdateWindow(MainHost &host, SequencerDevice *device);

class frmUpdate : public RecordRunWindow {
    Q_OBJECT
public:
    frmUpdate(MainHost &host, SequencerDevice *device);
    ~frmUpdate() override;

    // "Update": bScanFlag from the setting, caption "updating N records", UpdateMidi_Init.
    void cmdUpdate_Click() { runClicked(); }
    // The run over the main record set, from its current (first) record.
    void UpdateMidi_Init();

    QLabel *Label3() const { return label(); }
    QPushButton *cmdUpdate() const { return runButton(); }
    QPushButton *cmdCancelUpdate() const { return cancelButton(); }
    QProgressBar *prgUpdate() const { return progress(); }

protected:
    void beforeRun() override;
    void run() override { UpdateMidi_Init(); }

private:
    SequencerDevice *m_device;
};

}  // namespace tv
