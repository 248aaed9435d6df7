#pragma once
// A test's own program folder and settings file in a temporary folder, so that no test sees
// or changes the user's settings, log or catalogue. Also resets the shared values. Everything
// goes back when the object goes.

#include "app/programfolder.h"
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
        setCatalogueTemplateOverride(m_dir.filePath(QStringLiteral("no-template")));
        resetShared();
    }
    ~AppSandbox()
    {
        setProgramFolderOverride({});
        setSettingsFile({});
        setCatalogueTemplateOverride({});
        resetShared();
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
