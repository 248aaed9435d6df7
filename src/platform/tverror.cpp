/*
 * Maps system errno values to the program's error numbers, and decides from such a number whether
 * the catalogue itself has failed.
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
    case ENOMEDIUM: return err::kDeviceUnavailable;
    case EACCES:
    case EPERM:
    case EROFS: return err::kPermissionDenied;
    case EIO: return err::kDiskNotReady;
    case ENOENT: return err::kFileNotFound;
    case ENOTDIR: return err::kPathNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return err::kDiskFull;
    case ENOMEM: return err::kOutOfMemory;
    case EEXIST: return err::kFileAlreadyExists;
    // EINVAL (22) becomes 10022, above the range of the numbers isCatalogueFailure() lists by
    // name.
    default: return 10000 + errnum;
    }
}

bool isCatalogueFailure(const TvError &e)
{
    switch (e.number()) {
    case err::kDiskFull:
    case err::kNotUpdatable:
    case err::kDatabaseLocked:
    case err::kDatabaseCorrupt:
    case err::kNotADatabase:
    case err::kDatabaseNotFound:
    case err::kCatalogueClosed:
    case err::kDeviceUnavailable:
    case err::kPermissionDenied:
    case err::kDiskNotReady: return true;
    // A missing file (53) or a duplicate record (3022) ends here as false, 10022 as true.
    default: return e.number() > 10000;  // any other system error of the catalogue's file
    }
}

TvError errorFromErrno(int errnum)
{
    // strerror() answers in the locale's encoding, hence the local 8-bit conversion.
    return TvError(errorNumberFromErrno(errnum), QString::fromLocal8Bit(std::strerror(errnum)));
}

}  // namespace tv
