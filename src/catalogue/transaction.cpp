/*
 * Ties a transaction to an object's life: the destructor rolls back unless CommitTrans succeeded
 * and m_done was set.
 */
#include "transaction.h"

#include "database.h"

namespace tv {

Transaction::Transaction(Database &db) : m_db(db) { m_db.BeginTrans(); }

Transaction::~Transaction()
{
    if (m_done)
        return;
    try {
        m_db.Rollback();
    } catch (...) {
    }
}

void Transaction::commit()
{
    m_db.CommitTrans();
    m_done = true;
}

}  // namespace tv
