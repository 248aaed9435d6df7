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
        return err::DiskFull;
    case ENOMEM:
        return err::OutOfMemory;
    case EEXIST:
        return err::FileAlreadyExists;
    default:
        return 10000 + errnum;
    }
}

TvError errorFromErrno(int errnum)
{
    return TvError(errorNumberFromErrno(errnum), QString::fromLocal8Bit(std::strerror(errnum)));
}

}  // namespace tv
