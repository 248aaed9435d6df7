// Deleting the found records: every record of the found set the window shows, in one
// transaction, after one question naming their number. Only catalogue records go; the song
// files stay on disk.
//
// The records are taken from the shown set itself, not selected again by the criteria of the
// last search: searches narrow down, so the last criteria alone would also match records an
// earlier search had excluded.

#include "frmtabdata.h"

#include "app/prompts.h"
#include "app/sharedvalues.h"
#include "catalogue/datasource.h"
#include "catalogue/rowscopy.h"
#include "catalogue/transaction.h"
#include "desktop/busypointer.h"
#include "desktop/errorreport.h"
#include "platform/tverror.h"

namespace tv {

namespace {

const QString kDeletingTitle = QStringLiteral("tuneVAULT32 Deleting Records");

// Deletes every row of rs's set inside one transaction of db; all or nothing.
void deleteRowsOf(Database &db, const RecordsetPtr &shown)
{
    const int n = shown->RecordCount();
    // A working copy of the shown rows, so the window's own set and its controls stay as they
    // are until the catalogue is read again.
    const RecordsetPtr rows = copyOfRows(*shown);
    if (rows->RecordCount() != n)
        throw TvError(err::kSyntaxError,
                      QStringLiteral("The found records could not be read again; nothing was deleted."));

    Transaction deletion(db);
    for (int i = 0; i < n; ++i) {
        rows->MoveFirst();
        if (rows->EOF())
            break;
        rows->Delete();
    }
    if (rows->RecordCount() != 0)
        throw TvError(err::kNotUpdatable,
                      QStringLiteral("Not every found record could be deleted; nothing was deleted."));
    deletion.commit();
    rows->Close();
}

}  // namespace

void frmtabData::p_DeleteMoreRecords()
{
    const QString message = QStringLiteral("Error on delete");
    const QString source = QStringLiteral("p_DeleteMoreRecords");
    // Only a set that a find found is deleted: not the set shown before a find that failed,
    // nor the whole catalogue read again while find mode stays on.
    if (!m_form->foundSetShown())
        return;

    // 1. the catalogue of the data source; 2. the found set to delete; 3. n.
    DatabasePtr db;
    RecordsetPtr shown;
    int n = 0;
    Answer step = runWithErrorBox(message, source, [&] {
        db = m_dattabData->Database();
        shown = m_dattabData->Recordset();
        if (!db || !shown || !shown->isOpen())
            throw TvError(err::kNoCurrentRecord, QStringLiteral("No catalogue is open."));
        n = shown->RecordCount();
    });
    if (step == Answer::Abort)
        return;

    // 4. the question.
    if (prompts().message(QStringLiteral("Delete all selected %1 records, are You sure?").arg(n), Buttons::YesNo,
                          Icon::Question, kDeletingTitle)
        != Answer::Yes)
        return;

    // 5. the deletion.
    bool deleted = false;
    step = runWithErrorBox(message, source, [&] {
        if (!db || !shown)
            throw TvError(err::kNoCurrentRecord, QStringLiteral("No catalogue is open."));
        // A search without any criteria found every record; that is no selection to delete.
        if (shared().sFindCriteria.trimmed().isEmpty())
            throw TvError(err::kSyntaxError,
                          QStringLiteral("Syntax error in WHERE clause: the search has no criteria."));
        BusyPointer busy;
        deleteRowsOf(*db, shown);
        deleted = true;
    });
    if (step == Answer::Abort)
        return;

    // 6. the report, with the n of the question (not after a deletion that failed and was
    // ignored: nothing was deleted then).
    if (deleted)
        prompts().message(QStringLiteral("%1 records deleted").arg(n), Buttons::OK, Icon::Information, kDeletingTitle);

    // 7. the remaining records, out of find mode.
    step = runWithErrorBox(message, source, [&] { m_form->p_RefreshData(); });
    if (step == Answer::Abort)
        return;
    m_form->cmdSearchExit_Click();
}

}  // namespace tv
