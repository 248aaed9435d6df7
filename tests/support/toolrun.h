#pragma once
// A program the tests start and wait for (a packaging or validating tool, an installed
// program): its exit code and both output streams.
//
//   const tv::test::ToolRun r = tv::test::runTool("dpkg-deb", {"-f", deb, "Depends"});
//   QVERIFY2(r.exitCode == 0, qPrintable(r.err));

#include <QProcess>
#include <QString>
#include <QStringList>

namespace tv::test {

struct ToolRun {
    int exitCode = -1;  // -1: it did not start, crashed, or did not finish in time
    QString out;
    QString err;
    QString all() const { return out + err; }
};

inline ToolRun runTool(const QString &program, const QStringList &args, const QString &workingDir = QString(),
                       int timeoutMs = 240000)
{
    QProcess p;
    if (!workingDir.isEmpty())
        p.setWorkingDirectory(workingDir);
    p.start(program, args);
    ToolRun r;
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

}  // namespace tv::test
