#pragma once
// What the scan, update and compare windows share: modeless, no maximise button, fixed size,
// centred over the main window, which is minimised and locked while the window is open. The
// window's close box, Escape and a plain close() do nothing (only its "E&xit" button closes
// it); closing by the program (closeByProgram) and by the end of the desktop session is
// allowed, and during a run it stops the run at its next check and closes after.
// On closing the main window comes back, unlocked, re-reads the catalogue and ends find mode.

#include <QDialog>
#include <QElapsedTimer>

namespace tv {

class MainHost;

class ProcessWindow : public QDialog {
    Q_OBJECT
public:
    ~ProcessWindow() override;
    bool isRunning() const { return m_running; }
    // Closes the window as "E&xit" does (used by it).
    void closeByProgram();

protected:
    ProcessWindow(MainHost &host, const QString &objectName);
    MainHost &host() const { return m_host; }

    // Centres the window over the main window and locks the main window (bProcessActive).
    void openOverHost();
    // A run begins or ends; at its end a close asked for during the run is carried out.
    void setRunning(bool running);
    // During a run: true at most once per screen refresh, so that labels and progress bars are
    // not repainted for every file or record.
    bool screenDue();
    // Steps of closing before the main window is unlocked.
    virtual void beforeUnlock() {}

    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    MainHost &m_host;
    bool m_locked = false;
    bool m_running = false;
    bool m_closeAfterRun = false;
    bool m_closeAllowed = false;
    QElapsedTimer m_shown;
};

}  // namespace tv
