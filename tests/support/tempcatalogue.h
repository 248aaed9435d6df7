#pragma once
// A fresh, empty catalogue in a temporary folder, made from the real schema, with helpers that
// add songs and lookup rows through the adapter and read back what another connection sees.

#include "catalogue/database.h"
#include "catalogue/engine.h"

#include <QTemporaryDir>
#include <QVariantMap>
#include <QtTest>

namespace tv::test {

class TempCatalogue {
public:
    explicit TempCatalogue(const QString &fileName = QStringLiteral("tuneVAULT.mdb"))
    {
        m_path = m_dir.path() + QLatin1Char('/') + fileName;
        createDatabase(m_path);
    }
    QString path() const { return m_path; }
    QString folder() const { return m_dir.path(); }
    DatabasePtr open() const { return Database::open(m_path); }

    // Adds one record with the given field values; returns its bookmark.
    static qint64 addRecord(Recordset &rs, const QVariantMap &values)
    {
        rs.AddNew();
        for (auto it = values.begin(); it != values.end(); ++it)
            rs.setValue(it.key(), it.value());
        rs.Update();
        return rs.LastModified();
    }
    // A song with a title on a disk, its path made from the title.
    static QVariantMap songRecord(const QString &title, const QString &disk = QStringLiteral("DISK1"))
    {
        return {{QStringLiteral("Title"), title},
                {QStringLiteral("DiskVolume"), disk},
                {QStringLiteral("LongName"), QStringLiteral("/music/") + title + QStringLiteral(".mid")}};
    }
    static qint64 addSong(Recordset &rs, const QString &title, const QString &disk = QStringLiteral("DISK1"))
    {
        return addRecord(rs, songRecord(title, disk));
    }

    // Adds a row to tabStyle or tabClass in the catalogue file at path; returns its ID.
    static qint64 addLookup(const QString &path, const QString &table, const QString &name)
    {
        DatabasePtr db = Database::open(path);
        RecordsetPtr rs = db->OpenRecordset(table);
        rs->AddNew();
        rs->setValue(table == QLatin1String("tabStyle") ? QStringLiteral("STYLE") : QStringLiteral("CLASS"), name);
        rs->Update();
        rs->setBookmark(rs->LastModified());
        const qint64 id = rs->Value(QStringLiteral("ID")).toLongLong();
        rs->Close();
        db->Close();
        return id;
    }
    qint64 addLookup(const QString &table, const QString &name) const { return addLookup(m_path, table, name); }

    // The values of field in every record of source in the catalogue file at path, as another
    // connection reads them, in the table's order.
    static QVariantList storedValues(const QString &path, const QString &field,
                                     const QString &source = QStringLiteral("tabData"))
    {
        DatabasePtr db = Database::open(path);
        RecordsetPtr rs = db->OpenRecordset(source);
        QVariantList out;
        const int fi = rs->fieldIndex(field);
        for (int i = 0; i < rs->RecordCount(); ++i)
            out << rs->rowValues(i).at(fi);
        rs->Close();
        db->Close();
        return out;
    }
    // The same of this catalogue, as texts.
    QStringList values(const QString &source, const QString &field) const
    {
        QStringList out;
        for (const QVariant &v : storedValues(m_path, field, source))
            out << v.toString();
        return out;
    }
    // The records of source, as another connection counts them.
    int count(const QString &source) const { return open()->OpenRecordset(source)->RecordCount(); }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

}  // namespace tv::test
