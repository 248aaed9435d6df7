/*
 * Translates errno values into the program's error numbers, wraps them with the system's text in a
 * TvError, and tells which numbers mean that the catalogue itself failed. That last test relies on
 * the offset of 10000 the mapping gives to unlisted values.
 */
#include "tverror.h"

#include <cerrno>
#include <cstring>

namespace tv {

int errorNumberFromErrno(int errnum)
{
    switch (errnum) {
    case ENODEV:
    case ENXIO:
    case ENOMEDIUM:
        return err::DeviceUnavailable;
    case EACCES:
    case EPERM:
    case EROFS:
        return err::PermissionDenied;
    case EIO:
        return err::DiskNotReady;
    case ENOENT:
        return err::FileNotFound;
    case ENOTDIR:
        return err::PathNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return err::DiskFull;
    case ENOMEM:
        return err::OutOfMemory;
    case EEXIST:
        return err::FileAlreadyExists;
    default:
        // EBUSY, 16 on Linux, becomes 10016, clear of the named numbers below 10000.
        return 10000 + errnum;
    }
}

bool isCatalogueFailure(const TvError &e)
{
    switch (e.number()) {
    case err::DiskFull:
    case err::NotUpdatable:
    case err::DatabaseLocked:
    case err::DatabaseCorrupt:
    case err::NotADatabase:
    case err::DatabaseNotFound:
    case err::CatalogueClosed:
    case err::DeviceUnavailable:
    case err::PermissionDenied:
    case err::DiskNotReady:
        return true;
    default:
        // Strictly greater, so 10000 itself, which errno 0 would give, does not count.
        return e.number() > 10000;   // any other system error of the catalogue's file
    }
}

TvError errorFromErrno(int errnum)
{
    return TvError(errorNumberFromErrno(errnum), QString::fromLocal8Bit(std::strerror(errnum)));
}

}  // namespace tv
