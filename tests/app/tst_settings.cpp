// The settings store and the program folder rules.

#include "app/programfolder.h"
#include "app/settings.h"

#include "support/appsandbox.h"

#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void keysAreTheSystemsNames();
    void absentKeyGivesCallersDefault();
    void valuesLandInConfigGroupOfTheIni();
    void textsSurviveTheStore_data();
    void textsSurviveTheStore();
    void handWrittenValueWithCommasIsOneText();
    void flagTexts_data();
    void flagTexts();
    void programFolderIsTheExecutablesWhenWritable();
    void templateIsCopiedOnlyWhereNothingIs();
};

void TestSettings::keysAreTheSystemsNames()
{
    const QStringList keys{tv::key::DatabaseName, tv::key::XPos,       tv::key::YPos,       tv::key::ScanFlag,
                           tv::key::Viewer,       tv::key::Mixer,      tv::key::Sequencer1, tv::key::Sequencer2,
                           tv::key::Sequencer3,   tv::key::Sequencer4, tv::key::ActiveSequencer};
    QCOMPARE(keys, (QStringList{"DatabaseName", "XPos", "YPos", "ScanFlag", "Viewer", "Mixer", "Sequencer1",
                                "Sequencer2", "Sequencer3", "Sequencer4", "active Sequencer"}));
}

void TestSettings::absentKeyGivesCallersDefault()
{
    tv::test::AppSandbox box;
    QCOMPARE(tv::GetSetting(tv::key::Viewer), QString());
    QCOMPARE(tv::GetSetting(tv::key::XPos, QStringLiteral("1200")), QStringLiteral("1200"));
    QVERIFY(!tv::HasSetting(tv::key::XPos));
    tv::SaveSetting(tv::key::XPos, QString());
    QVERIFY(tv::HasSetting(tv::key::XPos));
    // written, though empty: the empty text, not the default
    QCOMPARE(tv::GetSetting(tv::key::XPos, QStringLiteral("1200")), QString());
}

void TestSettings::valuesLandInConfigGroupOfTheIni()
{
    tv::test::AppSandbox box;
    tv::SaveSetting(tv::key::ActiveSequencer, QStringLiteral("Sequencer3"));
    tv::SaveSetting(tv::key::DatabaseName, QStringLiteral("/music/my catalogue.mdb"));
    QSettings raw(box.settingsFile(), QSettings::IniFormat);
    QCOMPARE(raw.value(QStringLiteral("Config/active Sequencer")).toString(), QStringLiteral("Sequencer3"));
    QCOMPARE(raw.value(QStringLiteral("Config/DatabaseName")).toString(), QStringLiteral("/music/my catalogue.mdb"));
    QCOMPARE(tv::GetSetting(tv::key::ActiveSequencer), QStringLiteral("Sequencer3"));
}

void TestSettings::textsSurviveTheStore_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("comma") << "/music/Rock, Pop/tuneVAULT.mdb";
    QTest::newRow("semicolon and equals") << "/music/a;b=c.mdb";
    QTest::newRow("quotes") << "\"quoted\" name";
    QTest::newRow("blanks at the ends") << "  /music/x.mdb  ";
    QTest::newRow("umlauts") << "/Musik/Grüße/ö.mdb";
    QTest::newRow("backslash") << "C:\\old\\tuneVAULT.mdb";
    QTest::newRow("looks like a variant") << "@Variant(x)";
}

void TestSettings::textsSurviveTheStore()
{
    QFETCH(QString, text);
    tv::test::AppSandbox box;
    tv::SaveSetting(tv::key::DatabaseName, text);
    QCOMPARE(tv::GetSetting(tv::key::DatabaseName), text);
}

void TestSettings::handWrittenValueWithCommasIsOneText()
{
    tv::test::AppSandbox box;
    {
        QFile ini(box.settingsFile());
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Text));
        ini.write("[Config]\nDatabaseName=/music/Rock, Pop/tuneVAULT.mdb\n");
    }
    QCOMPARE(tv::GetSetting(tv::key::DatabaseName), QStringLiteral("/music/Rock, Pop/tuneVAULT.mdb"));
}

void TestSettings::flagTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("on");
    QTest::newRow("1") << "1" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("other number") << "-1" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("not a number") << "yes" << false;
}

void TestSettings::flagTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, on);
    QCOMPARE(tv::SettingIsOn(text), on);
}

void TestSettings::programFolderIsTheExecutablesWhenWritable()
{
    // The test runs from the build folder, which is writable.
    QCOMPARE(tv::ProgramFolder(), QDir::cleanPath(QCoreApplication::applicationDirPath()));
    QCOMPARE(tv::DefaultDatabasePath(), QCoreApplication::applicationDirPath() + QStringLiteral("/tuneVAULT.mdb"));
    // an installed copy whose folder cannot take files: the user's data folder
    QStandardPaths::setTestModeEnabled(true);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                         + QStringLiteral("/tuneVAULT32");
    QCOMPARE(tv::ProgramFolderFor(QStringLiteral("/no/such/installed/bin")), data);
    QVERIFY(QFileInfo(data).isDir());
    QStandardPaths::setTestModeEnabled(false);
}

void TestSettings::templateIsCopiedOnlyWhereNothingIs()
{
    tv::test::AppSandbox box;
    const QString tmpl = box.filePath(QStringLiteral("template.mdb"));
    {
        QFile f(tmpl);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("empty catalogue");
    }
    QFile::setPermissions(tmpl, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    tv::setCatalogueTemplateOverride(tmpl);
    QCOMPARE(tv::DefaultCatalogueTemplate(), tmpl);

    const QString target = box.filePath(QStringLiteral("user/tuneVAULT.mdb"));
    QVERIFY(tv::ProvideCatalogueFromTemplate(target));
    QVERIFY(QFileInfo(target).isWritable());
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("empty catalogue"));
    }
    // an existing catalogue is never overwritten
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("my songs");
    }
    QVERIFY(tv::ProvideCatalogueFromTemplate(target));
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("my songs"));

    tv::setCatalogueTemplateOverride(box.filePath(QStringLiteral("missing.mdb")));
    QVERIFY(tv::DefaultCatalogueTemplate().isEmpty());
    QVERIFY(!tv::ProvideCatalogueFromTemplate(box.filePath(QStringLiteral("other.mdb"))));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
