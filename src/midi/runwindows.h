#pragma once
// What the update and compare windows share: a run over the found records of the main
// window's record set, one button that starts it and one that reads "&Cancel" while it runs
// and "E&xit" when idle, a progress bar along the bottom edge. The window cannot start a run
// over an empty found set. On closing, a log that got lines is shown (ShowLogIfWritten).

#include "catalogue/recordset.h"
#include "midi/processwindow.h"

#include <QPointer>
#include <QString>
#include <utility>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tv {

inline const QString kRunExit = QStringLiteral("E&xit");
inline const QString kRunCancel = QStringLiteral("&Cancel");

class RecordRunWindow : public ProcessWindow {
    Q_OBJECT
public:
    struct Names {
        QString window, caption, doneCaption;
        QString run, runText, cancel, progress;
        QString label;   // name of a label above the buttons; empty: none
    };

    // "&Cancel": bRunning := false and the done caption (the run stops after the record in
    // hand). "E&xit": closes the window. Any other caption: nothing.
    void cancelClicked();

signals:
    // After the yield of each record (i counted from 1).
    void recordDone(int i);

protected:
    RecordRunWindow(MainHost &host, const Names &names);

    // The main record set, when a run may start over it now.
    RecordsetPtr runnableSet();
    // Steps at the start of a run: progress maximum, run button off, "&Cancel" with the focus.
    void beginRun(int count);
    // Steps at its end, also after an error: "E&xit", progress 0, run button on, the record
    // set at its first record, the window restored, the done caption.
    void endRun(const RecordsetPtr &rs);
    QProgressBar *progress() const { return m_prg; }
    QPushButton *runButton() const { return m_run; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *label() const { return m_label; }
    void beforeUnlock() override;

private:
    QString m_doneCaption;
    QLabel *m_label = nullptr;
    QPushButton *m_run;
    QPushButton *m_cancel;
    QProgressBar *m_prg;
    bool m_empty = false;
};

// The window of a run: the one that is open comes forward, else a new one opens (deleted when
// it closes) and becomes the open one.
template <class Window, class... Args>
Window *openRunWindow(QPointer<Window> &open, Args &&...args)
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
