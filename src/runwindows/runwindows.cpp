/*
 * Runs a step over the main window's found records, one path at a time, while the window stays
 * responsive. A subclass's run() brackets runRecords() with beginRun() and endRun() and then calls
 * setRunning(false). The button, the close box and the loop share the flag bRunning: clearing it
 * ends the run after the record in hand. Paths come from PathsAhead, which reads them in blocks
 * apart from the set's current record.
 */
#include "runwindows.h"

#include "app/activitylog.h"
#include "app/mainhost.h"
#include "app/sharedvalues.h"
#include "catalogue/database.h"
#include "catalogue/fieldnames.h"
#include "midi/readahead.h"
#include "platform/tverror.h"
#include "runwindows/observerpause.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <deque>

namespace tv {

namespace {

// Moves the record set to its last and then its first record, so that its count is complete.
// False when it holds no record (nothing is moved then).
bool completeRecordCount(const RecordsetPtr &rs)
{
    if (!rs)
        return false;
    // An error while counting is treated like an empty set, which leaves the run button disabled.
    try {
        if (rs->RecordCount() == 0)
            return false;
        rs->MoveLast();
        rs->MoveFirst();
        return rs->RecordCount() > 0;
    } catch (const TvError &) {
        return false;
    }
}

}  // namespace

RecordRunWindow::RecordRunWindow(MainHost &host, const Names &names)
    : ProcessWindow(host, names.window), m_doneCaption(names.doneCaption), m_countCaption(names.countCaption)
{
    setWindowTitle(names.caption);
    m_run = new QPushButton(names.runText, this);
    m_run->setObjectName(names.run);
    m_cancel = new QPushButton(kRunExit, this);
    m_cancel->setObjectName(names.cancel);
    m_prg = new QProgressBar(this);
    m_prg->setObjectName(names.progress);
    m_prg->setTextVisible(false);
    // The maximum is never 0, since Qt shows a range of 0 to 0 as a busy indicator.
    m_prg->setRange(0, 1);
    m_prg->setValue(0);
    m_prg->setMinimumWidth(260);

    auto *v = new QVBoxLayout(this);
    if (!names.label.isEmpty()) {
        m_label = new QLabel(this);
        m_label->setObjectName(names.label);
        m_label->setMinimumWidth(260);
        v->addWidget(m_label);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_run);
    buttons->addWidget(m_cancel);
    v->addLayout(buttons);
    v->addWidget(m_prg);
    v->setSizeConstraint(QLayout::SetFixedSize);
    connect(m_run, &QPushButton::clicked, this, &RecordRunWindow::runClicked);
    connectClickAsPressed(m_cancel, this, [this](const QString &caption) { cancelAs(caption); });

    // Follows the building of the layout because openOverHost() sizes and centres the window by
    // its contents.
    openOverHost();
    // Determined once, here; endRun() relies on it when it enables the run button again.
    m_empty = !completeRecordCount(host.currentRecordset());
    m_run->setEnabled(!m_empty);
}

RecordsetPtr RecordRunWindow::runnableSet()
{
    RecordsetPtr rs = host().currentRecordset();
    if (isRunning() || !rs || rs->RecordCount() == 0)
        return nullptr;  // never a run over an empty found set, never one inside another
    return rs;
}

void RecordRunWindow::runClicked()
{
    const RecordsetPtr rs = runnableSet();
    if (!rs)
        return;
    beforeRun();
    setWindowTitle(m_countCaption + QString::number(rs->RecordCount()) + QStringLiteral(" records"));
    run();
}

RecordsetPtr RecordRunWindow::beginRun(int *count)
{
    // Checked again although runClicked() did so, because a run can also be started by calling its
    // function directly.
    RecordsetPtr rs = runnableSet();
    if (!rs)
        return nullptr;
    *count = rs->RecordCount();
    shared().bRunning = true;
    setRunning(true);
    m_prg->setMaximum(qMax(1, *count));
    m_run->setEnabled(false);
    m_cancel->setFocus();
    m_cancel->setText(kRunCancel);
    return rs;
}

void RecordRunWindow::endRun(const RecordsetPtr &rs)
{
    // Must precede the caption change: a press of "&Cancel" still in the queue is then taken with
    // that caption and does not close the window.
    deliverPendingInput();
    m_cancel->setText(kRunExit);
    m_prg->setValue(0);
    // The window still counts as running until setRunning(false), so a click before that is
    // refused by runnableSet().
    m_run->setEnabled(!m_empty);
    // A failing move is ignored so that the window is still restored and gets its done caption.
    try {
        if (rs && rs->RecordCount() > 0)
            rs->MoveFirst();
    } catch (const TvError &) {
    }
    if (isMinimized())
        showNormal();
    setWindowTitle(m_doneCaption);
}

RecordRunWindow::RunResult RecordRunWindow::runRecords(const RecordsetPtr &rs, int count,
                                                       const std::function<void(const QString &)> &step,
                                                       const std::function<void(int)> &shown, ReadAhead *ahead)
{
    RunResult result;
    // Points at the caller's function, which may be a temporary of the call; RunEnd clears it on
    // every way out, exceptions included.
    m_runShown = &shown;
    m_runDone = 0;
    struct RunEnd {
        RecordRunWindow *w;
        ~RunEnd()
        {
            w->m_runShown = nullptr;
            w->m_runDone = -1;
        }
    } runEnd{this};
    try {
        // The main window is minimised: its controls are not fed for every record.
        ObserverPause pause(host().catalogueSource(), rs);
        PathsAhead paths(*rs);
        // The run begins at the current record; a negative position counts as 0.
        const int start = qMax(0, rs->AbsolutePosition());
        // The paths read so far and not yet handed to step, from the record in hand on; a path
        // that cannot be read is its error, thrown when its record is reached.
        struct Path {
            QString path;
            std::optional<TvError> error;
        };
        std::deque<Path> read;
        int readUpTo = 0;  // records of the run whose path was read
        // With read-ahead, up to twice kWindow paths are queued, counting the record in hand;
        // without it, just that one.
        const int lead = ahead && ahead->enabled() ? 2 * ReadAhead::kWindow : 1;
        while (result.done != count) {
            // Reading stops at the first path that fails. If the fourth path is bad, the three
            // before it are still handed to step, then its error is thrown and done stays 3.
            while (readUpTo < count && readUpTo < result.done + lead && (read.empty() || !read.back().error)) {
                Path p;
                try {
                    p.path = paths.at(start + readUpTo);
                    if (ahead)
                        ahead->add(p.path);
                } catch (const TvError &e) {
                    p.error = e;
                }
                read.push_back(std::move(p));
                ++readUpTo;
            }
            const Path p = std::move(read.front());
            read.pop_front();
            if (p.error)
                throw *p.error;
            step(p.path);
            // Counted only after step returns, so a record whose step threw is not included.
            const int i = ++result.done;
            m_runDone = i;
            if (screenDue() || i == count) {
                m_prg->setValue(i);
                if (shown)
                    shown(i);
            }
            // Comes before the test of bRunning, so a cancel delivered in this yield stops the run
            // before another record is handled.
            yieldDue();
            emit recordDone(i);
            if (!shared().bRunning)
                break;
            // Keeps the set's current record in line with the path given to step. After the last
            // record it moves past the end, and endRun() brings it back to the first.
            rs->MoveNext();
        }
    } catch (const TvError &e) {
        result.failure = e;
    }
    return result;
}

void RecordRunWindow::showRecordInHand()
{
    // Outside runRecords() the count is -1 and nothing is drawn; 0 is valid and means the first
    // record is in hand.
    if (m_runDone < 0)
        return;
    m_prg->setValue(m_runDone);
    if (m_runShown && *m_runShown)
        (*m_runShown)(m_runDone);
}

void RecordRunWindow::cancelClicked() { cancelAs(m_cancel->text()); }

void RecordRunWindow::cancelAs(const QString &text)
{
    // Cancelling only clears the flag; the loop notices it after its next yield. The button's
    // handler passes the caption from the press, cancelClicked() the present one.
    if (text == kRunCancel) {
        shared().bRunning = false;
        setWindowTitle(m_doneCaption);
    } else if (text == kRunExit) {
        closeByProgram();
    }
}

void RecordRunWindow::beforeUnlock()
{
    if (shared().bLogWritten)
        ShowLogIfWritten();
}

PathsAhead::PathsAhead(Recordset &rs) : m_rs(rs), m_field(rs.fieldIndex(fieldname::LongName)) {}

QString PathsAhead::at(int position)
{
    // The first call finds no values and loads a block. With records 0 to 999 loaded, position
    // 1000 loads the block starting at 1000. Values are as they were when the block was read;
    // later writes do not show in them.
    if (position < m_first || position >= m_first + int(m_values.size())) {
        m_first = position;
        // Without a LongName field the block is filled with null values, so each position ends in
        // error 94 below.
        m_values = m_field >= 0 ? m_rs.fieldValues(m_field, position, kBlock) : QVector<QVariant>(kBlock);
    }
    // A block cut short by the end of the set does not reach this position.
    if (position - m_first >= int(m_values.size()))
        throw TvError(err::kNoCurrentRecord, QStringLiteral("No current record."));
    const QVariant &v = m_values.at(position - m_first);
    if (v.isNull())
        throw TvError(94, QStringLiteral("Invalid use of Null"));
    return v.toString();
}

}  // namespace tv
