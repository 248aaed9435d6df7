#pragma once
// For tests of the real Qt dialogs: a driver plays the user on the modal dialogs that come up.
//
//   tv::test::ModalDriver driver;
//   driver.whenShown<QFileDialog>([](QFileDialog *d) { d->reject(); });
//   tv::prompts().openFile(request);    // returns once the act has answered the dialog
//   TV_VERIFY_DRIVER(driver);           // every act ran, nothing else was left up
//
// The acts run in the order they were armed, each once, on the next modal dialog of its type
// that comes up (never on one an act ran on before). An act runs from the event loop of the
// dialog, not inside the driver's check, so a message box the dialog raises while the act is
// at work is still seen. A modal window no act is armed for, left up ten seconds (a box a
// dialog raised of its own, a dialog an act left open), is closed and named in problems(), so
// a test fails instead of hanging; the same for an act's type when a modal window of another
// type is up in its place. None of this waits on the clock on the way a test is meant to go.
//
// The driver is a scoped object: its end stops its timer and drops every act not run, so
// nothing it armed reaches into the next test or writes into the locals of a test that has
// returned. Declare it after the locals its acts write to.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>

namespace tv::test {

class ModalDriver {
public:
    // How long a modal window may stay up unanswered before the driver closes it.
    static constexpr qint64 kUnansweredMs = 10000;

    ModalDriver()
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { check(); });
        m_timer.start(10);
    }
    ~ModalDriver() { m_timer.stop(); }
    ModalDriver(const ModalDriver &) = delete;
    ModalDriver &operator=(const ModalDriver &) = delete;

    // Arms act for the next modal dialog of type T that comes up.
    template <typename T> void whenShown(std::function<void(T *)> act)
    {
        m_acts.push_back({T::staticMetaObject.className(), [](QWidget *w) { return qobject_cast<T *>(w) != nullptr; },
                          [act](QWidget *w) { act(static_cast<T *>(w)); }});
    }

    // The windows the driver had to close because nothing answered them, and the acts armed
    // that have not run: empty when every dialog came up and was answered as armed.
    QStringList problems() const
    {
        QStringList all = m_problems;
        for (const Act &a : m_acts)
            all.append(QStringLiteral("no %1 came up for its act").arg(QString::fromLatin1(a.type)));
        return all;
    }

private:
    struct Act {
        const char *type;
        std::function<bool(QWidget *)> matches;
        std::function<void(QWidget *)> run;
    };

    void check()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (!w) {
            m_unanswered.clear();
            return;
        }
        const bool actedOn = m_actedOn.contains(w);
        if (!actedOn && !m_acts.empty() && m_acts.front().matches(w)) {
            const Act act = m_acts.front();
            m_acts.pop_front();
            m_actedOn.append(w);
            m_unanswered.clear();
            // Run from the dialog's own event loop: this check stays free to see what the
            // dialog raises meanwhile (a timer is never re-entered from its own slot).
            QPointer<QWidget> dialog(w);
            QMetaObject::invokeMethod(
                &m_timer,
                [this, act, dialog] {
                    if (!dialog)
                        return;
                    ++m_running;
                    act.run(dialog);
                    --m_running;
                },
                Qt::QueuedConnection);
            return;
        }
        // An act at work on its dialog is the act's business until it returns.
        if (actedOn && m_running > 0 && w == m_actedOn.last())
            return;
        if (m_unanswered != w) {
            m_unanswered = w;
            m_since.start();
            return;
        }
        if (m_since.elapsed() < kUnansweredMs)
            return;
        m_problems.append(
            QStringLiteral("closed %1 '%2', which nothing answered%3")
                .arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle(),
                     m_acts.empty()
                         ? QString()
                         : QStringLiteral(" (waiting for a %1)").arg(QString::fromLatin1(m_acts.front().type))));
        m_unanswered.clear();
        if (auto *d = qobject_cast<QDialog *>(w))
            d->reject();
        else
            w->close();
    }

    QTimer m_timer;
    std::deque<Act> m_acts;
    QList<QPointer<QWidget>> m_actedOn;
    QPointer<QWidget> m_unanswered;
    QElapsedTimer m_since;
    QStringList m_problems;
    int m_running = 0;
};

}  // namespace tv::test

#define TV_VERIFY_DRIVER(driver)                                                                                       \
    QVERIFY2((driver).problems().isEmpty(), qPrintable((driver).problems().join(QLatin1Char('\n'))))
