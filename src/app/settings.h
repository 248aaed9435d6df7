#pragma once
// The settings store: text values of application "tuneVAULT32", group "Config", kept in the
// user's configuration folder. Reading a key never written gives the caller's default.

#include "platform/appname.h"

#include <QString>

namespace tv {

namespace key {
inline const QString DatabaseName = QStringLiteral("DatabaseName");
inline const QString XPos = QStringLiteral("XPos");
inline const QString YPos = QStringLiteral("YPos");
inline const QString ScanFlag = QStringLiteral("ScanFlag");
inline const QString Viewer = QStringLiteral("Viewer");
inline const QString Mixer = QStringLiteral("Mixer");
inline const QString Sequencer1 = QStringLiteral("Sequencer1");
inline const QString Sequencer2 = QStringLiteral("Sequencer2");
inline const QString Sequencer3 = QStringLiteral("Sequencer3");
inline const QString Sequencer4 = QStringLiteral("Sequencer4");
inline const QString kActiveSequencer = QStringLiteral("active Sequencer");
// The JACK MIDI port that Play sends the song to; empty or absent: the built-in synthesizer.
inline const QString kMidiOutput = QStringLiteral("MidiOutput");
}  // namespace key

inline const QString kSettingsGroup = QStringLiteral("Config");

QString getSetting(const QString &key, const QString &defaultValue = {});
void saveSetting(const QString &key, const QString &value);
// True when the key has been written.
bool hasSetting(const QString &key);

// The catalogue the window opens: DatabaseName where it has been stored, else spDefault (the
// default catalogue in the program's folder, defaultDatabasePath()). The window asks for
// another file while this one is not there; the command line uses it as it is.
QString storedDatabaseName(const QString &spDefault);

// A key's text read as a flag: "0" or empty is off, any other number is on.
bool settingIsOn(const QString &value);

// The INI file of the store: the user's configuration folder + "/tuneVAULT32/tuneVAULT32.ini".
// When it is there but no regular file (a FIFO, a folder), it is neither read nor written:
// one message says so, and the values of the run are kept for the run only.
QString settingsFilePath();

// Points the store at an INI file of the caller's (for tests); an empty path goes back to the
// user's own store.
void setSettingsFile(const QString &iniPath);

}  // namespace tv
