#pragma once
// A fresh, empty catalogue in a temporary folder, made from the real schema, with a helper
// that adds songs through the adapter.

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
        CreateDatabase(m_path);
    }
    QString path() const { return m_path; }
    QString folder() const { return m_dir.path(); }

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
    static qint64 addSong(Recordset &rs, const QString &title, const QString &disk = QStringLiteral("DISK1"))
    {
        return addRecord(rs, {{QStringLiteral("Title"), title},
                            {QStringLiteral("DiskVolume"), disk},
                            {QStringLiteral("LongName"), QStringLiteral("/music/") + title + QStringLiteral(".mid")}});
    }

    // The values of field in every record of tabData in the catalogue file at path, as another
    // connection reads them, in the table's order.
    static QVariantList storedValues(const QString &path, const QString &field)
    {
        DatabasePtr db = Database::open(path);
        RecordsetPtr rs = db->OpenRecordset(QStringLiteral("tabData"));
        QVariantList out;
        const int fi = rs->fieldIndex(field);
        for (int i = 0; i < rs->RecordCount(); ++i)
            out << rs->rowValues(i).at(fi);
        rs->Close();
        db->Close();
        return out;
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

}  // namespace tv::test
