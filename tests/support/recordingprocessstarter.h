#pragma once
// Records the programs the code starts instead of starting them; installed while it lives.
// failWith makes every start fail with that reason.

#include "app/processstart.h"

#include <QList>

namespace tv::test {

class RecordingProcessStarter : public ProcessStarter {
public:
    struct Start {
        QString program;
        QStringList args;
    };

    RecordingProcessStarter() { setProcessStarter(this); }
    ~RecordingProcessStarter() override { setProcessStarter(nullptr); }
    RecordingProcessStarter(const RecordingProcessStarter &) = delete;
    RecordingProcessStarter &operator=(const RecordingProcessStarter &) = delete;

    bool startDetached(const QString &program, const QStringList &args, QString *error) override
    {
        starts.append({program, args});
        if (failWith.isEmpty())
            return true;
        if (error)
            *error = failWith;
        return false;
    }

    QList<Start> starts;
    QString failWith;
};

}  // namespace tv::test
