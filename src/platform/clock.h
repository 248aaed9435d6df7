#pragma once
// The clock that dates the activity log's lines. Tests install a fixed one.

#include <QDateTime>

namespace tv {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;  // local time
};

// The system clock unless a test installed another.
const Clock &clock();
// Installs c (not owned); nullptr goes back to the system clock.
void setClock(const Clock *c);

}  // namespace tv
