#pragma once
// Copies of rows as a transaction wrote them, kept so that they can be written again in other
// transactions after it failed: a batch of records refused for lack of space is stored again
// in smaller batches.

#include <QString>
#include <vector>

struct sqlite3_value;

namespace tv {

class Database;

class RowCopies {
public:
    RowCopies() = default;
    ~RowCopies();
    RowCopies(const RowCopies &) = delete;
    RowCopies &operator=(const RowCopies &) = delete;

    // Keeps the row rowid of the table that source (a table or stored query) writes to, as it
    // stands now. False when it cannot be kept (not a catalogue of this engine, no such row);
    // throws nothing.
    bool keep(Database &db, const QString &source, qint64 rowid);
    int size() const { return int(m_rows.size()); }
    void clear();
    // Writes the kept rows [from, from + count) again as they were kept, each under its row id
    // (the row of that id, if there is one, is replaced). Throws TvError; call it inside a
    // transaction.
    void writeAgain(Database &db, int from, int count) const;

private:
    struct Row {
        int table;   // index into m_tables
        qint64 rowid;
        std::vector<sqlite3_value *> values;
    };
    struct Table {
        QString source;
        QString select;   // the row's columns by row id
        QString write;    // insert or replace with the row id first
    };
    std::vector<Table> m_tables;
    std::vector<Row> m_rows;
};

}  // namespace tv
