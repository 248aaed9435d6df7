#pragma once
// Groups the records a cataloguing run writes into short transactions, so that a run of
// 100,000 files does not pay one commit per record. A batch is committed when it is older than
// its interval, before any message is shown, and at the end of the run; a run reports a
// record as stored only after its batch was committed. A program killed mid-run loses at most
// the records of the open batch, which it had not yet reported; the catalogue stays whole.
//
// A failure of the catalogue itself (disk full, read-only, locked past the busy timeout,
// damaged) ends a run at once: every later write would fail the same way. The batch then
// tells how many of the records written were lost with it. A batch refused for lack of space
// is first stored again in halves, down to single records, so that what fits is stored; the
// run goes on when all of it found room.

#include "app/prompts.h"
#include "catalogue/rowcopies.h"
#include "catalogue/transaction.h"
#include "midi/readahead.h"
#include "midi/scandata.h"
#include "platform/tverror.h"

#include <QElapsedTimer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace tv {

class Database;
class Recordset;

// True when the catalogue already holds the song at path on the disk sDiskVolume. A scan then
// skips the file as the catalogue's unique index would refuse it, without reading the file
// again, so a second scan of a tree costs no more than the first. False also when the check
// itself fails; GetScanData then decides as always.
bool alreadyCatalogued(Database &db, const QString &path);

// The files of a scan's folders: which are catalogued already on sDiskVolume, known for each
// folder by one read before any of its files is read (those are never read), and the others
// read ahead (ReadAhead) in the walk's order.
class FolderFiles {
public:
    explicit FolderFiles(Database &db) : m_db(db), m_ahead(ReadAhead::Scan) {}
    // The walk is about to hand on files, the files of folder in their order.
    void listed(const QString &folder, const QStringList &files);
    // The same with the folder's catalogued files read before (on the thread that uses db):
    // nullopt when that read failed, and each file is then checked on its own (catalogued()
    // uses db; checksEachFile()).
    void listed(const QStringList &files, std::optional<QSet<QString>> catalogued);
    // The same for the files of folder; where the same files were told ahead (listedAhead),
    // with what was told then.
    void listed(const QString &folder, const QStringList &files, std::optional<QSet<QString>> catalogued);
    // The files of the folder the walk hands on after the present one (FolderWalk::filesAhead):
    // read ahead after those of the present folder.
    void listedAhead(const QString &folder, const QStringList &files, std::optional<QSet<QString>> catalogued);
    // The files of folder that db holds on sDiskVolume; nullopt when the read failed.
    static std::optional<QSet<QString>> cataloguedFiles(Database &db, const QString &folder);
    bool checksEachFile() const { return m_perFile; }
    // As alreadyCatalogued, for a file of the folder listed last.
    bool catalogued(const QString &path) const;
    // The facts of a file not catalogued (ReadAhead::take).
    FileFacts take(const QString &path) { return m_ahead.take(path); }
    // Facts taken and used (ReadAhead::recycle).
    void recycle(FileFacts &&spent) { m_ahead.recycle(std::move(spent)); }
    const ReadAhead &readAhead() const { return m_ahead; }

private:
    Database &m_db;
    QSet<QString> m_catalogued;
    bool m_perFile = false;  // the folder's read failed: each file is checked on its own
    // The folder told ahead, with what was told of it.
    QString m_nextFolder;
    QStringList m_nextFiles;
    std::optional<QSet<QString>> m_nextCatalogued;
    // True when files of folder are the ones told ahead: they are read ahead already, and
    // what was told of them holds.
    bool takeToldAhead(const QString &folder, const QStringList &files);
    ReadAhead m_ahead;
};

// The message of a run that a failure of the catalogue itself ended: the error's text,
// " – N of the files shown were not stored" and the run's location.
QString catalogueFailureText(const TvError &e, int notStored, const QString &location);

class RecordBatch {
public:
    static constexpr int kDefaultMilliseconds = 200;

    explicit RecordBatch(Database *db, int milliseconds = kDefaultMilliseconds);
    // A batch of the records written through written: each is copied as it is written, so that
    // a batch refused for lack of space can be stored again in smaller ones.
    explicit RecordBatch(Recordset &written, int milliseconds = kDefaultMilliseconds);
    ~RecordBatch();  // commits, ignoring a failure
    RecordBatch(const RecordBatch &) = delete;
    RecordBatch &operator=(const RecordBatch &) = delete;

