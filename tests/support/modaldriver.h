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

// Runs act on the first modal dialog of type T that comes up (checked every 10 ms). After two
// seconds without one, the modal dialog that is up, if any, is rejected so nothing hangs.
template <typename T>
void whenShown(std::function<void(T *)> act)
{
    auto *timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
        if (auto *d = qobject_cast<T *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(d);
        } else if (++*tries > 200) {
            timer->stop();
            timer->deleteLater();
            if (auto *other = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                other->reject();
        }
    });
    timer->start(10);
}

}  // namespace tv::test
