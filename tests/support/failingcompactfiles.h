#pragma once
// The file operations of "Repair and compact" with one failure put in: they run on disk
// (DiskCompactFiles) except for one chosen call, which throws TvError 71 "Disk not ready"
// instead, once. The call is named by its operation and, for those on a file, the end of the
// file's name; every call is recorded as "operation name" (the file's name without its folder).
//
//   tv::test::FailingCompactFiles files(tv::test::FailingCompactFiles::Op::Remove, "tuneVAULT.BAK");
//   CompactTuneVault(path, prompts, calls, files);
//   QVERIFY(files.failed());

#include "catalogue/compact.h"
#include "platform/tverror.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <optional>

namespace tv::test {

class FailingCompactFiles : public CompactFiles {
public:
    enum class Op { Exists, Remove, Rename, Hold, SalvageHeld, CompactHeld, CopyHeld, ReplaceHeld, Compact };

    // No operation given: nothing fails.
    explicit FailingCompactFiles(std::optional<Op> op = std::nullopt, QString fileEnding = {})
        : m_op(op), m_ending(std::move(fileEnding))
    {}

    bool failed() const { return m_failed; }
    QStringList calls;

    bool exists(const QString &path) override
    {
        enter(Op::Exists, "exists", path);
        return m_disk.exists(path);
    }
    void remove(const QString &path) override
    {
        enter(Op::Remove, "remove", path);
        m_disk.remove(path);
    }
    void rename(const QString &from, const QString &to) override
    {
        enter(Op::Rename, "rename", to);
        m_disk.rename(from, to);
    }
    void hold(const QString &catalogue) override
    {
        enter(Op::Hold, "hold", catalogue);
        m_disk.hold(catalogue);
    }
    bool salvageHeld(const QString &repaired) override
    {
        enter(Op::SalvageHeld, "salvageHeld", repaired);
        return m_disk.salvageHeld(repaired);
    }
    void compactHeld(const QString &target, const QString &locale) override
    {
        enter(Op::CompactHeld, "compactHeld", target);
        m_disk.compactHeld(target, locale);
    }
    void copyHeld(const QString &target) override
    {
        enter(Op::CopyHeld, "copyHeld", target);
        m_disk.copyHeld(target);
    }
    void replaceHeld(const QString &source) override
    {
        enter(Op::ReplaceHeld, "replaceHeld", source);
        m_disk.replaceHeld(source);
    }
    // Letting go of the hold cannot fail (it is what cleans up after a failure).
    void release() override
    {
        calls << QStringLiteral("release");
        m_disk.release();
    }
    void compact(const QString &source, const QString &target, const QString &locale) override
    {
        enter(Op::Compact, "compact", target);
        m_disk.compact(source, target, locale);
    }

private:
    void enter(Op op, const char *name, const QString &path)
    {
        const QString file = QFileInfo(path).fileName();
        calls << (file.isEmpty() ? QString::fromLatin1(name) : QString::fromLatin1(name) + QLatin1Char(' ') + file);
        if (m_failed || m_op != op || !file.endsWith(m_ending))
            return;
        m_failed = true;
        throw TvError(71, QStringLiteral("Disk not ready"));
    }

    DiskCompactFiles m_disk;
    std::optional<Op> m_op;
    QString m_ending;
    bool m_failed = false;
};

}  // namespace tv::test
