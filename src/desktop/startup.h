#pragma once
// Start-up pieces: the splash window, window centring and locating the catalogue file.

#include "app/prompts.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QTimer;

namespace tv {
class TvError;
}

namespace tv {

// Places window: without parent centred on its screen, with parent centred over the parent
// (whole window frames, integer halves).
void CenterForm(QWidget *window, QWidget *parent = nullptr);

// How the main window's copy of sfGetDatabaseName treats the files it finds. The lookup
// editors' copies give none of these: they only ask for a file that is not there.
struct CatalogueChoice {
    // Makes the empty first catalogue at a path (throws TvError): on the first start (no
    // DatabaseName stored, nothing at spDefault and no catalogue left beside the executable).
    std::function<void(const QString &)> create;
    // Throws TvError when the file at a path is no catalogue the program can open (foreign,
    // damaged schema). Must not write to the file.
    std::function<void(const QString &)> check;
    // Makes a consistent copy of the catalogue at one path in a new file at another, never
    // overwriting one (throws TvError): a catalogue left beside the executable by an earlier
    // build is taken over as its copy in the program's folder.
    std::function<void(const QString &from, const QString &to)> copy;
    // Reports a refused file (the error given) and returns the user's answer: Retry looks at
    // the same file again, Ignore asks for another one as for a missing file, Abort gives up.
    std::function<Answer(const TvError &)> refused;
};

// Locates the catalogue file: DatabaseName, or spDefault when that was never stored; while
// no file is there, asks with the open-file dialog "tuneVAULT Open database" (preset with the
// name looked for) and stores the choice. Returns the path of an existing file, or the empty
// text when the user cancelled the dialog (or answered Abort to a refused file). closeSplash:
// the main window's form, which closes a visible splash before it shows the dialog.
// With choice.refused, a path that is no regular file (a FIFO, a folder) is refused without
// being opened, and so is a file that choice.check refuses.
// With choice.create, the first start takes over a catalogue left beside the executable by an
// earlier build (its log taken over), or else makes the empty catalogue at spDefault, without a
// dialog. With choice.copy, a catalogue so taken over (on the first start, or recorded as
// DatabaseName by an earlier start) is copied once to spDefault while nothing is there, and
// the copy is recorded as DatabaseName; the old file stays where it was. When the copy fails
// the old file is used where it lies, and taken over at a later start.
// A file choice.check refuses as damaged is reported with the command that repairs it.
QString sfGetDatabaseName(const QString &spDefault, bool closeSplash = false, const CatalogueChoice &choice = {});

// The File menu's "Open catalogue": the open-file dialog "tuneVAULT Open database" at once
// (preset with current), and the file chosen checked as at start-up (choice.check and
// choice.refused; a file that is no regular file is refused unopened). Retry looks at the same
// file again, Ignore asks for another, Abort gives up. Returns the file accepted, or the empty
// text when the user cancelled the dialog or gave up. Stores nothing.
QString sfChooseDatabase(const QString &current, const CatalogueChoice &choice);

// The dialog both use, preset with name (empty: none), starting in its folder where that
// exists, else in the program's folder.
FileDialogRequest openDatabaseRequest(const QString &name);

// The start entry's order: the splash, then load() with the main window hidden (a splash that
// closes meanwhile only closes), then the main window shown behind the splash, which brings it
// forward when it closes. Returns load()'s result; the window is shown only when it is true.
bool startWithSplash(QWidget &mainWindow, const std::function<bool()> &load);

// The splash window: borderless, topmost without taking the focus, no task bar entry; closes
// itself after 3000 ms (Timer1) or at once on a click.
class frmSplash : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShowMilliseconds = 3000;

    explicit frmSplash(QWidget *parent = nullptr);
    ~frmSplash() override;

    // Creates a splash (deleted when it closes), centres it on the screen, shows and paints it
    // at once and starts its timer. The window of afterClose is made visible and raised when
    // the splash closes. Replaces a splash that is still up.
    static frmSplash *showSplash(QWidget *afterClose = nullptr);
    // The splash that is up, or nullptr.
    static frmSplash *active();
    // Closes the splash that is up, if any.
    static void closeActive();

    // The window made visible and raised when the splash closes (none: nothing is shown).
    void setAfterClose(QWidget *window) { m_afterClose = window; }

    // Closes the splash at once.
    void closeSplash();
    QTimer *Timer1() const { return m_timer; }

signals:
    void splashClosed();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer *m_timer;
    QPointer<QWidget> m_afterClose;
};

}  // namespace tv
