#pragma once
// A test's own program folder and settings file in a temporary folder, so that no test sees
// or changes the user's settings, log or catalogue; the executable's folder is the sandbox's
// "bin" (absent unless a test makes it), so nothing left beside the test's executable counts.
// Also resets the shared values and the session's end. Everything goes back when the object
// goes.

#include "app/activitylog.h"
#include "app/programfolder.h"
#include "app/sessionend.h"
#include "app/settings.h"
#include "app/sharedvalues.h"

#include <QTemporaryDir>

namespace tv::test {

class AppSandbox {
public:
    AppSandbox()
    {
        setProgramFolderOverride(m_dir.path());
        setSettingsFile(m_dir.filePath(QStringLiteral("settings.ini")));
        setExecutableFolderOverride(m_dir.filePath(QStringLiteral("bin")));
        resetShared();
        resetSessionEnd();
        resetLogRefusal();
    }
    ~AppSandbox()
    {
        setProgramFolderOverride({});
        setSettingsFile({});
        setExecutableFolderOverride({});
        resetShared();
        resetSessionEnd();
        resetLogRefusal();
    }
    AppSandbox(const AppSandbox &) = delete;
    AppSandbox &operator=(const AppSandbox &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    QString settingsFile() const { return m_dir.filePath(QStringLiteral("settings.ini")); }

private:
    QTemporaryDir m_dir;
};

}  // namespace tv::test
