#pragma once
// What the cataloguing run tests share: a sandboxed program folder and settings, scripted
// prompts, a real empty catalogue, a volume lookup double naming every disk "MUSIC1", a fixed
// clock, a recorder for started programs, and a main window stand-in on a real data source
// that records how the run windows treat it. Song files are small real MIDI files.

#include "app/activitylog.h"
#include "app/mainhost.h"
#include "app/scriptedprompts.h"
#include "app/settings.h"
#include "app/sharedvalues.h"
#include "catalogue/database.h"
#include "catalogue/datasource.h"
#include "catalogue/engine.h"
#include "catalogue/recordset.h"

#include "support/appsandbox.h"
#include "support/fakeclock.h"
#include "support/fakevolumelookup.h"
#include "support/midibuilder.h"
#include "support/recordingprocessstarter.h"
#include "support/tempcatalogue.h"
#include "support/tempfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

namespace tv::test {

// The main window as the run windows see it.
class RunsHost : public MainHost {
public:
    explicit RunsHost(const QString &catalogue)
    {
        source.setDatabaseName(catalogue);
        source.setRecordSource(QStringLiteral("tabData"));
        source.Refresh();
    }
    ~RunsHost() override { source.closeDatabase(); }

    QWidget *hostWindow() override { return &window; }
    DataSource &catalogueSource() override { return source; }
    std::shared_ptr<Recordset> currentRecordset() override { return source.Recordset(); }
    void p_RefreshData() override
    {
        log << QStringLiteral("refresh");
        if (shared().bFoundRecords && !criteria.isEmpty())
            find(criteria);
        else
            source.Refresh();
    }
    void p_CheckDataForm() override { log << QStringLiteral("check"); }
    void setProcessWindowOpen(bool open) override
    {
        log << (open ? QStringLiteral("lock") : QStringLiteral("unlock"));
        locked = open;
        shared().bProcessActive = open;
    }
    void p_PlaymodeBtnDisable() override {}
    void p_PlaymodeBtnEnable() override {}
    void setWindowCaption(const QString &) override {}

    // Find mode with a search: the data source holds only the records matching criteria.
    void find(const QString &text)
    {
        criteria = text;
        source.Refresh();
        RecordsetPtr all = source.Recordset();
        all->setFilter(text);
        source.setRecordset(all->OpenRecordset());
        shared().bFoundRecords = true;
    }

    QWidget window;
    DataSource source;
    QStringList log;  // "lock", "unlock", "refresh", "check" in the order they came
    bool locked = false;
    QString criteria;
};

// Connections opened meanwhile wait 100 ms for another one's lock, not 3 s.
struct ShortBusyTimeout {
    ShortBusyTimeout() { setBusyTimeout(100); }
    ~ShortBusyTimeout() { setBusyTimeout(3000); }
    ShortBusyTimeout(const ShortBusyTimeout &) = delete;
    ShortBusyTimeout &operator=(const ShortBusyTimeout &) = delete;
};

struct RunsFixture {
    AppSandbox sandbox;
    ScriptedPrompts prompts;
    TempCatalogue catalogue;
    FakeVolumeLookup volumes{QStringLiteral("MUSIC1")};
    FakeClock clock;
    RecordingProcessStarter starter;
    TempFolder songs;  // may hold paths too long to name whole

    // A song file below the songs folder (folders made as needed); returns its full path.
    QString song(const QString &relative, const QString &title = QStringLiteral("Song")) const
    {
        const QString path = songs.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeSong(path, title);
        return path;
    }
    // Any other file below the songs folder.
    QString file(const QString &relative, const QByteArray &content = "text") const
    {
        const QString path = songs.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        test::midi::writeFile(path, content);
        return path;
    }
    QString root() const { return songs.path(); }

    static void writeSong(const QString &path, const QString &title, quint32 tempo = 500000)
    {
        const QByteArray t1 = test::midi::meta(0x03, title.toLatin1()) + test::midi::tempo(tempo)
                              + test::midi::endOfTrack();
        const QByteArray t2 = test::midi::noteOn(0, 60, 100) + test::midi::noteOff(0, 60, 96)
                              + test::midi::endOfTrack();
        QVERIFY(test::midi::writeFile(path, test::midi::smf(1, 96, {t1, t2})));
    }

    // A field of every record, read through another connection, in the table's order.
    QVariantList stored(const QString &field = QStringLiteral("LongName")) const
    {
        return TempCatalogue::storedValues(catalogue.path(), field);
    }
    QStringList storedNames() const
    {
        QStringList out;
        for (const QVariant &v : stored())
            out << v.toString();
        return out;
    }
    // The record of a path, field -> value (empty when there is none).
    QVariantMap record(const QString &longName) const
    {
        DatabasePtr db = Database::open(catalogue.path());
        RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
        QVariantMap out;
        const int li = rs->fieldIndex(QStringLiteral("LongName"));
        for (int i = 0; i < rs->RecordCount(); ++i) {
            const QVector<QVariant> row = rs->rowValues(i);
            if (row.at(li).toString() != longName)
                continue;
            for (int f = 0; f < rs->fieldCount(); ++f)
                out.insert(rs->fieldDef(f).name, row.at(f));
        }
        rs->Close();
        db->Close();
        return out;
    }
    // Adds records directly to the catalogue file.
    void addRecords(const QList<QVariantMap> &records) const
    {
        DatabasePtr db = Database::open(catalogue.path());
        RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
        for (const QVariantMap &r : records)
            TempCatalogue::addRecord(*rs, r);
        rs->Close();
        db->Close();
    }
    QByteArray logText() const
    {
        QFile f(logFilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList logLines() const
    {
        QStringList lines = QString::fromUtf8(logText()).split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
};

}  // namespace tv::test
