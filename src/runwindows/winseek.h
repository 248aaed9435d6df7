#pragma once
// The folder scan: BrowseDialog picks a folder and checks its disk, the scan window frmWinSeek
// walks it (DirDiver, folderwalk.h) and hands every song file to GetScanData in add mode.
//
//   tv::BrowseDialog(mainWindow, &device);   // menu 202 / toolbar "scan"
//
// While the window is open the main window is minimised and locked (MainHost::
// setProcessWindowOpen); when it closes, the main window comes back and re-reads the catalogue.

#include "midi/folderwalk.h"
#include "runwindows/processwindow.h"

#include <QElapsedTimer>
#include <QStringList>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace Ui {
class frmWinSeek;
}

namespace tv {

class MainHost;
class Recordset;
class RecordBatch;
class SequencerDevice;
class frmWinSeek;

// The folder dialog (no title, from the top of the folder tree), sSearchPath, CheckDiskVolume,
// then the scan window. Returns the window opened (deleted when it closes), or nullptr. While
// a scan window is open, another call brings that window forward and returns it.
frmWinSeek *BrowseDialog(MainHost &host, SequencerDevice *device);

class frmWinSeek : public ProcessWindow {
    Q_OBJECT
public:
    // Capacity of the found-files list; more files in one walk abandon it ("Listfield full").
    static constexpr int kFoundFilesCapacity = 1000000;

    // Opens over the main window: caption "Searchpath " + sSearchPath, the main window
    // minimised and locked. device measures playing times when ScanFlag asks for them.
    frmWinSeek(MainHost &host, SequencerDevice *device);
    ~frmWinSeek() override;

    // The scan window that is open, or nullptr.
    static frmWinSeek *active();

    // "&Search" / "&Reset".
    void cmdSearch_Click();
    // "&Cancel" / "E&xit"; a click of the button acts on the caption it had when pressed.
    void cmdExit_Click();
    void ResetSearch();

    const QStringList &lstFoundFiles() const { return m_found; }
    void setFoundFilesCapacity(int capacity) { m_capacity = capacity; }

    QLabel *lblfound() const;
    QLabel *lblCount() const;
    QLabel *lblFoundFiles() const;
    QPushButton *cmdSearch() const;
    QPushButton *cmdExit() const;
    QProgressBar *prgSeek() const;

signals:
    // A file was handed on (after the yield due before its GetScanData); count as in lblCount.
    void fileHanded(const QString &path, int count);
    // The walk has ended (also after Cancel).
    void walkFinished();

protected:
    void beforeUnlock() override;

private:
    class Walk;
    friend class Walk;
    void setCaption(const QString &caption);
    // The caption of the folder the walk searches next, at screen rate.
    void showSearching(const QString &caption);
    void exitAs(const QString &caption);
    void showProgress(bool now);
    void runWalk();

    std::unique_ptr<Ui::frmWinSeek> m_ui;  // the layout, from winseek.ui
    SequencerDevice *m_device;

    QStringList m_found;
    int m_capacity = kFoundFilesCapacity;

    // What the labels and the progress bar are to show; written to the widgets at screen rate
    // during a walk.
    QString m_path;
    int m_count = 0;
    int m_progress = 0;
    int m_progressMax = 0;
    // A "...searching" caption not shown yet, and when the last one was.
    QString m_searching;
    QElapsedTimer m_captionShown;
};

}  // namespace tv
