/*
 * Checks the file of each found record and logs those that are missing or could not be looked up.
 * The loop, the progress bar and cancelling come from RecordRunWindow; this code supplies the
 * captions and the step for one path. A run goes through beginRun, runRecords, endRun and
 * setRunning(false), in that order.
 */
#include "compare.h"

#include "app/activitylog.h"
#include "app/errorbox.h"
#include "app/mainhost.h"
#include "app/settings.h"
#include "app/sharedvalues.h"
#include "catalogue/recordset.h"
#include "midi/readahead.h"
#include "platform/filesystem.h"
#include "platform/tverror.h"

#include <QPointer>
#include <QPushButton>

namespace tv {

namespace {

// Becomes null by itself when the closed window is deleted, so the next opening makes a new one.
QPointer<frmCompare> g_active;

RecordRunWindow::Names compareNames()
{
    // The label name is left empty, so the window is built without a label above its buttons.
    RecordRunWindow::Names n;
    n.window = QStringLiteral("frmCompare");
    n.caption = QStringLiteral("Compare tuneVAULT32 ");
    n.doneCaption = QStringLiteral("comparing done");
    n.run = QStringLiteral("cmdCompare");
    n.runText = QStringLiteral("C&ompare");
    n.cancel = QStringLiteral("cmdCancelCompare");
    n.progress = QStringLiteral("prgCompare");
    n.countCaption = QStringLiteral("comparing ");
    return n;
}

}  // namespace

frmCompare *openCompareWindow(MainHost &host) { return openRunWindow(g_active, host); }

frmCompare::frmCompare(MainHost &host) : RecordRunWindow(host, compareNames()) {}

frmCompare::~frmCompare() = default;

void frmCompare::UpdCompare_Init()
{
    int count = 0;
    const RecordsetPtr rs = beginRun(&count);
    if (!rs)
        return;
    // Declared outside the loop because runRecords adds coming paths to it while the step takes
    // the results out.
    ReadAhead ahead(ReadAhead::Exists);
    const RunResult result = runRecords(
        rs, count,
        [&](const QString &path) {
            const FileLookup lookup = ahead.lookUp(path);
            // A path that cannot be looked up may well name a file: it is logged with the
            // reason, not as missing.
            if (!lookup.failure.isEmpty())
                logFileNotFound(kCompareNotChecked + QStringLiteral("(") + lookup.failure + QStringLiteral("): "),
                                path);
            else if (!lookup.found)
                logFileNotFound(kCompareNotFound, path);
        },
        {}, &ahead);
    // Runs after success, cancel and error alike, so the window is back in its idle state before a
    // message appears. A cancelled run has no failure and shows none.
    endRun(rs);
    if (result.failure) {
        if (isDriveError(result.failure->number()))
            showDriveNotReady();
        else
            prompts().message(result.failure->description() + QStringLiteral("( modTuneVault.UpdCompare_Init)"),
                              Buttons::OK, Icon::None, kAppName);
    }
    // Comes last because a close asked for during the run, or while the message stood, is carried
    // out inside this call.
    setRunning(false);
}

}  // namespace tv
