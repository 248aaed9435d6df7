/*
 * Re-reads the song file behind each record of the run, using the run helpers of RecordRunWindow.
 * UpdateMidi_Init takes the record set from beginRun, then lets runRecords hand each path to
 * scanFile through one RecordBatch, with a ReadAhead supplying file contents. The shared
 * bUpdateMode flag is true only between beginRun and endRun. A catalogue failure is held in the
 * result and shown once the run has been wound up.
 */
#include "update.h"

#include "app/errorbox.h"
#include "app/mainhost.h"
#include "app/settings.h"
#include "app/sharedvalues.h"
#include "catalogue/database.h"
#include "catalogue/recordset.h"
#include "midi/readahead.h"
#include "midi/recordbatch.h"
#include "midi/scandata.h"
#include "platform/tverror.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

namespace tv {

namespace {

// A QPointer turns null by itself when the window is deleted, so no dangling pointer is left for
// the next open.
QPointer<frmUpdate> g_active;

QString updateLocation() { return errorLocation(QStringLiteral("modTuneVault"), QStringLiteral("UpdateMidi_Init")); }

QString updatingText(int n) { return QStringLiteral("updating ") + QString::number(n) + QStringLiteral(" records"); }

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
    n.countCaption = QStringLiteral("updating ");
    return n;
}

}  // namespace

frmUpdate *openUpdateWindow(MainHost &host, SequencerDevice *device) { return openRunWindow(g_active, host, device); }

frmUpdate::frmUpdate(MainHost &host, SequencerDevice *device) : RecordRunWindow(host, updateNames()), m_device(device)
{}

frmUpdate::~frmUpdate() = default;

void frmUpdate::beforeRun() { shared().bScanFlag = settingIsOn(getSetting(key::ScanFlag)); }

void frmUpdate::UpdateMidi_Init()
{
    SharedValues &sv = shared();
    int count = 0;
    const RecordsetPtr rs = beginRun(&count);
    // Leaving here skips endRun too, and bUpdateMode has not been touched yet.
    if (!rs)
        return;
    sv.bUpdateMode = true;
    RunResult result;
    {
        // The batch works on *rs, so this block ends it, and the read-ahead, before endRun gets
        // the record set.
        RecordBatch batch(*rs);
        // A failure of the catalogue itself ends the run at once, with the number of records
        // it cost in its message.
        auto failure = [](const CatalogueStop &stop) {
            return TvError(stop.error.number(), catalogueFailureText(stop.error, stop.notStored, QString()));
        };
        CommittingPrompts committing(batch, &runPrompts());
        ScanContext context;
        context.recordset = rs.get();
        context.device = m_device;
        context.prompts = &committing;
        context.throwCatalogueFailures = true;
        ReadAhead ahead(ReadAhead::Update);
        result = runRecords(
            rs, count,
            [&](const QString &path) {
                // Throwing is what carries a stop out of this callback, which has no return value
                // for it.
                if (const std::optional<CatalogueStop> stop = scanInBatch(
                        batch, [&] { return scanFile(path, context, ahead.take(path)); }))
                    throw failure(*stop);
            },
            [&](int i) { label()->setText(updatingText(count - i)); }, &ahead);
        // Commits what is still open even after a failed run; the run's own failure came first and
        // is the one kept.
        if (const std::optional<CatalogueStop> stop = commitBatch(batch); stop && !result.failure)
            result.failure = failure(*stop);
    }
    // Shows what remains: with 120 records and 45 done, "updating 75 records".
    label()->setText(updatingText(count - result.done));
    sv.bUpdateMode = false;
    endRun(rs);
    if (result.failure)
        showPlainError(*result.failure, updateLocation());
    setRunning(false);
}

}  // namespace tv
