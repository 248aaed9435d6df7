/*
 * Works out which listed files a run still has to read, and stores the run's records many to a
 * transaction. Files missing from the catalogue are queued for read-ahead when their folder is
 * listed, or while the folder before it is still being worked through. For each file scanInBatch
 * opens a transaction if none is open, runs the scan, counts a stored record and commits once the
 * batch is old or full. A commit refused for lack of space is retried from row copies in ever
 * smaller parts. When records are lost, closeAfterFailure ends the batch and returns their number.
 */
#include "recordbatch.h"

#include "app/sharedvalues.h"
#include "catalogue/database.h"
#include "catalogue/fieldnames.h"
#include "catalogue/transaction.h"
#include "midi/folderwalk.h"
#include "platform/filesystem.h"
#include "platform/tverror.h"

#include <cerrno>

namespace tv {

bool alreadyCatalogued(Database &db, const QString &path)
{
    try {
        return db.hasRecord(tablename::tabData,
                            {{fieldname::LongName, path}, {fieldname::DiskVolume, shared().sDiskVolume}});
    } catch (const TvError &) {
        return false;
    }
}

std::optional<QSet<QString>> FolderFiles::cataloguedFiles(Database &db, const QString &folder)
{
    try {
        return db.recordedFilesInFolder(folderPrefix(folder), shared().sDiskVolume);
    } catch (const TvError &) {
        // No value means unknown, unlike an empty set, which means none is catalogued: every file
        // is then queued and catalogued() asks file by file.
        return std::nullopt;
    }
}

namespace {

void addUncatalogued(ReadAhead &ahead, const QStringList &files, const std::optional<QSet<QString>> &catalogued)
{
    for (const QString &path : files)
        if (!catalogued || !catalogued->contains(path))
            ahead.add(path);
}

}  // namespace

void FolderFiles::listed(const QStringList &files, std::optional<QSet<QString>> catalogued)
{
    // Files of a folder left early, or told ahead and since changed, may still be queued, and
    // take() expects the next file added.
    m_ahead.drop();
    m_nextFolder.clear();
    m_nextFiles.clear();
    addUncatalogued(m_ahead, files, catalogued);
    m_perFile = !catalogued;
    m_catalogued = catalogued ? std::move(*catalogued) : QSet<QString>();
}

bool FolderFiles::takeToldAhead(const QString &folder, const QStringList &files)
{
    // Content and order must both match: if a.mid was told ahead and a.mid, b.mid are listed now,
    // the caller drops the queue and starts over. On a match nothing is added, since listedAhead()
    // has queued the files.
    if (m_nextFolder.isEmpty() || folder != m_nextFolder || files != m_nextFiles)
        return false;  // none told, or listed again since
    // Added when told ahead; the files of the folder before are all taken or passed.
    m_nextFolder.clear();
    m_nextFiles.clear();
    m_perFile = !m_nextCatalogued;
    m_catalogued = m_nextCatalogued ? std::move(*m_nextCatalogued) : QSet<QString>();
    m_nextCatalogued.reset();
    return true;
}

void FolderFiles::listed(const QString &folder, const QStringList &files)
{
    if (!takeToldAhead(folder, files))
        listed(files, cataloguedFiles(m_db, folder));
}

void FolderFiles::listed(const QString &folder, const QStringList &files, std::optional<QSet<QString>> catalogued)
{
    if (!takeToldAhead(folder, files))
        listed(files, std::move(catalogued));
}

void FolderFiles::listedAhead(const QString &folder, const QStringList &files, std::optional<QSet<QString>> catalogued)
{
    // No drop() here: the current folder's files are still to be taken. One folder is remembered,
    // so a second call replaces the first.
    addUncatalogued(m_ahead, files, catalogued);
    m_nextFolder = folder;
    m_nextFiles = files;
    m_nextCatalogued = std::move(catalogued);
}

bool FolderFiles::catalogued(const QString &path) const
{
    return m_perFile ? alreadyCatalogued(m_db, path) : m_catalogued.contains(path);
}

QString catalogueFailureText(const TvError &e, int notStored, const QString &location)
{
    return e.description() + QStringLiteral(" \u2013 %1 of the files shown were not stored").arg(notStored) + location;
}

RecordBatch::RecordBatch(Database *db, int milliseconds) : m_db(db), m_ms(milliseconds)
{
    m_disabled = m_db == nullptr;
}

RecordBatch::RecordBatch(Recordset &written, int milliseconds) : RecordBatch(&written.database(), milliseconds)
{
    // If the watch is refused, m_written stays null, no copies are kept and a failed commit loses
    // the whole batch.
    if (RowCopies::watch(written))
        m_written = &written;
}

RecordBatch::~RecordBatch()
{
    try {
        commit();
    } catch (const TvError &) {
    }
}

void RecordBatch::beforeRecord()
{
    if (m_open || m_disabled)
        return;
    try {
        m_transaction.emplace(*m_db);
        m_open = true;
        m_pending = 0;
        m_copies.clear();
        m_copiesWhole = m_written != nullptr;
        m_age.start();
    } catch (const TvError &e) {
        if (isCatalogueFailure(e))
            throw;
        m_disabled = true;  // a transaction of the connection's own is open: write record by record
    }
}

TvError RecordBatch::explain(const TvError &e) const { return m_db ? explainCatalogueFailure(*m_db, e) : e; }

void RecordBatch::recordWritten()
{
    if (!m_open)
        return;
    ++m_pending;
    // After one failed copy the flag stays false until the next batch, as a partial set could not
    // restore every pending record.
    if (m_copiesWhole)
        m_copiesWhole = m_copies.keep(*m_written);
}

bool RecordBatch::commitIfDue()
{
    if (!m_open || (m_age.elapsed() < m_ms && !full()))
        return false;
    commit();
    return true;
}

void RecordBatch::commit()
{
    if (!m_open)
        return;
    // Cleared before the attempt, so that after a failure neither the destructor nor
    // closeAfterFailure() handles this batch a second time.
    m_open = false;
    try {
        m_transaction->commit();
        m_transaction.reset();
        m_committed += m_pending;
        m_pending = 0;
    } catch (const TvError &e) {
        m_transaction.reset();  // rolls back
        // The rollback above has to come first, because the retry opens its own transactions on
        // the same connection. m_cause stands in when a refused statement makes the commit fail
        // with some other error.
        const int lost = storeAgain(m_cause && !isFull(e) ? *m_cause : e);
        m_committed += m_pending - lost;
        m_pending = 0;
        m_copies.clear();
        if (lost == 0)
            return;
        m_lost += lost;
        m_failure = e;
        throw;
    }
}

bool RecordBatch::isFull(const TvError &e) const { return explain(e).number() == err::kDiskFull; }

int RecordBatch::storeAgain(const TvError &e)
{
    if (!m_copiesWhole || m_copies.size() != m_pending || !isFull(e))
        return m_pending;
    return storeRange(0, m_pending);
}

int RecordBatch::storeRange(int from, int count)
{
    if (count == 0)
        return 0;
    try {
        Transaction t(*m_db);
        m_copies.writeAgain(from, count);
        t.commit();
        return 0;
    } catch (const TvError &e) {
        if (!isFull(e))
            return count;  // the catalogue failed otherwise: nothing more is tried
        if (count == 1)
            return 1;
    }
    const int first = count / 2;
    // With 5 records and room for 4, 0-4 is refused, 0-1 stored, 2-4 refused, 2 stored, 3-4
    // refused, 3 stored and 4 refused, so 1 is lost.
    return storeRange(from, first) + storeRange(from + first, count - first);
}

void RecordBatch::throwIfFailed() const
{
    if (m_failure)
        throw *m_failure;
}

int RecordBatch::closeAfterFailure(const TvError &e)
{
    if (m_open) {
        const bool damaged = e.number() == err::kDatabaseCorrupt || e.number() == err::kNotADatabase;
        try {
            // Skips the commit with m_open still true, so the handler rolls back and counts the
            // loss; a failing commit() has already done both.
            if (damaged)
                throw e;
            // A statement refused for lack of space may have taken the whole transaction
            // with it: the batch is then stored again as a refused commit is.
            m_cause = e;
            commit();
            m_cause.reset();
        } catch (const TvError &) {
            m_cause.reset();
            if (m_open) {
                m_open = false;
                m_transaction.reset();  // rolls back
                m_lost += m_pending;
                m_pending = 0;
            }
        }
    }
    // A catalogue moved, replaced or deleted under the run holds none of the run's records
    // under its name: what was committed before went with the file that had it.
    if (e.number() == err::kDatabaseNotFound) {
        // With 40 committed and 5 pending the result is 45 whether the last commit succeeded (45 +
        // 0) or failed (40 + 5).
        m_lost += m_committed;
        m_committed = 0;
    }
    const int lost = m_lost;
    m_lost = 0;
    m_failure.reset();
    return lost;
}

TvError explainCatalogueFailure(Database &db, const TvError &e)
{
    if (e.number() == err::kDiskNotReady && reachedFileSizeLimit(db.Name()))
        return errorFromErrno(EFBIG);
    return e;
}

std::optional<CatalogueStop> scanInBatch(RecordBatch &batch, const std::function<ScanOutcome()> &scan)
{
    // The current file counts as not stored until the scan returns, since a throw before that
    // leaves it out of the batch's own count.
    int inHand = 1;
    try {
        batch.beforeRecord();
        const ScanOutcome outcome = scan();
        if (outcome == ScanOutcome::Stored)
            batch.recordWritten();
        // A failure of its own was shown, unless the commit before its message failed.
        inHand = outcome == ScanOutcome::Failed && batch.failure() ? 1 : 0;
        batch.throwIfFailed();
        batch.commitIfDue();
    } catch (const TvError &e) {
        return CatalogueStop{batch.explain(e), batch.closeAfterFailure(e) + inHand};
    }
    return std::nullopt;
}

std::optional<CatalogueStop> commitBatch(RecordBatch &batch)
{
    try {
        // After a failed commit no batch is open and commit() would return quietly, so a failure
        // kept from flush() has to be raised first.
        batch.throwIfFailed();
        batch.commit();
    } catch (const TvError &e) {
        return CatalogueStop{batch.explain(e), batch.closeAfterFailure(e)};
    }
    return std::nullopt;
}

bool CommittingPrompts::flush()
{
    try {
        m_batch.commit();
        return true;
    } catch (const TvError &) {
        return false;  // kept by the batch; the run ends with it
    }
}

}  // namespace tv
