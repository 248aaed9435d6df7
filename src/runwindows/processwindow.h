#pragma once
// What the scan, update and compare windows share: modeless, no maximise button, fixed size,
// centred over the main window, which is minimised and locked while the window is open. The
// window's close box, Escape and a plain close() do nothing (only its "E&xit" button closes
// it); closing by the program (closeByProgram) and by the end of the desktop session is
// allowed, and during a run it stops the run at its next check and closes after.
// On closing the main window comes back, unlocked, re-reads the catalogue and ends find mode.

#include "app/prompts.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QString>

#include <functional>

class QAbstractButton;

namespace tv {

class MainHost;

// Prompts that bring a run window's labels up to date before every question: they are drawn at
// screen rate, so without this a message about a file could stand under an earlier file and
// count. show draws them; the questions go on to inner (the process-wide prompts when none).
class ShowingPrompts : public GuardedPrompts {
public:
    explicit ShowingPrompts(std::function<void()> show, Prompts *inner = nullptr)
        : GuardedPrompts(
            [show = std::move(show)] {
                show();
                return true;
            },
            inner)
    {}
};

// Connects the button's clicks to act, given the caption the button had when it was pressed:
// a key's click comes a moment after its press, and a press that waited in the queue may come
// after a run has ended, so a "&Cancel" pressed then must not act as the "E&xit" it reads by
// the time of the click.
void connectClickAsPressed(QAbstractButton *button, QObject *context, std::function<void(const QString &caption)> act);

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
    // During a run, after each file or record: a yield to the event loop (input, "&Cancel",
    // the close box, repaints are delivered here) when a few milliseconds have passed since the
    // last one, and at the first call of a run. A yield after every file cost the walk more
    // than its own work where a file is found catalogued.
    void yieldDue();
    // Steps of closing before the main window is unlocked.
    virtual void beforeUnlock() {}

    // At the end of a run, before its button's caption changes from "&Cancel" to "E&xit":
    // input that came meanwhile is delivered while the button still reads "&Cancel".
    static void deliverPendingInput();

    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    MainHost &m_host;
    bool m_locked = false;
    bool m_running = false;
    bool m_closeAfterRun = false;
    bool m_closeAllowed = false;
    QElapsedTimer m_shown;
    QElapsedTimer m_yielded;
};

}  // namespace tv