    // Before a record is written: opens a transaction when none is open. Where the connection
    // has a transaction of its own the records are written one by one, as without a batch.
    // Throws a failure of the catalogue itself (isCatalogueFailure: locked, read-only ...).
    void beforeRecord();
    // A record was written into the open batch (the record set's last modified one): lost if
    // the batch is.
    void recordWritten();
    // Commits when the open batch is older than the interval; true when it committed.
    // Throws as commit().
    bool commitIfDue();
    // A batch holds at most this many records: each is kept copied until the commit, so a
    // fast run would otherwise hold more of them the faster it goes.
    static constexpr int kMaxRecords = 10000;
    // The open batch holds kMaxRecords records: it is due whatever its age.
    bool full() const { return m_open && m_pending >= kMaxRecords; }
    // Commits the open batch now (nothing when none is open). When the commit fails, the batch
    // is rolled back; refused for lack of space, its records are stored again in smaller
    // batches (storeAgain). The records that still did not find room count as lost, the failure
    // is kept (failure()) and thrown; when all found room, nothing is thrown.
    void commit();
    bool isOpen() const { return m_open; }

    // The failure of a commit that was not thrown to the run (one made before a message);
    // kept until closeAfterFailure().
    const std::optional<TvError> &failure() const { return m_failure; }
    // Throws failure() when there is one.
    void throwIfFailed() const;
    // Ends the batch after a failure of the catalogue (e): what the open batch holds is
    // committed when the catalogue still takes it (a failed statement leaves the rest of its
    // transaction whole), else rolled back and lost; a damaged catalogue gets nothing more.
    // Returns the records lost since the last call and forgets the kept failure. When the
    // catalogue was moved, replaced or deleted (3024), every record the batch committed before
    // counts as lost too: none of them is in the file now under the catalogue's name.
    int closeAfterFailure(const TvError &e);
    // explainCatalogueFailure on the batch's catalogue.
    TvError explain(const TvError &e) const;

private:
    // After the open batch failed with e and was rolled back: its records stored again in
    // halves, each half committed on its own, a half refused for lack of space halved again
    // down to single records. Returns the records that were not stored (all of them when the
    // failure is not a full disk or the batch's records were not all copied).
    int storeAgain(const TvError &e);
    int storeRange(int from, int count);
    bool isFull(const TvError &e) const;  // lack of space, as explain() tells it

    Database *m_db;
    Recordset *m_written = nullptr;
    RowCopies m_copies;  // the open batch's records, while each was copied
    bool m_copiesWhole = true;
    int m_ms;
    bool m_open = false;
    bool m_disabled = false;
    int m_pending = 0;    // records written into the open batch
    int m_lost = 0;       // records of batches whose commit failed
    int m_committed = 0;  // records of batches committed
    std::optional<TvError> m_failure;
    std::optional<TvError> m_cause;            // the failure closeAfterFailure() commits after
    std::optional<Transaction> m_transaction;  // the open batch's
    QElapsedTimer m_age;
};

// The failure e of a write to db as it is to be reported: an input/output error of a file that
// reached the process's file size limit is the limit (EFBIG), reported as a full disk is;
// the catalogue's library does not always tell it apart.
TvError explainCatalogueFailure(Database &db, const TvError &e);

// A failure of the catalogue itself that ends a run, and the files it cost.
struct CatalogueStop {
    TvError error;
    int notStored = 0;
};

// One file of a cataloguing run through batch: the batch opened, scan() (scanFile, or the
// outcome Duplicate for a file found catalogued), the batch committed when due. Returns the
// failure of the catalogue itself that ends the run, with the files it cost: the records the
// batch lost and the file in hand unless it was stored or already catalogued (or its own
// failure was shown); the batch is then closed (closeAfterFailure).
std::optional<CatalogueStop> scanInBatch(RecordBatch &batch, const std::function<ScanOutcome()> &scan);

// The end of a run: the open batch committed; a failure that ends it, as above.
std::optional<CatalogueStop> commitBatch(RecordBatch &batch);

// Prompts that commit a batch before every question, so that nothing stored waits
// uncommitted while a message is up. When that commit fails, the question is not asked (the
// run ends with the failure of its catalogue, kept by the batch): messages get the answer that
// does least, the other prompts no answer.
class CommittingPrompts : public GuardedPrompts {
public:
    CommittingPrompts(RecordBatch &batch, Prompts *inner = nullptr)
        : GuardedPrompts([this] { return flush(); }, inner), m_batch(batch)
    {}
    CommittingPrompts(const CommittingPrompts &) = delete;
    CommittingPrompts &operator=(const CommittingPrompts &) = delete;

private:
    bool flush();  // false when the commit failed
    RecordBatch &m_batch;
};

}  // namespace tv
