#pragma once
// tunevault-cli run as a script runs it: a child process with the given arguments, its exit
// code, both output streams, and its standard output read back as JSON lines.
//
//   const tv::test::CliRun r = tv::test::runCli({"find", "--catalogue", path});
//   QCOMPARE(r.exitCode, 0);
//   QCOMPARE(r.lines.first().value("Title").toString(), "Pop");

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace tv::test {

struct CliRun {
    int exitCode = -1;         // -1: it crashed or did not finish within a minute
    QList<QJsonObject> lines;  // standard output's non-empty lines as JSON objects
    QByteArray stdOut;
    QByteArray stdErr;
};

inline QString cliPath() { return qEnvironmentVariable("TV_BINARY_DIR") + QStringLiteral("/tunevault-cli"); }

// The lines of out that are JSON objects (a line that is none is warned about and stands as an
// empty object, so counts stay honest).
inline QList<QJsonObject> jsonLines(const QByteArray &out)
{
    QList<QJsonObject> objects;
    for (const QByteArray &line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError e;
        const QJsonDocument d = QJsonDocument::fromJson(line, &e);
        if (e.error != QJsonParseError::NoError || !d.isObject())
            qWarning("not a JSON object: %s", line.constData());
        objects << d.object();
    }
    return objects;
}

inline CliRun runCli(const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(cliPath(), args);
    CliRun r;
    if (!p.waitForFinished(60000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.stdErr = p.readAllStandardError();
    r.stdOut = p.readAllStandardOutput();
    r.lines = jsonLines(r.stdOut);
    return r;
}

// A home of the test's own for a child: HOME, XDG_CONFIG_HOME and XDG_DATA_HOME in a temporary
// folder, so that the window's settings file and the catalogue in its data folder, which the
// command line uses without --catalogue, are the test's and never the user's.
//
//   tv::test::PrivateHome home;
//   home.setDatabaseName(catalogue.path());
//   runCli({"find"}, home.environment());
class PrivateHome {
public:
    QString path() const { return m_dir.path(); }
    QString settingsFile() const { return m_dir.filePath(QStringLiteral("config/tuneVAULT32/tuneVAULT32.ini")); }
    QString defaultCatalogue() const { return m_dir.filePath(QStringLiteral("data/tuneVAULT32/tuneVAULT.mdb")); }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
        return env;
    }
    // Writes DatabaseName into the settings file as the window stores it.
    void setDatabaseName(const QString &path) const
    {
        QSettings s(settingsFile(), QSettings::IniFormat);
        s.beginGroup(QStringLiteral("Config"));
        s.setValue(QStringLiteral("DatabaseName"), path);
        s.endGroup();
        s.sync();
    }

private:
    QTemporaryDir m_dir;
};

}  // namespace tv::test
