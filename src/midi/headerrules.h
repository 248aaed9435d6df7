#pragma once
// The header rules: the musical facts of a song file, found by fixed byte patterns in its
// header window (the first 320 bytes). Nothing here parses chunks or events; every fact comes
// from the first occurrence of its marker at positions 1 to 319 of the window, bytes taken as
// they stand. Pure code: no widgets, no catalogue, no file access.

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace tv {

// Size of the header window read from a song file.
constexpr int kHeaderWindowSize = 320;

// Error numbers of the header and playing-time rules (thrown as TvError).
namespace HeaderError {
constexpr int kInvalidCall = 5;      // a value byte a rule needs lies beyond the window
constexpr int kDivisionByZero = 11;  // a tempo of 0 microseconds per quarter note
}  // namespace HeaderError

struct HeaderFacts {
    qint16 tempo = 120;  // beats per minute
    QString copyrightNotice;
    QString keySign;
    qint16 midiFormat = 0;
    QString title;  // empty when the rules ran without the title
    QString timeSign;
    qint16 numberOfTracks = 1;
};

// All rules over one window (only its first 320 bytes count). withTitle false skips the title
// rule, as an update does, so that a broken track name cannot fail it. Throws TvError
// (HeaderError numbers) for a needed value byte beyond the window and for a tempo of 0; the
// rules run in the order tempo, copyright, key, format, title, time signature, tracks and the
// first that fails decides the error.
HeaderFacts readHeaderFacts(QByteArrayView window, bool withTitle = true);

// The tempo rule alone (also used when playback times a song). Throws as above.
qint16 readTempo(QByteArrayView window);

// The key signature text for the bytes sf (taken unsigned) and mi.
QString keySignText(quint8 sf, quint8 mi);

// The time signature text: a blank, nn, " /", a blank, 2 to the power dd, all in decimal.
// Every dd of a byte is written out exactly (2^255 has 77 digits).
QString timeSignText(quint8 nn, quint8 dd);

// Windows-1252, one character per byte. 0x80 to 0x9F map as that code page does; its five
// unassigned bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the control characters of the same
// value (U+0081 ...), so no byte is lost and every byte gives exactly one character.
QString decodeWindows1252(QByteArrayView bytes);

// The playing time of a song from the device's length (sixteenth notes) and its tempo.
struct PlayingTime {
    qint32 length = 0;  // the length stored: 0 when the device reported more than 200000
    int hours = 0;      // normalised: seconds < 60, minutes < 60; hours may exceed 23
    int minutes = 0;
    int seconds = 0;
    QString text() const;  // "HH:MM:SS" (more hour digits when there are more)
    // The stored date/time value: that time of day on the base date 1899-12-30, a whole day
    // more for every 24 hours.
    QDateTime value() const;
};

// len > 200000 counts as 0 (so does a negative len). q := bpm * 4; m := len div q;
// s := (len / q - m) * 60 rounded half to even; then 60 s carry into a minute, 60 min into an
// hour. Throws TvError 11 for bpm 0.
PlayingTime playingTime(qint64 deviceLength, int bpm);

}  // namespace tv
