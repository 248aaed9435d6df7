#pragma once
// Cancel pressed in a progress dialog while its work runs: start runs a command of window
// that shows a window-modal QProgressDialog (whose setValue lets events in); as soon as the
// dialog shows progress, its Cancel is pressed.
//
//   QVERIFY(tv::test::cancelProgress(w.get(), [&] { w->menuEntry(menu::FileExportFound)->trigger(); }));

#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace tv::test {

// True when a progress dialog of window showed progress and was cancelled.
inline bool cancelProgress(QWidget *window, const std::function<void()> &start)
{
    bool cancelled = false;
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        if (auto *p = window->findChild<QProgressDialog *>(); p && p->isVisible() && p->value() > 0) {
            cancelled = true;
            p->cancel();
        }
    });
    cancel.start(0);
    start();
    cancel.stop();
    return cancelled;
}

}  // namespace tv::test
