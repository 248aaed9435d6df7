#pragma once
// Lets a long run move through the main window's record set without feeding the window's
// bound controls and grid at every record: while the object lives, the record set tells its
// data source nothing. The data source is told again afterwards (only when it still holds
// that record set); the run's window then moves the set and the main window re-reads it.

#include "catalogue/datasource.h"
#include "catalogue/recordset.h"

namespace tv {

class ObserverPause {
public:
    ObserverPause(DataSource &source, const RecordsetPtr &rs) : m_source(source), m_rs(rs)
    {
        m_paused = m_rs && m_source.Recordset() == m_rs;
        if (m_paused)
            m_rs->setObserver(nullptr);
    }
    ~ObserverPause() { resume(); }
    ObserverPause(const ObserverPause &) = delete;
    ObserverPause &operator=(const ObserverPause &) = delete;

    void resume()
    {
        if (!m_paused)
            return;
        m_paused = false;
        if (m_source.Recordset() == m_rs && m_rs->isOpen())
            m_rs->setObserver(&m_source);
    }

private:
    DataSource &m_source;
    RecordsetPtr m_rs;
    bool m_paused = false;
};

}  // namespace tv
