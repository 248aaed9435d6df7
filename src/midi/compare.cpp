/*
 * Goes through the record set and logs the path of each record whose file is not found. The loop
 * runs on the calling thread and lets events through after each record, so the window keeps
 * responding and bRunning can be cleared to stop it. A TvError is kept until endRun() has been
 * called and is shown only then.
 */
#include "compare.h"

#include "app/activitylog.h"
#include "app/errorbox.h"
#include "app/mainhost.h"
#include "app/settings.h"
#include "app/sharedvalues.h"
#include "catalogue/recordset.h"
#include "midi/observerpause.h"
#include "platform/filesystem.h"
#include "platform/tverror.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

namespace tv {

namespace {

// Turns null by itself when the window is deleted, so it never dangles.
QPointer<frmCompare> g_active;

RecordRunWindow::Names compareNames()
{
    RecordRunWindow::Names n;
    n.window = QStringLiteral("frmCompare");
    n.caption = QStringLiteral("Compare tuneVAULT32 ");
    n.doneCaption = QStringLiteral("comparing done");
    n.run = QStringLiteral("cmdCompare");
    n.runText = QStringLiteral("C&ompare");
    n.cancel = QStringLiteral("cmdCancelCompare");
    n.progress = QStringLiteral("prgCompare");
    return n;
}

}  // namespace

frmCompare *OpenCompareWindow(MainHost &host)
{
    return openRunWindow(g_active, host);
}

frmCompare::frmCompare(MainHost &host) : RecordRunWindow(host, compareNames())
{
    connect(runButton(), &QPushButton::clicked, this, &frmCompare::cmdCompare_Click);
}

frmCompare::~frmCompare() = default;

void frmCompare::cmdCompare_Click()
{
    const RecordsetPtr rs = runnableSet();
    if (!rs)
        return;
    setWindowTitle(QStringLiteral("comparing ") + QString::number(rs->RecordCount()) + QStringLiteral(" records"));
    UpdCompare_Init();
}

void frmCompare::UpdCompare_Init()
{
    SharedValues &sv = shared();
    const RecordsetPtr rs = runnableSet();
    if (!rs)
        return;
    std::optional<TvError> failure;
    const int count = rs->RecordCount();
    sv.bRunning = true;
    beginRun(count);
    try {
        // The main window is minimised: its controls are not fed for every record.
        ObserverPause pause(host().catalogueSource(), rs);
        PathsAhead paths(*rs);
        const int start = qMax(0, rs->AbsolutePosition());
        int i = 0;
        do {
            // Checked before a path is read: with 3 records the fourth pass finds i at 3, goes
            // back to the first record and leaves.
            if (i == count) {
                rs->MoveFirst();
                break;
            }
            const QString path = paths.at(start + i);
            const bool found = FileExists(path);
            ++i;
            if (!found)
                LogFileNotFound(kCompareNotFound, path);
            // The last record sets the bar even when no screen update is due, so it ends full.
            if (screenDue() || i == count)
                progress()->setValue(i);
            QCoreApplication::processEvents();
            emit recordDone(i);
            // A stop during the events above takes effect after this step, at the record's
            // boundary.
            rs->MoveNext();
        } while (sv.bRunning);
    } catch (const TvError &e) {
        failure = e;
    }
    endRun(rs);
    if (failure) {
        // Drive errors get their own box in place of the error's text.
        if (isDriveError(failure->number()))
            ShowDriveNotReady();
        else
            prompts().message(failure->description() + QStringLiteral("( modTuneVault.UpdCompare_Init)"), Buttons::OK,
                              Icon::None, kAppName);
    }
    setRunning(false);
}

}  // namespace tv
