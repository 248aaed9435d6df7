#pragma once
// The one error type of the system: a number and a description. The engine adapter and the
// platform layer throw it; every procedure catches it and reports it in its own form.

#include <QString>
#include <exception>
#include <string>

namespace tv {

namespace err {
constexpr int OutOfMemory = 7;
constexpr int BadFileName = 52;
constexpr int FileNotFound = 53;
constexpr int FileAlreadyExists = 58;
constexpr int DeviceUnavailable = 68;
constexpr int DiskFull = 61;
constexpr int PermissionDenied = 70;
constexpr int DiskNotReady = 71;
constexpr int PathNotFound = 76;
constexpr int ItemNotFound = 3265;      // unknown field or collection item
constexpr int Duplicate = 3022;         // a new record duplicates a unique index
constexpr int FieldTooLong = 3163;      // a value is longer than its field
constexpr int SyntaxError = 3075;       // a criteria or sort text does not parse
constexpr int NoCurrentRecord = 3021;
constexpr int NotUpdatable = 3027;
constexpr int NoEditPending = 3020;
constexpr int DatabaseLocked = 3260;
constexpr int DatabaseCorrupt = 3049;
constexpr int NotADatabase = 3343;
constexpr int DatabaseNotFound = 3024;
constexpr int CatalogueClosed = 3420;   // the catalogue's connection was closed
constexpr int DialogCancelled = 32755;
}  // namespace err

class TvError : public std::exception {
public:
    TvError(int number, QString description)
        : m_number(number), m_description(std::move(description)), m_what(m_description.toStdString())
    {
    }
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
