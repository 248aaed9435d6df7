#pragma once
// Copies of records as a record set wrote them in a transaction, kept so that they can be
// written again in other transactions after it failed: a batch of records refused for lack of
// space is stored again in smaller batches.

#include <QString>
#include <QVector>
#include <QVariant>
#include <memory>
#include <vector>

namespace tv {

class Recordset;
class SqliteDatabase;
struct SourceInfo;

class RowCopies {
public:
    RowCopies() = default;
    ~RowCopies();
    RowCopies(const RowCopies &) = delete;
    RowCopies &operator=(const RowCopies &) = delete;

    // From now on the record set's saves can be kept; false when they cannot (not a record set
    // of this engine).
    static bool watch(Recordset &rs);
    // Keeps the record the watched record set saved last. False when there is none to keep.
    bool keep(Recordset &rs);
    int size() const { return int(m_rows.size()); }
    void clear() { m_rows.clear(); }
    // Writes the kept records [from, from + count) again as they were saved, each under its
    // row id, through the connection of the record set that saved them: an added record is
    // added again, a changed one changed again. Throws TvError; call it inside a transaction
    // of that connection.
    void writeAgain(int from, int count) const;

private:
    friend class SqliteRecordset;
    struct Row {
        std::shared_ptr<const SourceInfo> info;
        bool adding;
        std::vector<bool> columns;
        QVector<QVariant> values;
        qint64 key;
    };
    std::vector<Row> m_rows;
    std::shared_ptr<SqliteDatabase> m_db;  // the connection the rows were saved through
};

}  // namespace tv
