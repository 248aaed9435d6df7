/*
 * Runs the update window: each found record's file is read again and its record rewritten in
 * place. A click reads the scan setting and starts the loop, which takes a path, opens a batch if
 * needed, lets GetScanData edit the current record, and then handles pending events before moving
 * on. The shared bUpdateMode and bRunning steer the run.
 */
#include "update.h"

#include "app/errorbox.h"
#include "app/mainhost.h"
#include "app/settings.h"
#include "app/sharedvalues.h"
#include "catalogue/database.h"
#include "catalogue/recordset.h"
#include "midi/observerpause.h"
#include "midi/recordbatch.h"
#include "midi/scandata.h"
#include "platform/tverror.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

namespace tv {

namespace {

// A QPointer turns null when its window is deleted, so the next opening creates a new window
// instead of using a dead one.
QPointer<frmUpdate> g_active;

QString updateLocation()
{
    return ErrorLocation(QStringLiteral("modTuneVault"), QStringLiteral("UpdateMidi_Init"));
}

QString updatingText(int n)
{
    return QStringLiteral("updating ") + QString::number(n) + QStringLiteral(" records");
}

RecordRunWindow::Names updateNames()
{
    RecordRunWindow::Names n;
    n.window = QStringLiteral("frmUpdate");
    n.caption = QStringLiteral("Update tuneVAULT32");
    n.doneCaption = QStringLiteral("updating done");
    n.run = QStringLiteral("cmdUpdate");
    n.runText = QStringLiteral("Update");
    n.cancel = QStringLiteral("cmdCancelUpdate");
    n.progress = QStringLiteral("prgUpdate");
    n.label = QStringLiteral("Label3");
    return n;
}

}  // namespace

frmUpdate *OpenUpdateWindow(MainHost &host, SequencerDevice *device)
{
    return openRunWindow(g_active, host, device);
}

frmUpdate::frmUpdate(MainHost &host, SequencerDevice *device) : RecordRunWindow(host, updateNames()), m_device(device)
{
    connect(runButton(), &QPushButton::clicked, this, &frmUpdate::cmdUpdate_Click);
}

frmUpdate::~frmUpdate() = default;

void frmUpdate::cmdUpdate_Click()
{
    const RecordsetPtr rs = runnableSet();
    if (!rs)
        return;
    shared().bScanFlag = SettingIsOn(GetSetting(key::ScanFlag));
    setWindowTitle(updatingText(rs->RecordCount()));
    UpdateMidi_Init();
}

void frmUpdate::UpdateMidi_Init()
{
    SharedValues &sv = shared();
    const RecordsetPtr rs = runnableSet();
    if (!rs)
        return;
    // Kept until the batch and the observer pause are gone and endRun has restored the window;
    // only then is it shown.
    std::optional<TvError> failure;
    const int count = rs->RecordCount();
    // Makes GetScanData edit the current record instead of adding one. It is cleared after the
    // loop, also after a caught TvError, so that later scans add records again.
    sv.bUpdateMode = true;
    sv.bRunning = true;
    beginRun(count);
    int i = 0;
    try {
        // The main window is minimised: its controls are not fed for every record.
        ObserverPause pause(host().catalogueSource(), rs);
        RecordBatch batch(&rs->database());
        CommittingPrompts committing(batch, updateLocation());
        ScanContext context;
        context.recordset = rs.get();
        context.device = m_device;
        context.prompts = &committing;
        PathsAhead paths(*rs);
        const int start = qMax(0, rs->AbsolutePosition());
        while (i != count) {
            // The path is fetched by position but the write goes to the current record, so
            // MoveNext must keep both in step: in the fourth pass i is 3 and MoveNext has run
            // three times.
            const QString path = paths.at(start + i);
            batch.beforeRecord();
            GetScanData(path, context);
            try {
                batch.commitIfDue();
            } catch (const TvError &e) {
                ShowPlainError(e, updateLocation());
            }
            ++i;
            if (screenDue() || i == count) {
                label()->setText(updatingText(count - i));
                progress()->setValue(i);
            }
            // A click on Cancel is handled here and clears bRunning, so the run stops between two
            // records.
            QCoreApplication::processEvents();
            emit recordDone(i);
            if (!sv.bRunning)
                break;
            rs->MoveNext();
        }
        // Reached after a cancel too, so the records finished before it are committed.
        batch.commit();
    } catch (const TvError &e) {
        failure = e;
    }
    label()->setText(updatingText(count - i));
    sv.bUpdateMode = false;
    endRun(rs);
    if (failure)
        ShowPlainError(*failure, updateLocation());
    setRunning(false);
}

}  // namespace tv
