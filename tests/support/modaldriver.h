#pragma once
// For tests of the real Qt dialogs: a timer plays the user on the modal dialog that comes up.
//
//   tv::test::whenShown<QFileDialog>([](QFileDialog *d) { d->reject(); });
//   tv::prompts().openFile(request);    // returns once act has answered the dialog

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>

namespace tv::test {

// Once act has started: any modal window still up three seconds later (one act left open, or
// a message box the dialog raised inside act) is closed, for up to ten seconds, so a test
// fails instead of hanging. The watch ends as soon as no modal window is up, so it never
// reaches into the dialogs of the next test.
inline void closeLeftoverModals()
{
    auto *watchdog = new QTimer;
    auto ticks = std::make_shared<int>(0);
    QObject::connect(watchdog, &QTimer::timeout, [watchdog, ticks] {
        ++*ticks;
        if (*ticks > 100 || !QApplication::activeModalWidget()) {
            watchdog->stop();
            watchdog->deleteLater();
            return;
        }
        if (*ticks < 30)
            return;
        if (QWidget *w = QApplication::activeModalWidget()) {
            if (auto *d = qobject_cast<QDialog *>(w))
                d->reject();
            else
                w->close();
        }
    });
    watchdog->start(100);
}

// Runs act on the first modal dialog of type T that comes up (checked every 10 ms). After ten
// seconds without one (a first file dialog on a busy machine takes seconds to come up), the
// modal dialog that is up, if any, is rejected so nothing hangs.
template <typename T>
void whenShown(std::function<void(T *)> act)
{
    auto *timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
        if (auto *d = qobject_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            closeLeftoverModals();
            act(d);
        } else if (++*tries > 1000) {
            timer->stop();
            timer->deleteLater();
            if (auto *other = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                other->reject();
        }
    });
    timer->start(10);
}

}  // namespace tv::test
