// The settings store and the program folder rules.

#include "app/programfolder.h"
#include "app/scriptedprompts.h"
#include "app/settings.h"

#include "support/appsandbox.h"
#include "support/specialfile.h"

#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

// Checks the key and value store of the settings, the reading of flag texts and the places where
// the program keeps its files. Tests that touch the store build an AppSandbox first and then reach
// the same file from two sides: through the store's calls and directly at the path the sandbox
// names. The two tests of folder locations point an XDG variable at a temporary folder instead and
// put the old value back at their end. A slot ending in _data supplies rows, and Qt Test runs its
// partner once per row.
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
    void programFolderIsTheUsersDataFolder();
    void userStoreIsWhereItWasKept();
    void specialSettingsFileIsNeitherReadNorWritten_data();
    void specialSettingsFileIsNeitherReadNorWritten();
};

void TestSettings::keysAreTheSystemsNames()
{
    const QStringList keys{
        tv::key::DatabaseName,    tv::key::XPos,       tv::key::YPos,       tv::key::ScanFlag,   tv::key::Viewer,
        tv::key::Mixer,           tv::key::Sequencer1, tv::key::Sequencer2, tv::key::Sequencer3, tv::key::Sequencer4,
        tv::key::kActiveSequencer};
    // Compared by position, so both lists must stay in the same order. The last name has a blank
    // and a small first letter; values already stored are found only under these exact spellings.
    QCOMPARE(keys, (QStringList{"DatabaseName", "XPos", "YPos", "ScanFlag", "Viewer", "Mixer", "Sequencer1",
                                "Sequencer2", "Sequencer3", "Sequencer4", "active Sequencer"}));
}

void TestSettings::absentKeyGivesCallersDefault()
{
    tv::test::AppSandbox box;
    QCOMPARE(tv::getSetting(tv::key::Viewer), QString());
    QCOMPARE(tv::getSetting(tv::key::XPos, QStringLiteral("1200")), QStringLiteral("1200"));
    // Reading with a default leaves no trace: the key is still absent after "1200" was handed
    // back.
    QVERIFY(!tv::hasSetting(tv::key::XPos));
    tv::saveSetting(tv::key::XPos, QString());
    QVERIFY(tv::hasSetting(tv::key::XPos));
    // written, though empty: the empty text, not the default
    QCOMPARE(tv::getSetting(tv::key::XPos, QStringLiteral("1200")), QString());
}

void TestSettings::valuesLandInConfigGroupOfTheIni()
{
    tv::test::AppSandbox box;
    tv::saveSetting(tv::key::kActiveSequencer, QStringLiteral("Sequencer3"));
    tv::saveSetting(tv::key::DatabaseName, QStringLiteral("/music/my catalogue.mdb"));
    // Qt's own INI reader looks at the file, so group and key names are checked without the
    // store's help. The part before the slash is the group, and the reader undoes the escaping of
    // the blank in the key.
    QSettings raw(box.settingsFile(), QSettings::IniFormat);
    QCOMPARE(raw.value(QStringLiteral("Config/active Sequencer")).toString(), QStringLiteral("Sequencer3"));
    QCOMPARE(raw.value(QStringLiteral("Config/DatabaseName")).toString(), QStringLiteral("/music/my catalogue.mdb"));
    QCOMPARE(tv::getSetting(tv::key::kActiveSequencer), QStringLiteral("Sequencer3"));
}

// Each text holds something the INI format treats specially: a comma splits lists, a semicolon
// starts a comment, quotes and backslashes escape, blanks at the ends are trimmed, and a leading
// "@Variant(" marks a serialised value.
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
    tv::saveSetting(tv::key::DatabaseName, text);
    QCOMPARE(tv::getSetting(tv::key::DatabaseName), text);
}

void TestSettings::handWrittenValueWithCommasIsOneText()
{
    tv::test::AppSandbox box;
    {
        // The inner block closes the file, which flushes the text before the store reads it.
        QFile ini(box.settingsFile());
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Text));
        // Without quotes, QSettings takes this value as the list "/music/Rock" and
        // "Pop/tuneVAULT.mdb", and a list of two gives an empty text when turned into a string.
        // The store has to return the whole line instead.
        ini.write("[Config]\nDatabaseName=/music/Rock, Pop/tuneVAULT.mdb\n");
    }
    QCOMPARE(tv::getSetting(tv::key::DatabaseName), QStringLiteral("/music/Rock, Pop/tuneVAULT.mdb"));
}

