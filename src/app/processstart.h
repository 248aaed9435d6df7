#pragma once
// Starting another program without waiting for it: always with an argument list, never
// through a shell. Tests install a recorder in its place.

#include <QString>
#include <QStringList>

namespace tv {

class ProcessStarter {
public:
    virtual ~ProcessStarter() = default;
    // Starts program with args as a process of its own. On failure returns false and puts the
    // system's reason into *error.
    virtual bool startDetached(const QString &program, const QStringList &args, QString *error) = 0;
};

// The real starter (QProcess::startDetached) unless a test installed another.
ProcessStarter &processStarter();
// Installs s (not owned); nullptr goes back to the real starter.
void setProcessStarter(ProcessStarter *s);

}  // namespace tv
