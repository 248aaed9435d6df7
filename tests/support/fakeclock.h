#pragma once
// A clock that stands still at the time the test sets; installed while it lives.

#include "platform/clock.h"

namespace tv::test {

class FakeClock : public Clock {
public:
    explicit FakeClock(QDateTime now = QDateTime(QDate(2024, 3, 9), QTime(14, 5, 7))) : m_now(std::move(now))
    {
        setClock(this);
    }
    ~FakeClock() override { setClock(nullptr); }
    FakeClock(const FakeClock &) = delete;
    FakeClock &operator=(const FakeClock &) = delete;

    QDateTime now() const override { return m_now; }
    void set(const QDateTime &now) { m_now = now; }

private:
    QDateTime m_now;
};

}  // namespace tv::test
