#pragma once
// What the update and compare windows share: a run over the found records of the main
// window's record set, one button that starts it and one that reads "&Cancel" while it runs
// and "E&xit" when idle, a progress bar along the bottom edge. The window cannot start a run
// over an empty found set. On closing, a log that got lines is shown (ShowLogIfWritten).

#include "catalogue/recordset.h"
#include "runwindows/processwindow.h"

#include "platform/tverror.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tv {

class ReadAhead;

inline const QString kRunExit = QStringLiteral("E&xit");
inline const QString kRunCancel = QStringLiteral("&Cancel");

class RecordRunWindow : public ProcessWindow {
    Q_OBJECT
public:
    struct Names {
        QString window, caption, doneCaption;
        QString run, runText, cancel, progress;
        QString label;         // name of a label above the buttons; empty: none
        QString countCaption;  // the caption of a run: this, the count, " records"
    };

    // The run button: when a run may start, beforeRun(), the caption with the found set's
    // count (decimal, no leading blank), then run().
    void runClicked();

    // "&Cancel": bRunning := false and the done caption (the run stops after the record in
    // hand). "E&xit": closes the window. Any other caption: nothing. A click of the button acts
    // on the caption it had when it was pressed.
    void cancelClicked();

signals:
    // After each record and the yield due after it (i counted from 1).
    void recordDone(int i);

protected:
    RecordRunWindow(MainHost &host, const Names &names);

    virtual void beforeRun() {}
    virtual void run() = 0;

    // The main record set, when a run may start over it now.
    RecordsetPtr runnableSet();
    // The start of a run: the main record set and its count, bRunning := true, progress
    // maximum, run button off, "&Cancel" with the focus. nullptr (and nothing done) when no
    // run may start now.
    RecordsetPtr beginRun(int *count);
    // Steps at its end, also after an error: "E&xit", progress 0, run button on, the record
    // set at its first record, the window restored, the done caption.
    void endRun(const RecordsetPtr &rs);

    struct RunResult {
        int done = 0;                    // records handed to the step
        std::optional<TvError> failure;  // the error that ended the run
    };
    // The loop of a run over count records of rs from its current record, with the main
    // window's controls not fed meanwhile: each record's LongName to step; then the progress
    // bar (at screen rate, and at the last record) with shown(i), a yield to the event loop
    // when one is due (yieldDue: Cancel is delivered there), recordDone(i); after the record in hand the run stops when
    // bRunning is false, else it moves to the next record. An error of step, of a record
    // without a path or of the record set ends the run and is returned. With ahead, the paths
    // of the records to come are added to it in the run's order, ReadAhead::kWindow and more
    // ahead of the record in hand, for step to take.
    RunResult runRecords(const RecordsetPtr &rs, int count, const std::function<void(const QString &)> &step,
                         const std::function<void(int)> &shown = {}, ReadAhead *ahead = nullptr);
    // The prompts for the steps of a run: before every question the progress bar and shown()
    // are brought up to the record in hand (the records done before it).
    Prompts &runPrompts() { return m_showing; }
    QProgressBar *progress() const { return m_prg; }
    QPushButton *runButton() const { return m_run; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *label() const { return m_label; }
    void beforeUnlock() override;

private:
    void cancelAs(const QString &caption);
    void showRecordInHand();

    QString m_doneCaption;
    QString m_countCaption;
    QLabel *m_label = nullptr;
    QPushButton *m_run;
    QPushButton *m_cancel;
    QProgressBar *m_prg;
    bool m_empty = false;
    // What showRecordInHand draws during runRecords.
    const std::function<void(int)> *m_runShown = nullptr;
    int m_runDone = -1;
    ShowingPrompts m_showing{[this] { showRecordInHand(); }};
};

// The window of a run: the one that is open comes forward, else a new one opens (deleted when
// it closes) and becomes the open one.
template <class Window, class... Args> Window *openRunWindow(QPointer<Window> &open, Args &&...args)
{
    if (open && !open->isHidden()) {
        open->showNormal();
        open->raise();
        return open;
    }
    open = new Window(std::forward<Args>(args)...);
    open->show();
    return open;
}

// The LongName of the record at a position of a record set, read a block of records ahead at a
// time through the narrow field read: every write through the connection empties the record
// set's row cache, so reading each record's path after the previous one was rewritten would
// read a whole page of rows per record. A record without a path is error 94 ("Invalid use of
// Null") when it is reached.
class PathsAhead {
public:
    explicit PathsAhead(Recordset &rs);
    QString at(int position);

private:
    static constexpr int kBlock = 1000;
    Recordset &m_rs;
    int m_field;
    int m_first = 0;
    QVector<QVariant> m_values;
};

}  // namespace tv
