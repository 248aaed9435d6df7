#pragma once
// The hourglass pointer while an operation runs; the pointer of before when it ends (or
// earlier, with restore()).

#include <QApplication>

namespace tv {

class BusyPointer {
public:
    BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyPointer() { restore(); }
    void restore()
    {
        if (m_on) {
            QApplication::restoreOverrideCursor();
            m_on = false;
        }
    }
    BusyPointer(const BusyPointer &) = delete;
    BusyPointer &operator=(const BusyPointer &) = delete;

private:
    bool m_on = true;
};

}  // namespace tv