void TestSettings::flagTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("on");
    QTest::newRow("1") << "1" << true;
    QTest::newRow("0") << "0" << false;
    // A number other than 0 counts as on, so "-1" is on, while a text that is no number is off
    // like the empty one.
    QTest::newRow("other number") << "-1" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("not a number") << "yes" << false;
}

void TestSettings::flagTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, on);
    QCOMPARE(tv::settingIsOn(text), on);
}

void TestSettings::programFolderIsTheUsersDataFolder()
{
    // by the XDG rules, whatever the application object is called and wherever the executable is
    QTemporaryDir home;
    // A null array means the variable was not set, an empty one that it was set to nothing. The
    // end of the test tells them apart, to unset the variable or restore its value.
    const QByteArray before = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    const QString data = home.filePath(QStringLiteral("tuneVAULT32"));
    // The temporary folder starts empty, so this call must be what creates the folder tested next.
    QCOMPARE(tv::programFolder(), data);
    QVERIFY(QFileInfo(data).isDir());  // made when missing
    QCOMPARE(tv::defaultDatabasePath(), data + QStringLiteral("/tuneVAULT.mdb"));
    QVERIFY(tv::programFolder() != QDir::cleanPath(QCoreApplication::applicationDirPath()));
    if (before.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", before);
}

void TestSettings::userStoreIsWhereItWasKept()
{
    // the file the store names is the one the INI format of the user scope has always used
    QTemporaryDir config;
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // Built only to ask Qt for its path. Organisation and application are both kAppName, which is
    // why the name appears twice in tuneVAULT32/tuneVAULT32.ini.
    const QSettings qt(QSettings::IniFormat, QSettings::UserScope, tv::kAppName, tv::kAppName);
    QCOMPARE(tv::settingsFilePath(), qt.fileName());
    QCOMPARE(tv::settingsFilePath(), config.filePath(QStringLiteral("tuneVAULT32/tuneVAULT32.ini")));
    if (before.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", before);
}

void TestSettings::specialSettingsFileIsNeitherReadNorWritten_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("folder") << "folder";
}

void TestSettings::specialSettingsFileIsNeitherReadNorWritten()
{
    QFETCH(QString, kind);
    tv::test::AppSandbox box;
    // Must exist before the first store call, because the message about the refused file is
    // expected here. Both rows expect exactly one message, so a new sandbox has to count as a new
    // run.
    tv::ScriptedPrompts prompts;
    const QString ini = box.settingsFile();
    QVERIFY(tv::test::makeSpecialFile(kind, ini));
    // opening the FIFO would wait for a writer for ever
    QCOMPARE(tv::getSetting(tv::key::XPos, QStringLiteral("7")), QStringLiteral("7"));
    QVERIFY(!tv::hasSetting(tv::key::DatabaseName));
    tv::saveSetting(tv::key::DatabaseName, QStringLiteral("/music/songs.mdb"));
    // the run keeps what it stored; the file stays what it was
    QCOMPARE(tv::getSetting(tv::key::DatabaseName), QStringLiteral("/music/songs.mdb"));
    QVERIFY(tv::hasSetting(tv::key::DatabaseName));
    QVERIFY(tv::test::isSpecialFileOf(kind, ini));
    // QSettings makes this lock file beside the INI file when it writes, so its absence shows that
    // no write was begun.
    QVERIFY(!QFile::exists(ini + QStringLiteral(".lock")));
    // one message for the whole run
    QCOMPARE(prompts.count(), 1);
    QCOMPARE(prompts.last().text,
             QStringLiteral("The settings file '%1' is not a regular file. tuneVAULT32 neither reads nor writes it "
                            "and runs with its default settings.")
                 .arg(ini));
    QCOMPARE(prompts.last().buttons, tv::Buttons::OK);
    QCOMPARE(prompts.last().icon, tv::Icon::Exclamation);
    QCOMPARE(prompts.last().title, QStringLiteral("tuneVAULT32"));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
