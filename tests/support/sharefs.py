#!/usr/bin/python3
# A pass-through file system that presents a local folder as a network share:
#   sharefs.py FOLDER MOUNTPOINT FSNAME SUBTYPE [silent]
# mounts FOLDER at MOUNTPOINT with the given source name and subtype ("nas:/music", "sshfs")
# and serves it, read-only, in the foreground until it is unmounted. "silent" makes a share
# whose server is gone: asked about any file (getattr, statfs), its root among them, it
# never answers.
import errno
import os
import sys
import threading

from fusepy import FUSE, FuseOSError, Operations


class PassThrough(Operations):
    def __init__(self, root, silent=False):
        self.root = root
        self.silent = silent

    def _hang_on_root(self, path):
        if self.silent:
            threading.Event().wait()   # never set

    def _path(self, path):
        return os.path.join(self.root, path.lstrip('/'))

    def getattr(self, path, fh=None):
        self._hang_on_root(path)
        try:
            st = os.lstat(self._path(path))
        except OSError as e:
            raise FuseOSError(e.errno)
        keys = ('st_mode', 'st_nlink', 'st_size', 'st_uid', 'st_gid', 'st_atime', 'st_mtime', 'st_ctime')
        return {k: getattr(st, k) for k in keys}

    def statfs(self, path):
        self._hang_on_root(path)
        st = os.statvfs(self._path(path))
        keys = ('f_bavail', 'f_bfree', 'f_blocks', 'f_bsize', 'f_favail', 'f_ffree', 'f_files', 'f_flag',
                'f_frsize', 'f_namemax')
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
    silent = sys.argv[5:6] == ['silent']
    FUSE(PassThrough(folder, silent), mountpoint, foreground=True, ro=True, fsname=fsname, subtype=subtype)
