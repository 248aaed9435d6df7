#include "settings.h"

#include "programfolder.h"
#include "prompts.h"

#include <QDir>
#include <QHash>
#include <QSettings>
#include <QStandardPaths>
#include <memory>

namespace tv {

namespace {

QString g_iniPath;
// A settings file that is refused (see settingsFilePath): the values of this run are kept
// here, and the file is neither read nor written.
QHash<QString, QString> g_unstored;
bool g_refusalShown = false;

std::unique_ptr<QSettings> openStore()
{
    const QString path = settingsFilePath();
    if (isSpecialFile(path)) {
        if (!g_refusalShown) {
            g_refusalShown = true;
            prompts().message(QStringLiteral("The settings file '%1' is not a regular file. tuneVAULT32 neither reads "
                                             "nor writes it and runs with its default settings.")
                                  .arg(path),
                              Buttons::OK, Icon::Exclamation, kAppName);
        }
        return nullptr;
    }
    auto s = std::make_unique<QSettings>(path, QSettings::IniFormat);
    s->beginGroup(kSettingsGroup);
    return s;
}

}  // namespace

QString settingsFilePath()
{
    if (!g_iniPath.isEmpty())
        return g_iniPath;
    // Where the INI format of the user's scope keeps application kAppName of organisation
    // kAppName.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QLatin1Char('/') + kAppName + QLatin1Char('/') + kAppName + QStringLiteral(".ini");
}

QString getSetting(const QString &key, const QString &defaultValue)
{
    const auto s = openStore();
    if (!s)
        return g_unstored.value(key, defaultValue);
    const QVariant v = s->value(key);
    if (!v.isValid())
        return defaultValue;
    // A value written by hand without quotes and holding commas ("/music/Rock, Pop/...") is
    // read by the INI format as a list; it is one text all the same.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QStringLiteral(", "));
    return v.toString();
}

void saveSetting(const QString &key, const QString &value)
{
    const auto s = openStore();
    if (!s) {
        g_unstored.insert(key, value);
        return;
    }
    s->setValue(key, value);
    s->sync();
}

bool hasSetting(const QString &key)
{
    const auto s = openStore();
    return s ? s->contains(key) : g_unstored.contains(key);
}

QString storedDatabaseName(const QString &spDefault)
{
    return hasSetting(key::DatabaseName) ? getSetting(key::DatabaseName) : spDefault;
}

bool settingIsOn(const QString &value)
{
    bool ok = false;
    const double n = value.trimmed().toDouble(&ok);
    return ok && n != 0.0;
}

void setSettingsFile(const QString &iniPath)
{
    g_iniPath = iniPath;
    g_unstored.clear();
    g_refusalShown = false;
}

}  // namespace tv
