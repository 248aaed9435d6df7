#!/usr/bin/python3
# A pass-through file system that presents a local folder as a network share:
#   sharefs.py FOLDER MOUNTPOINT FSNAME SUBTYPE [--writable] [--direct-io] [--hold NAME CONTROL]
#              [--silent]
# mounts FOLDER at MOUNTPOINT with the given source name and subtype ("nas:/music", "sshfs")
# and serves it in the foreground until it is unmounted: read-only, unless --writable.
# --direct-io: files are opened for direct input and output, so that they cannot be mapped
#   into shared memory (mmap with MAP_SHARED fails with ENODEV), as on some network shares.
# --hold NAME CONTROL: the first read of a file named NAME makes the file CONTROL/reached and
#   waits until CONTROL/go exists, so that a test acts while a reader is held at that file.
# --silent: a share whose server is gone: asked about any file (getattr, statfs), its root
#   among them, it never answers.
import errno
import os
import sys
import threading
import time

from fusepy import FUSE, FuseOSError, Operations


class PassThrough(Operations):
    def __init__(self, root, writable, hold, control, silent):
        self.root = root
        self.writable = writable
        self.hold = hold
        self.control = control
        self.silent = silent

    def _hang(self):
        if self.silent:
            threading.Event().wait()   # never set

    def _path(self, path):
        return os.path.join(self.root, path.lstrip('/'))

    def _call(self, fn, *args):
        try:
            return fn(*args)
        except OSError as e:
            raise FuseOSError(e.errno)

    def _writes(self):
        if not self.writable:
            raise FuseOSError(errno.EROFS)

    def getattr(self, path, fh=None):
        self._hang()
        st = self._call(os.lstat, self._path(path))
        keys = ('st_mode', 'st_nlink', 'st_size', 'st_uid', 'st_gid', 'st_atime', 'st_mtime', 'st_ctime')
        return {k: getattr(st, k) for k in keys}

    def statfs(self, path):
        self._hang()
        st = self._call(os.statvfs, self._path(path))
        keys = ('f_bavail', 'f_bfree', 'f_blocks', 'f_bsize', 'f_favail', 'f_ffree', 'f_files', 'f_flag',
                'f_frsize', 'f_namemax')
        return {k: getattr(st, k) for k in keys}

    def readdir(self, path, fh):
        return ['.', '..'] + os.listdir(self._path(path))

    def access(self, path, mode):
        if not os.access(self._path(path), mode):
            raise FuseOSError(errno.EACCES)

    def open(self, path, flags):
        if flags & (os.O_WRONLY | os.O_RDWR):
            self._writes()
        return self._call(os.open, self._path(path), flags & ~(os.O_CREAT | os.O_EXCL))

    def create(self, path, mode, fi=None):
        self._writes()
        return self._call(os.open, self._path(path), os.O_RDWR | os.O_CREAT, mode)

    def read(self, path, size, offset, fh):
        if self.hold and os.path.basename(path) == self.hold:
            self.hold = None
            open(os.path.join(self.control, 'reached'), 'w').close()
            while not os.path.exists(os.path.join(self.control, 'go')):
                time.sleep(0.01)
        return self._call(os.pread, fh, size, offset)

    def write(self, path, data, offset, fh):
        self._writes()
        return self._call(os.pwrite, fh, data, offset)

    def truncate(self, path, length, fh=None):
        self._writes()
        if fh is not None:
            self._call(os.ftruncate, fh, length)
        else:
            self._call(os.truncate, self._path(path), length)

    def fsync(self, path, datasync, fh):
        self._call(os.fsync, fh)

    def flush(self, path, fh):
        return 0

    def unlink(self, path):
        self._writes()
        self._call(os.unlink, self._path(path))

    def rename(self, old, new):
        self._writes()
        self._call(os.rename, self._path(old), self._path(new))

    def chmod(self, path, mode):
        self._writes()
        self._call(os.chmod, self._path(path), mode)

    def chown(self, path, uid, gid):
        self._writes()
        self._call(os.chown, self._path(path), uid, gid)

    def utimens(self, path, times=None):
        self._writes()
        self._call(os.utime, self._path(path), times)

    def release(self, path, fh):
        os.close(fh)


if __name__ == '__main__':
    folder, mountpoint, fsname, subtype = sys.argv[1:5]
    rest = sys.argv[5:]
    writable = '--writable' in rest
    options = {'direct_io': True} if '--direct-io' in rest else {}
    hold = control = None
    if '--hold' in rest:
        i = rest.index('--hold')
        hold, control = rest[i + 1], rest[i + 2]
    silent = '--silent' in rest
    FUSE(PassThrough(folder, writable, hold, control, silent), mountpoint, foreground=True, ro=not writable,
         fsname=fsname, subtype=subtype, **options)
