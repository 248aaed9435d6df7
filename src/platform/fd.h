#pragma once
// Owns one file descriptor and closes it when it goes, so that no return or throw leaks it.
//
//   tv::Fd fd(::open(path, O_RDONLY | O_CLOEXEC));
//   if (fd.get() < 0) throw tv::errorFromErrno(errno);

#include <cerrno>
#include <unistd.h>

namespace tv {

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;

    int get() const { return m_fd; }

    // Closes now and returns the close's own failure as an errno (0 on success): a network or
    // removable disk may only tell at this point that written data did not reach it.
    int close()
    {
        const int fd = m_fd;
        m_fd = -1;
        if (fd < 0)
            return 0;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

}  // namespace tv
