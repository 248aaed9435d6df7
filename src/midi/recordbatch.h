#pragma once
// Groups the records a cataloguing run writes into short transactions, so that a run of
// 100,000 files does not pay one commit per record. A batch is committed when it is older than
// its interval, before any message is shown, and at the end of the run; a run reports a
// record as stored only after its batch was committed. A program killed mid-run loses at most
// the records of the open batch, which it had not yet reported; the catalogue stays whole.

#include "app/prompts.h"

#include <QElapsedTimer>
#include <QString>

namespace tv {

class Database;

// True when the catalogue already holds the song at path on the disk sDiskVolume. A scan then
// skips the file as the catalogue's unique index would refuse it, without reading the file
// again, so a second scan of a tree costs no more than the first. False also when the check
// itself fails; GetScanData then decides as always.
bool AlreadyCatalogued(Database &db, const QString &path);

class RecordBatch {
public:
    static constexpr int kDefaultMilliseconds = 200;

    explicit RecordBatch(Database *db, int milliseconds = kDefaultMilliseconds);
    ~RecordBatch();   // commits, ignoring a failure
    RecordBatch(const RecordBatch &) = delete;
    RecordBatch &operator=(const RecordBatch &) = delete;

    // Before a record is written: opens a transaction when none is open. Where none can be
    // begun the records are written one by one, as without a batch.
    void beforeRecord();
    // Commits when the open batch is older than the interval; true when it committed.
    // Throws TvError when the commit fails (the batch is then rolled back).
    bool commitIfDue();
    // The same, showing a failing commit in the plain form with location instead of throwing;
    // the run goes on with its next file or record.
    void commitIfDue(const QString &location);
    // Commits the open batch now (nothing when none is open). Throws as above.
    void commit();
    bool isOpen() const { return m_open; }

private:
    Database *m_db;
    int m_ms;
    bool m_open = false;
    bool m_disabled = false;
    QElapsedTimer m_age;
};

// Prompts that commit a batch before every question, so that nothing stored waits
// uncommitted while a message is up. A failing commit is shown first, in the plain form with
// location.
class CommittingPrompts : public Prompts {
public:
    CommittingPrompts(RecordBatch &batch, QString location, Prompts *inner = nullptr)
        : m_batch(batch), m_location(std::move(location)), m_inner(inner)
    {
    }
    Answer message(const QString &text, Buttons buttons, Icon icon, const QString &title) override;
    std::optional<QString> input(const QString &prompt, const QString &title, const QString &defaultText) override;
    std::optional<QString> openFile(const FileDialogRequest &request) override;
    std::optional<QString> folder(const QString &title, const QString &startFolder) override;

private:
    Prompts &inner() { return m_inner ? *m_inner : prompts(); }
    void flush();
    RecordBatch &m_batch;
    QString m_location;
    Prompts *m_inner;
};

}  // namespace tv
