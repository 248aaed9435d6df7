/*
 * Hands out one process-wide starter: the installed replacement if there is one, otherwise a
 * stateless one built on QProcess.
 */
#include "processstart.h"

#include <QProcess>

namespace tv {

namespace {

class QtProcessStarter final : public ProcessStarter {
public:
    bool startDetached(const QString &program, const QStringList &args, QString *error) override
    {
        QProcess p;
        p.setProgram(program);
        p.setArguments(args);
        // The child reads end-of-file at once instead of sharing this program's standard input.
        p.setStandardInputFile(QProcess::nullDevice());
        if (p.startDetached())
            return true;
        // The error text is optional; a null pointer skips it.
        if (error)
            *error = p.errorString();
        return false;
    }
};

QtProcessStarter g_real;
ProcessStarter *g_installed = nullptr;

}  // namespace

ProcessStarter &processStarter() { return g_installed ? *g_installed : g_real; }

void setProcessStarter(ProcessStarter *s) { g_installed = s; }

}  // namespace tv
