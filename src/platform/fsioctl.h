#pragma once
// The ioctls that ask a mounted file system for its label and UUID. Both ask the file system
// itself, so they need no access to the device. The headers of older systems lack them.

#include <linux/ioctl.h>
#include <sys/ioctl.h>

#ifndef FS_IOC_GETFSLABEL
#define FS_IOC_GETFSLABEL _IOR(0x94, 49, char[256])
#endif

namespace tv {

struct FsUuid2 {
    unsigned char len;
    unsigned char uuid[16];
};

}  // namespace tv

#ifndef FS_IOC_GETFSUUID
#define FS_IOC_GETFSUUID _IOR(0x15, 0, struct tv::FsUuid2)
#endif
