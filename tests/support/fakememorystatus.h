/*
 * Answers memory queries made through the installed MemoryStatus with the two numbers given at
 * construction.
 */
#pragma once
// Fixed memory figures; installed while the object lives.

#include "platform/memorystatus.h"

namespace tv::test {

class FakeMemoryStatus : public MemoryStatus {
public:
    FakeMemoryStatus(quint64 totalPhysical, int load) : m_figures{totalPhysical, load} { setMemoryStatus(this); }
    // Passes null rather than the previously installed object, so an outer fake is not reinstated
    // when a nested one ends.
    ~FakeMemoryStatus() override { setMemoryStatus(nullptr); }
    FakeMemoryStatus(const FakeMemoryStatus &) = delete;
    FakeMemoryStatus &operator=(const FakeMemoryStatus &) = delete;

    MemoryFigures read() const override { return m_figures; }

private:
    MemoryFigures m_figures;
};

}  // namespace tv::test
