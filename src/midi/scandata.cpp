/*
 * Turns one song file into the values of a catalogue record and writes them through a record set.
 * Facts are gathered first, with read and rule failures kept beside them; turning facts into
 * values then throws those failures in a fixed order; the writing stage adds a record or edits the
 * current one. scanFile joins the stages, and GetScanData reduces its outcome to a bool. Several
 * stages read the shared bUpdateMode for themselves, so it must not change while a file is in
 * progress.
 */
#include "scandata.h"

#include "app/activitylog.h"
#include "app/errorbox.h"
#include "app/prompts.h"
#include "app/sharedvalues.h"
#include "catalogue/fieldnames.h"
#include "catalogue/fieldtypes.h"
#include "catalogue/recordset.h"
#include "platform/filesystem.h"
#include "platform/sequencerdevice.h"
#include "platform/tverror.h"

#include <limits>
#include <new>

namespace tv {

namespace {

constexpr int kObjectNotSet = 91;  // no record set, or no device to measure with

// The device's length of the song: open, read, close, file name cleared. A file the device
// cannot open is its failure, thrown with its code and text once the device is closed again.
qint32 measureLength(SequencerDevice &device, const QString &path)
{
    // The error and text of the Open are copied before Close is sent, so what is thrown describes
    // the Open whatever Close leaves behind.
    device.setDeviceType(QStringLiteral("Sequencer"));
    device.setFileName(path);
    device.setCommand(QStringLiteral("Open"));
    const int openError = device.error();
    const QString openText = device.errorText();
    const qint32 len = openError == SequencerDevice::NoError ? device.length() : 0;
    device.setCommand(QStringLiteral("Close"));
    device.setFileName(QStringLiteral(" "));
    if (openError != SequencerDevice::NoError)
        throw TvError(openError, openText);
    return len;
}

// The fields a record of a scan is given, by name.
enum WrittenField {
    AtLongName,
    AtDiskVolume,
    AtTitle,
    AtLength,
    AtLengthTime,
    AtFileSize,
    AtLastDate,
    AtTempo,
    AtCopyrightNotice,
    AtKeySign,
    AtMidiFormat,
    AtTimeSign,
    AtNumberOfTracks,
    AtLyrics,
    WrittenFieldCount
};
// Indexed by WrittenField, so both lists must keep the same order. An entry left out at the end
// would still compile and give an empty name.
constexpr QLatin1StringView kWrittenNames[WrittenFieldCount] = {
    fieldname::LongName,        fieldname::DiskVolume, fieldname::Title,      fieldname::Length,
    fieldname::LengthTime,      fieldname::FileSize,   fieldname::LastDate,   fieldname::Tempo,
    fieldname::CopyrightNotice, fieldname::KeySign,    fieldname::MidiFormat, fieldname::TimeSign,
    fieldname::NumberOfTracks,  fieldname::Lyrics,
};

// The written fields' indexes in rs: looked up by name once for a record set, and checked
// against its fields' names at each record (a name's text is not made again for every field
// of every record). -1 for a name the set does not have.
const int *writtenFields(const Recordset &rs)
{
    struct Indexes {
        const Recordset *rs = nullptr;
        int at[WrittenFieldCount];
    };
    // Each thread has its own cache, so no lock is needed. The returned pointer leads into it, and
    // a later call on the same thread for another record set overwrites the indexes.
    thread_local Indexes cache;
    // A matching address is not enough, as a new record set may occupy the address of a destroyed
    // one with its fields in another order. An index of -1 is confirmed by looking the name up
    // again; any other must be below the field count before its name is compared.
    bool same = cache.rs == &rs;
    for (int i = 0; same && i < WrittenFieldCount; ++i) {
        const int k = cache.at[i];
        same = k < 0 ? rs.fieldIndex(QString(kWrittenNames[i])) < 0
                     : k < rs.fieldCount()
                           && (rs.fieldDef(k).name == kWrittenNames[i]
                               || rs.fieldDef(k).name.compare(kWrittenNames[i], Qt::CaseInsensitive) == 0);
    }
    if (!same) {
        cache.rs = &rs;
        for (int i = 0; i < WrittenFieldCount; ++i)
            cache.at[i] = rs.fieldIndex(QString(kWrittenNames[i]));
    }
    return cache.at;
}

void writeRecord(Recordset &rs, const ScanValues &v, bool addMode)
{
    const int *at = writtenFields(rs);
    auto set = [&](WrittenField which, const QVariant &value) {
        if (at[which] < 0)
            rs.setValue(QString(kWrittenNames[which]), value);  // refused as an unknown name
        else
            rs.setFieldValue(at[which], value);
    };
    if (addMode) {
        set(AtLongName, v.longName);
        set(AtDiskVolume, shared().sDiskVolume);
        set(AtTitle, v.facts.title);
    }
    // Without a measurement both length fields are left alone, so an updated record keeps the
    // length it had.
    if (v.length) {
        set(AtLength, v.length->length);
        set(AtLengthTime, v.length->value());
    }
    set(AtFileSize, v.fileSize);
    set(AtLastDate, v.lastDate);
    set(AtTempo, int(v.facts.tempo));
    set(AtCopyrightNotice, v.facts.copyrightNotice);
    set(AtKeySign, v.facts.keySign);
    set(AtMidiFormat, int(v.facts.midiFormat));
    set(AtTimeSign, v.facts.timeSign);
    set(AtNumberOfTracks, int(v.facts.numberOfTracks));
    set(AtLyrics, v.lyrics);
}

// Drops a record begun and not saved; the failure that led here is the one reported.
void discard(Recordset &rs)
{
    try {
        if (rs.EditMode() != EditModeValue::None)
            rs.CancelUpdate();
    } catch (const TvError &) {
    }
}

void report(Prompts &prompts, const TvError &e)
{
    showDriveOrPlainError(e, errorLocation(QStringLiteral("modTuneVault"), QStringLiteral("GetScanData")), prompts);
}

}  // namespace

FileFacts readFileFacts(const QString &path, bool withTitle, std::counting_semaphore<> *rules,
                        const FolderHandle *folder)
{
    FileFacts f;
    try {
        std::optional<FileHead> found = folder ? readFileHeadIfExistsIn(*folder, path, kHeaderWindowSize)
                                               : readFileHeadIfExists(path, kHeaderWindowSize);
        if (!found)
            return f;
        f.found = true;
        f.head = std::move(*found);
    } catch (const TvError &e) {
        // The file was there (or its lookup failed for a reason of its own): say when reached.
        f.found = true;
        f.readError = e;
        // The failed read returned no head, so the stamp is fetched separately; when that gives
        // nothing, the head keeps its default stamp.
        if (const std::optional<FileStamp> now = stampOf(path))
            f.head.stamp = *now;
        return f;
    } catch (const std::bad_alloc &) {
        f.found = true;
        f.readError = TvError(err::kOutOfMemory, QStringLiteral("Out of memory"));
        return f;
    }
    try {
        if (rules)
            rules->acquire();
        // Declared after the acquire, so it gives back only a slot that was taken. It ends with
        // the try block, also when a rule throws, and the slot is free again before the companion
        // lookup.
        struct Release {
            std::counting_semaphore<> *s;
            ~Release()
            {
                if (s)
                    s->release();
            }
        } release{rules};
        f.facts = readHeaderFacts(f.head.bytes, withTitle);
    } catch (const TvError &e) {
        f.rulesError = e;
        return f;
    }
    // The companion is found by the folder's listing: a later change of the folder shows in
    // its stamp.
    if (folder) {
        const CompanionLookup companion = lookUpLyricsCompanionIn(*folder, path);
        f.folderStamp = companion.folderStamp;
        f.lyrics = !companion.companion.isEmpty();
    } else {
        f.lyrics = !findLyricsCompanion(path).isEmpty();
    }
    return f;
}

std::optional<ScanValues> scanValuesFrom(const QString &path, const FileFacts &facts, SequencerDevice *device)
{
    if (!facts.found)
        return std::nullopt;
    if (facts.readError)
        throw *facts.readError;
    const FileHead &head = facts.head;
    // A size of 2147483647 bytes still fits the field; 2147483648 is error 6, thrown before the
    // device is used.
    if (head.size > std::numeric_limits<qint32>::max())
        throw TvError(kScanOverflow, QStringLiteral("Overflow"));

    ScanValues v;
    v.longName = path;
    v.fileSize = qint32(head.size);
    v.lastDate = head.lastModified;
    if (device) {
        // The tempo is read from the head again because facts.facts is empty when a rule failed.
        // The kept rule failure is thrown only after the measurement, so for a file with both
        // failures the device's is the one reported.
        const qint16 bpm = readTempo(head.bytes);
        v.length = playingTime(measureLength(*device, path), bpm);
    }
    if (facts.rulesError)
        throw *facts.rulesError;
    // Relies on the checks above: when the file was found and neither error is kept, readFileFacts
    // has set the header facts.
    v.facts = *facts.facts;
    v.lyrics = facts.lyrics;
    return v;
}

std::optional<ScanValues> readScanValues(const QString &path, bool withTitle, SequencerDevice *device)
{
    return scanValuesFrom(path, readFileFacts(path, withTitle), device);
}

bool GetScanData(const QString &path, const ScanContext &context)
{
    // Stored, NotFound and Failed all give false; a caller that must tell them apart needs
    // scanFile.
    return scanFile(path, context) == ScanOutcome::Duplicate;
}

ScanOutcome scanFile(const QString &path, const ScanContext &context)
{
    return scanFile(path, context, readFileFacts(path, !shared().bUpdateMode));
}

ScanRead readForScan(const QString &path, const ScanContext &context, const FileFacts &facts)
{
    Prompts &prompts = context.prompts ? *context.prompts : tv::prompts();
    const bool addMode = !shared().bUpdateMode;
    try {
        // The record set is checked although this half does not use it: writeScanValues
        // dereferences it unchecked, and scanFile calls that only with values from here.
        if (!context.recordset || (shared().bScanFlag && !context.device))
            throw TvError(kObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
        std::optional<ScanValues> values = scanValuesFrom(path, facts, shared().bScanFlag ? context.device : nullptr);
        if (!values)
            return {std::nullopt, ScanOutcome::NotFound};
        return {std::move(values), ScanOutcome::Stored};
    } catch (const TvError &e) {
        if (addMode && e.number() == err::kDuplicate)
            return {std::nullopt, ScanOutcome::Duplicate};
        report(prompts, e);
    } catch (const std::bad_alloc &) {
        report(prompts, TvError(err::kOutOfMemory, QStringLiteral("Out of memory")));
    }
    return {std::nullopt, ScanOutcome::Failed};
}

ScanOutcome writeScanValues(const ScanValues &values, const ScanContext &context)
{
    Prompts &prompts = context.prompts ? *context.prompts : tv::prompts();
    const bool addMode = !shared().bUpdateMode;
    Recordset *rs = context.recordset;
    try {
        if (addMode)
            rs->AddNew();
        else
            rs->Edit();
        writeRecord(*rs, values, addMode);
        rs->Update();
        return ScanOutcome::Stored;
    } catch (const TvError &e) {
        // The begun record is dropped before anything is shown, since prompts such as
        // CommittingPrompts commit the batch before a message. The rethrow below still passes on
        // the first failure, as discard keeps a TvError of its own to itself.
        discard(*rs);
        if (addMode && e.number() == err::kDuplicate)
            return ScanOutcome::Duplicate;
        if (context.throwCatalogueFailures && isCatalogueFailure(e))
            throw;
        report(prompts, e);
    } catch (const std::bad_alloc &) {
        discard(*rs);
        report(prompts, TvError(err::kOutOfMemory, QStringLiteral("Out of memory")));
    }
    return ScanOutcome::Failed;
}

ScanOutcome scanFile(const QString &path, const ScanContext &context, const FileFacts &facts)
{
    const ScanRead read = readForScan(path, context, facts);
    if (read.outcome == ScanOutcome::NotFound)
        logFileNotFound(kUpdateNotFound, path);
    // Values are present only with the outcome Stored, so the other outcomes pass through without
    // a write.
    return read.values ? writeScanValues(*read.values, context) : read.outcome;
}

}  // namespace tv
