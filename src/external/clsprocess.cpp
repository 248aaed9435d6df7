#include "clsprocess.h"

#include <QFileInfo>
#include <QProcess>

namespace tv {

namespace {

// How long Exec waits to learn whether the program could be started at all.
constexpr int kStartWait = 30000;

}  // namespace

clsProcess::clsProcess() = default;

clsProcess::~clsProcess()
{
    if (!m_process)
        return;
    if (m_process->state() == QProcess::NotRunning) {
        delete m_process;
        return;
    }
    // Deleting a QProcess kills its program; one still running is meant to go on after the
    // launch ends (the catalogue closing while it runs), so its object is let go on purpose.
    m_process->disconnect();
    m_process = nullptr;
}

void clsProcess::Exec()
{
    if (m_process)
        return;
    m_process = new QProcess;
    m_process->setProgram(m_programName);
    if (!m_arguments.isEmpty())
        m_process->setArguments({m_arguments});
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    m_process->setInputChannelMode(QProcess::ForwardedInputChannel);
    m_process->start();
    if (!m_process->waitForStarted(kStartWait) || m_process->error() == QProcess::FailedToStart) {
        m_startFailed = true;
        QString reason = m_process->errorString();
        if (m_programName.isEmpty())
            reason = QStringLiteral("no program named");
        else if (QFileInfo(m_programName).isAbsolute() && !QFileInfo::exists(m_programName))
            reason = QStringLiteral("No such file or directory");
        m_errorText = QStringLiteral("Cannot start \"%1\": %2").arg(m_programName, reason);
    }
}

bool clsProcess::IsTerminated()
{
    if (!m_process || m_startFailed)
        return true;
    if (m_process->state() == QProcess::NotRunning)
        return true;
    return m_process->waitForFinished(kTerminationWait) || m_process->state() == QProcess::NotRunning;
}

}  // namespace tv
