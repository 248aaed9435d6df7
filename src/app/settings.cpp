#include "settings.h"

#include <QSettings>
#include <memory>

namespace tv {

namespace {

QString g_iniPath;

std::unique_ptr<QSettings> openStore()
{
    std::unique_ptr<QSettings> s;
    if (g_iniPath.isEmpty())
        s = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, kAppName, kAppName);
    else
        s = std::make_unique<QSettings>(g_iniPath, QSettings::IniFormat);
    s->beginGroup(kSettingsGroup);
    return s;
}

}  // namespace

QString GetSetting(const QString &key, const QString &defaultValue)
{
    const auto s = openStore();
    const QVariant v = s->value(key);
    if (!v.isValid())
        return defaultValue;
    // A value written by hand without quotes and holding commas ("/music/Rock, Pop/...") is
    // read by the INI format as a list; it is one text all the same.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QStringLiteral(", "));
    return v.toString();
}

void SaveSetting(const QString &key, const QString &value)
{
    const auto s = openStore();
    s->setValue(key, value);
    s->sync();
}

bool HasSetting(const QString &key) { return openStore()->contains(key); }

bool SettingIsOn(const QString &value)
{
    bool ok = false;
    const double n = value.trimmed().toDouble(&ok);
    return ok && n != 0.0;
}

void setSettingsFile(const QString &iniPath) { g_iniPath = iniPath; }

}  // namespace tv
