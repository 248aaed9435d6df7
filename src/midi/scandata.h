#pragma once
// GetScanData: one song file on disk into one catalogue record. The reading part
// (readScanValues) gathers the values a record gets and is shared with `tunevault-cli info`;
// GetScanData writes them through a record set and reports failures in its own form.

#include "midi/headerrules.h"
#include "platform/filesystem.h"
#include "platform/tverror.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <semaphore>

namespace tv {

class Prompts;
class Recordset;
class SequencerDevice;

// The values one call gathers before it writes the record.
struct ScanValues {
    QString longName;  // the path, unchanged
    qint32 fileSize = 0;
    QDateTime lastDate;
    HeaderFacts facts;  // title only when read with the title rule
    bool lyrics = false;
    std::optional<PlayingTime> length;  // only when measured
};

// Error number of a file too large for the 32-bit size field.
constexpr int kScanOverflow = 6;

// What a file gives before the catalogue and the sequencer device come in: its existence, its
// start, the header rules over it and its lyrics companion. Read on any thread (it touches no
// shared value, no catalogue, no widget); the walk's thread turns it into ScanValues.
struct FileFacts {
    bool found = false;                    // false: the file does not exist; nothing was opened
    FileHead head;                         // when found
    std::optional<TvError> readError;      // the file exists but its start cannot be read
    std::optional<HeaderFacts> facts;      // the header rules, when the start was read ...
    std::optional<TvError> rulesError;     // ... or the rule that failed
    bool lyrics = false;                   // looked up only when the rules succeeded
    std::optional<FileStamp> folderStamp;  // of the song's folder, taken before that lookup (when asked)
    // The stamp of the file when it was looked up (nullopt when the lookup failed).
    std::optional<FileStamp> stamp() const { return found ? std::optional<FileStamp>(head.stamp) : std::nullopt; }
};

// Reads the facts of path. rules, when given, is taken while the header rules run (their CPU
// work is limited to the cores where reads are not). folder, when given, holds the file's
// folder (facts read ahead, to be checked later): the file is looked up and opened by its name
// there, the lyrics companion is looked for in a listing of the folder remembered from before
// when there is one, and folderStamp is the stamp of the folder that answer holds for. Never
// throws.
FileFacts readFileFacts(const QString &path, bool withTitle, std::counting_semaphore<> *rules = nullptr,
                        const FolderHandle *folder = nullptr);

// The values a record gets from facts read before, in GetScanData's order: existence, the
// file's start, the tempo rule, the length measured with device (when it is not null), the
// other header rules, the lyrics companion. nullopt when the file does not exist. Throws as
// readScanValues.
std::optional<ScanValues> scanValuesFrom(const QString &path, const FileFacts &facts, SequencerDevice *device);

// Reads path as GetScanData does, in its order: existence, the file's start, the tempo rule,
// the length measured with device (when it is not null), the other header rules, the lyrics
// companion. nullopt when the file does not exist (nothing was opened). Throws TvError for
// every other failure, also when the device cannot open the file (its error code and text: a
// song the device cannot read has no playing time, not one of 0); the device is left closed
// with its file name " ".
std::optional<ScanValues> readScanValues(const QString &path, bool withTitle, SequencerDevice *device);

// What GetScanData works with; the scan, update and single-add windows pass theirs.
struct ScanContext {
    Recordset *recordset = nullptr;     // the main window's current record set on tabData
    SequencerDevice *device = nullptr;  // used only when bScanFlag is set
    Prompts *prompts = nullptr;         // nullptr: tv::prompts()
    // A failure of the catalogue itself while the record is written (isCatalogueFailure: the
    // disk full, the catalogue read-only, locked, damaged) is thrown to the caller, which ends
    // its run, instead of being shown for this file; the record begun is discarded.
    bool throwCatalogueFailures = false;
};

// What one call did with its file.
enum class ScanOutcome {
    Stored,     // the record was written
    Duplicate,  // a new record was refused as a duplicate
    NotFound,   // the file does not exist: logged
    Failed,     // a failure was shown; nothing was stored
};

// Add mode (bUpdateMode false): a new record with LongName, DiskVolume (sDiskVolume) and Title.
// Update mode: the record set's current record, its LongName, DiskVolume and Title untouched.
// Length and LengthTime only when bScanFlag is set. A missing file appends the
// "UPDATE - FILE NOT FOUND: " line to the activity log and sets bLogWritten. Returns true only
// when a new record was refused as a duplicate (it is discarded, nothing is shown). Every
// other failure shows its message: "Drive not ready" for the errors 68 to 71, otherwise the
// error's text followed by "( modTuneVault.(Allgemein)_GetScanData)"; nothing is stored.
bool GetScanData(const QString &path, const ScanContext &context);

// GetScanData, telling what it did.
ScanOutcome scanFile(const QString &path, const ScanContext &context);

// The same with the file's facts read before (read-ahead): only the device's measurement and
// the record's writing are left.
ScanOutcome scanFile(const QString &path, const ScanContext &context, const FileFacts &facts);

// scanFile in two halves, for a run that writes its records on a thread of their own. The
// reading half: the values to write (outcome Stored), or the outcome without a write: NotFound
// (not yet logged: logFileNotFound is the caller's), Failed (its message shown through the
// context's prompts) or Duplicate. Touches no catalogue.
struct ScanRead {
    std::optional<ScanValues> values;
    ScanOutcome outcome = ScanOutcome::Failed;
};
ScanRead readForScan(const QString &path, const ScanContext &context, const FileFacts &facts);
// The writing half: the record written through the context's record set, failures as scanFile.
ScanOutcome writeScanValues(const ScanValues &values, const ScanContext &context);

}  // namespace tv
