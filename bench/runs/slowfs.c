// A slow disk for the benchmark of the cataloguing runs: a read-only pass-through of a local
// folder that waits a millisecond in every lookup or stat, open, read and folder listing, as
// a USB stick, a memory card or a network share makes each system call wait on the device.
//
//   slowfs FOLDER MOUNTPOINT [COUNTFILE]
//
// Serves requests in parallel (a thread each, up to 64) with no attribute or entry caching
// (attr_timeout=0, entry_timeout=0), in the foreground until it is unmounted. With COUNTFILE,
// SIGUSR1 writes the requests served since the last SIGUSR1 there (lookups and stats, opens,
// reads, listings: "getattr open read readdir readlink total") and starts counting again.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static int g_root = -1;   // the folder served
static const char *g_countFile = NULL;

enum { kGetattr, kOpen, kRead, kReaddir, kReadlink, kKinds };
static _Atomic long g_counts[kKinds];

static void count(int kind)
{
    ++g_counts[kind];
}

// Writes n in decimal at p; the end.
static char *put_number(char *p, long n)
{
    char digits[24];
    int k = 0;
    do
        digits[k++] = (char)('0' + n % 10);
    while ((n /= 10) > 0);
    while (k > 0)
        *p++ = digits[--k];
    return p;
}

static void on_usr1(int sig)
{
    (void)sig;
    char line[256];
    char *p = line;
    long total = 0;
    for (int i = 0; i < kKinds; ++i) {
        const long n = g_counts[i];
        g_counts[i] = 0;
        total += n;
        p = put_number(p, n);
        *p++ = ' ';
    }
    p = put_number(p, total);
    *p++ = '\n';
    const int fd = open(g_countFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        if (write(fd, line, (size_t)(p - line)) < 0)
            (void)0;
        close(fd);
    }
}

static void wait_on_device(void)
{
    const struct timespec ms = {0, 1000000};
    nanosleep(&ms, NULL);
}

// A path of the file system as one relative to the folder served.
static const char *rel(const char *path)
{
    while (*path == '/')
        ++path;
    return *path ? path : ".";
}

static void *sf_init(struct fuse_conn_info *conn, struct fuse_config *cfg)
{
    (void)conn;
    cfg->attr_timeout = 0;
    cfg->entry_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->use_ino = 1;
    return NULL;
}

static int sf_getattr(const char *path, struct stat *st, struct fuse_file_info *fi)
{
    count(kGetattr);
    wait_on_device();
    const int r = fi ? fstat((int)fi->fh, st) : fstatat(g_root, rel(path), st, AT_SYMLINK_NOFOLLOW);
    return r == 0 ? 0 : -errno;
}

static int sf_readlink(const char *path, char *buf, size_t size)
{
    count(kReadlink);
    wait_on_device();
    const ssize_t n = readlinkat(g_root, rel(path), buf, size - 1);
    if (n < 0)
        return -errno;
    buf[n] = '\0';
    return 0;
}

static int sf_readdir(const char *path, void *buf, fuse_fill_dir_t filler, off_t off, struct fuse_file_info *fi,
                      enum fuse_readdir_flags flags)
{
    (void)off;
    (void)fi;
    (void)flags;
    count(kReaddir);
    wait_on_device();
    const int fd = openat(g_root, rel(path), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return -errno;
    DIR *d = fdopendir(fd);
    if (!d) {
        close(fd);
        return -errno;
    }
    struct dirent *e;
    while ((e = readdir(d)) != NULL) {
        struct stat st;
        memset(&st, 0, sizeof st);
        st.st_ino = e->d_ino;
        st.st_mode = (mode_t)(e->d_type << 12);
        if (filler(buf, e->d_name, &st, 0, 0))
            break;
    }
    closedir(d);
    return 0;
}

static int sf_open(const char *path, struct fuse_file_info *fi)
{
    count(kOpen);
    wait_on_device();
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    const int fd = openat(g_root, rel(path), O_RDONLY);
    if (fd < 0)
        return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int sf_read(const char *path, char *buf, size_t size, off_t off, struct fuse_file_info *fi)
{
    (void)path;
    count(kRead);
    wait_on_device();
    const ssize_t n = pread((int)fi->fh, buf, size, off);
    return n < 0 ? -errno : (int)n;
}

static int sf_release(const char *path, struct fuse_file_info *fi)
{
    (void)path;
    close((int)fi->fh);
    return 0;
}

static const struct fuse_operations ops = {
    .getattr = sf_getattr,
    .readlink = sf_readlink,
    .open = sf_open,
    .read = sf_read,
    .release = sf_release,
    .readdir = sf_readdir,
    .init = sf_init,
};

int main(int argc, char *argv[])
{
    if (argc != 3 && argc != 4) {
        fprintf(stderr, "usage: slowfs FOLDER MOUNTPOINT [COUNTFILE]\n");
        return 2;
    }
    if (argc == 4) {
        g_countFile = argv[3];
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sa.sa_handler = on_usr1;
        sa.sa_flags = SA_RESTART;
        sigaction(SIGUSR1, &sa, NULL);
    }
    g_root = open(argv[1], O_RDONLY | O_DIRECTORY);
    if (g_root < 0) {
        perror(argv[1]);
        return 1;
    }
    char *args[] = {argv[0], argv[2], "-f", "-o", "ro,fsname=slowfs,max_threads=64", NULL};
    return fuse_main(5, args, &ops, NULL);
}
