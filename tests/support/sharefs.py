#!/usr/bin/python3
# A pass-through file system that presents a local folder as a network share:
#   sharefs.py FOLDER MOUNTPOINT FSNAME SUBTYPE
# mounts FOLDER at MOUNTPOINT with the given source name and subtype ("nas:/music", "sshfs")
# and serves it, read-only, in the foreground until it is unmounted.
import errno
import os
import sys

from fusepy import FUSE, FuseOSError, Operations


class PassThrough(Operations):
    def __init__(self, root):
        self.root = root

    def _path(self, path):
        return os.path.join(self.root, path.lstrip('/'))

    def getattr(self, path, fh=None):
        try:
            st = os.lstat(self._path(path))
        except OSError as e:
            raise FuseOSError(e.errno)
        keys = ('st_mode', 'st_nlink', 'st_size', 'st_uid', 'st_gid', 'st_atime', 'st_mtime', 'st_ctime')
        return {k: getattr(st, k) for k in keys}

    def readdir(self, path, fh):
        return ['.', '..'] + os.listdir(self._path(path))

    def open(self, path, flags):
        if flags & (os.O_WRONLY | os.O_RDWR):
            raise FuseOSError(errno.EROFS)
        return os.open(self._path(path), os.O_RDONLY)

    def read(self, path, size, offset, fh):
        return os.pread(fh, size, offset)

    def release(self, path, fh):
        os.close(fh)


if __name__ == '__main__':
    folder, mountpoint, fsname, subtype = sys.argv[1:5]
    FUSE(PassThrough(folder), mountpoint, foreground=True, ro=True, fsname=fsname, subtype=subtype)
