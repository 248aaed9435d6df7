#pragma once
// The file-system steps of the file menu, none of which ever replaces an existing file: a copy
// made afresh beside nothing, and a move that is a rename on one file system and a checked
// copy followed by the removal of the source across file systems. Every step throws TvError
// (errorFromErrno, 58 "File already exists" for a target that is there) and leaves no partial
// file behind.
//
//   tv::FileMove mv(src, dst);
//   mv.place();                 // the file is at dst (the source of a copy is still there)
//   try { updateRecord(); } catch (...) { mv.undo(); throw; }
//   mv.finish();                // a copy's source removed; throws, and then undo() restores

#include <QByteArray>
#include <QString>

namespace tv {

// The error of a target that is already there.
[[noreturn]] void throwFileAlreadyExists();

// True when both paths name the same existing entry (same disk, same inode, a final symbolic
// link not followed): a second spelling of one name, not another file. A link and the file it
// reaches are two entries.
bool sameFile(const QString &a, const QString &b);

// True when the folder that would hold path lies on the same file system as the entry at other
// (a symbolic link where other is one). False when either cannot be examined.
bool sameFileSystem(const QString &path, const QString &other);

// Copies the plain file src to dst, which must not exist (58 otherwise). The copy is flushed to
// its disk and its size checked against the source's; it keeps the source's permission bits
// and modification time. On any failure a partly written dst is removed.
void copyFileNoReplace(const QString &src, const QString &dst);

class FileMove {
public:
    FileMove(const QString &src, const QString &dst) : m_src(src), m_dst(dst) {}
    ~FileMove() = default;
    FileMove(const FileMove &) = delete;
    FileMove &operator=(const FileMove &) = delete;

    // Puts the file at dst: a rename that refuses an existing dst, or, when dst lies on another
    // file system, a checked copy (the source stays until finish()). A symbolic link moves as
    // a link: an absolute one as it is; a relative one is written anew at dst with a text that
    // reaches the same file from there, and the old link stays until finish().
    void place();
    // After place(): removes the source of a copy; nothing to do after a rename.
    void finish();
    // After place() (and a failed finish()): the file back at src as before, dst gone. Never
    // throws; a step that fails here leaves both names rather than none. Does nothing once
    // finish() has removed a copy's source.
    void undo() noexcept;

    bool copied() const { return m_copied; }

private:
    void placeRelativeLink(const QByteArray &text);

    QString m_src;
    QString m_dst;
    bool m_placed = false;
    bool m_copied = false;
    bool m_finished = false;
};

// The removal of a file in two steps, so that the catalogue's commit can come between them:
// takeAway() renames the file to a hidden name in its own folder (never replacing anything),
// so its name is gone and a folder that does not let it go refuses here, with nothing
// changed; finish() removes it for good; undo() gives it its name back.
//
//   tv::FileRemoval removal(path);
//   removal.takeAway();
//   try { commit(); } catch (...) { removal.undo(); throw; }
//   removal.finish();
class FileRemoval {
public:
    explicit FileRemoval(const QString &path) : m_path(path) {}
    FileRemoval(const FileRemoval &) = delete;
    FileRemoval &operator=(const FileRemoval &) = delete;

    // Throws TvError (errorFromErrno) when the file cannot be renamed.
    void takeAway();
    // After takeAway(): removes the file. When that fails, the file gets its name back and
    // TvError is thrown.
    void finish();
    // After takeAway(): the file under its own name again. Never throws.
    void undo() noexcept;

private:
    QString m_path;
    QByteArray m_aside;  // the hidden name while the file is taken away
};

// For tests on a machine that cannot mount a second file system: the rename step reports
// "cross-device link", so that every move takes the copy road.
void setRenameCrossesFileSystems(bool on);

}  // namespace tv
