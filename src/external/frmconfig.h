#pragma once
// frmConfig, "tuneVAULT32 Config": the four sequencer programs and which one is active, the
// mixer, the text viewer and the scan option. Every change is written to the settings at once
// (no OK or Cancel); "&Back" closes the dialog.
//
//   tv::openConfig(mainWindow, true);    // toolbar "config", menu 401, StartSequenzer, StartMixer
//   tv::openConfig(mainWindow, false);   // StartSequenzer when the active sequencer has no path
//
// Tests put their own opener in place (setConfigOpener), so that no modal dialog waits.

#include <QDialog>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace Ui {
class frmConfig;
}

namespace tv {

struct MidiOutputPort;

// The file dialog's filter: programs on Linux carry no extension, so every file of a folder is
// offered; the dialog lists only those the user may execute (and the folders).
inline const QString kProgramFilter = QStringLiteral("Program (*)|*");
inline const QString kSelectExeTitle = QStringLiteral("tuneVAULT Select Exe-File");
// The first entry of the MIDI output list, which plays through the built-in synthesizer.
inline const QString kBuiltInSynthesizer = QStringLiteral("Built-in synthesizer");

class frmConfig : public QDialog {
    Q_OBJECT
public:
    explicit frmConfig(QWidget *parent = nullptr);
    ~frmConfig() override;

    // Runs the file dialog; returns the chosen program's full path, or an empty text when the
    // user cancelled. The path is also kept (chosenPath()).
    QString fDlgConfig();
    QString chosenPath() const { return m_chosenPath; }

    // The controls; sequencer rows are 1 to 4, option buttons 0 to 3.
    QLineEdit *txtSequenzer(int row) const;
    QRadioButton *optSeq(int index) const;
    QLineEdit *txtMixer() const;
    QLineEdit *txtViewer() const;
    QCheckBox *Check1() const;
    // The MIDI output: the built-in synthesizer, then the JACK MIDI ports offered when the
    // dialog opened (their pretty names beside them), each entry's data the port's name
    // ("" for the built-in synthesizer). A port chosen before that is not there now is listed
    // all the same, so the choice stays until the user makes another.
    QComboBox *cboMidiOutput() const;
    QPushButton *cmdBack() const;
    // The "..." button of sequencer row 1 to 4.
    QPushButton *cmdSequenzer(int row) const;
    QPushButton *cmdMixer() const;
    QPushButton *cmdViewer() const;

private:
    void Form_Load();
    // A "..." button: the file dialog, the choice stored under key (and as the active
    // sequencer when row's option button is selected), then the box refilled from the key.
    void browse(QLineEdit *box, const QString &key, int optIndex);
    void fillMidiOutputs();

    std::unique_ptr<Ui::frmConfig> m_ui;  // the layout, from frmconfig.ui
    QString m_chosenPath;
    QString m_startFolder;
};

// Opens frmConfig over parent: modal (returns when it has been closed) or not (returns at once;
// a dialog already open that way comes to the front).
void openConfig(QWidget *parent, bool modal);

// The MIDI ports the dialog offers for "kMidiOutput": set by the program (JACK's MIDI inputs);
// without one, only the built-in synthesizer is offered.
using MidiPortLister = std::function<QList<MidiOutputPort>()>;
void setMidiPortLister(MidiPortLister lister);

// Replaces what openConfig does (for tests); an empty function goes back to the dialog.
using ConfigOpener = std::function<void(QWidget *parent, bool modal)>;
void setConfigOpener(ConfigOpener opener);

}  // namespace tv
