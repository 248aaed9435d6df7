#pragma once
// What the benchmarks share: the song files they generate (small real songs: a title, "Song
// number n", a tempo, a time signature, then notes) and running a child process to its end.

#include <QByteArray>
#include <QElapsedTimer>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace bench {

// With notes pairs of note-on and note-off (8 bytes each) after the headers.
inline QByteArray songBytes(int n, int notes = 40)
{
    const QByteArray title = "Song number " + QByteArray::number(n);
    QByteArray t;
    t += QByteArray("\x00\xFF\x03", 3) + char(title.size()) + title;
    t += QByteArray("\x00\xFF\x51\x03\x07\xA1\x20", 7);
    t += QByteArray("\x00\xFF\x58\x04\x04\x02\x18\x08", 8);
    for (int i = 0; i < notes; ++i)
        t += QByteArray("\x00\x90\x3C\x64\x60\x80\x3C\x00", 8);
    t += QByteArray("\x00\xFF\x2F\x00", 4);
    QByteArray out("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60", 14);
    out += "MTrk";
    const quint32 len = quint32(t.size());
    out += char(len >> 24);
    out += char(len >> 16);
    out += char(len >> 8);
    out += char(len);
    return out + t;
}

struct Spawned {
    bool started = false;
    double seconds = 0;  // wall time from the start to the end
    int status = 0;      // as wait4 gives it
    struct rusage usage {};
};

// Runs args (args[0] looked up on PATH when it holds no '/') with its standard output to
// outFile, its standard error to errFile unless that is empty, and waits for its end.
// The argument vector of args for posix_spawn (pointing into args).
inline std::vector<char *> argvOf(std::vector<QByteArray> &args)
{
    std::vector<char *> argv;
    for (QByteArray &b : args)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    return argv;
}

inline Spawned spawnAndWait(std::vector<QByteArray> args, const char *outFile = "/dev/null",
                            const char *errFile = nullptr)
{
    std::vector<char *> argv = argvOf(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (errFile)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile, O_WRONLY, 0);
    Spawned s;
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    s.started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!s.started)
        return s;
    ::wait4(pid, &s.status, 0, &s.usage);
    s.seconds = double(t.nsecsElapsed()) / 1e9;
    return s;
}

}  // namespace bench
