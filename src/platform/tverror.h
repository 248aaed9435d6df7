#pragma once
// The one error type of the system: a number and a description. The engine adapter and the
// platform layer throw it; every procedure catches it and reports it in its own form.

#include <QString>
#include <exception>
#include <string>

namespace tv {

namespace err {
constexpr int kOutOfMemory = 7;
constexpr int kBadFileName = 52;
constexpr int kFileNotFound = 53;
constexpr int kFileAlreadyExists = 58;
constexpr int kDeviceUnavailable = 68;
constexpr int kDiskFull = 61;
constexpr int kPermissionDenied = 70;
constexpr int kDiskNotReady = 71;
constexpr int kPathNotFound = 76;
constexpr int kItemNotFound = 3265;  // unknown field or collection item
constexpr int kDuplicate = 3022;     // a new record duplicates a unique index
constexpr int kFieldTooLong = 3163;  // a value is longer than its field
constexpr int kSyntaxError = 3075;   // a criteria or sort text does not parse
constexpr int kNoCurrentRecord = 3021;
constexpr int kNotUpdatable = 3027;
constexpr int kNoEditPending = 3020;
constexpr int kDatabaseLocked = 3260;
constexpr int kDatabaseCorrupt = 3049;
constexpr int kNotADatabase = 3343;
constexpr int kDatabaseNotFound = 3024;
constexpr int kCatalogueClosed = 3420;  // the catalogue's connection was closed
constexpr int kDialogCancelled = 32755;
}  // namespace err

class TvError : public std::exception {
public:
    TvError(int number, QString description)
        : m_number(number), m_description(std::move(description)), m_what(m_description.toStdString())
    {}
    int number() const noexcept { return m_number; }
    const QString &description() const noexcept { return m_description; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    int m_number;
    QString m_description;
    std::string m_what;
};

// The error numbers 68 to 71: device unavailable, permission denied, disk not ready.
inline bool isDriveError(int number) { return number >= 68 && number <= 71; }

// True for an error of a catalogue write that is a failure of the catalogue itself, not of the
// record being written: the disk is full (or the file reached the size limit), the catalogue
// is read-only, locked by another process past the busy timeout, damaged, no longer open, or
// its file cannot be read or written. Every later write would fail the same way. Refusals of
// one record (a duplicate, a value that does not fit) are not. Only meaningful for errors the
// catalogue raised; a song file's read errors carry some of the same numbers.
bool isCatalogueFailure(const TvError &e);

// Maps a system errno onto the numbers the system tests (ENODEV/ENXIO/ENOMEDIUM 68,
// EACCES/EPERM/EROFS 70, EIO 71, ENOENT 53, ENOSPC/EDQUOT/EFBIG 61, ENOMEM 7, EEXIST 58); any
// other errno keeps a number of its own (10000 + errno) with the system's description. A file
// that reached the size limit (EFBIG) is reported as a full disk is, with the system's text.
int errorNumberFromErrno(int errnum);
TvError errorFromErrno(int errnum);

}  // namespace tv
