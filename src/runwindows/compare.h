#pragma once
// "Compare Files / tuneVAULT32" (menu 410, in find mode): frmCompare checks for each found
// record whether its song file is still there and notes every missing one in the activity
// log ("COMPARE - FILE NOT FOUND: "), which opens when the window closes. No record changes.
//
//   tv::openCompareWindow(mainWindow);

#include "runwindows/runwindows.h"

namespace tv {

class MainHost;
class frmCompare;

// Opens frmCompare over the main window (deleted when it closes); with one open already, that
// one comes forward. The main window checks find mode before it calls this.
frmCompare *openCompareWindow(MainHost &host);

class frmCompare : public RecordRunWindow {
    Q_OBJECT
public:
    explicit frmCompare(MainHost &host);
    ~frmCompare() override;

    // "C&ompare": caption "comparing N records", UpdCompare_Init.
    void cmdCompare_Click() { runClicked(); }
    // The run over the main record set, from its current (first) record.
    void UpdCompare_Init();

    QPushButton *cmdCompare() const { return runButton(); }
    QPushButton *cmdCancelCompare() const { return cancelButton(); }
    QProgressBar *prgCompare() const { return progress(); }

protected:
    void run() override { UpdCompare_Init(); }
};

}  // namespace tv
