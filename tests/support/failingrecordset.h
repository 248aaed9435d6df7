/*
 * Stands between the code under test and a real record set, with one armed flag deciding whether
 * the guarded calls get through. Each guarded call runs fail() first and only then forwards, so a
 * call that throws leaves the wrapped set untouched: its position, edit mode and pending values
 * are those it had before. The failure lasts until arm(false), after which the same wrapped set
 * carries on from where it stood.
 */
#pragma once
// A record set that fails as the engine fails when its catalogue cannot be read or written (an
// I/O error, a disk gone): once armed, every operation that reaches the catalogue throws
// TvError, while what the set already knows (counts, position, edit mode, field definitions)
// still answers. It wraps a real record set and forwards everything else.
//
//   auto failing = std::make_shared<tv::test::FailingRecordset>(w.dattabData().Recordset());
//   w.dattabData().setRecordset(failing);
//   failing->arm();
//   ... run a command ...
//   QVERIFY(failing->throws() > 0);

#include "catalogue/recordset.h"
#include "platform/tverror.h"

#include <QStringLiteral>

namespace tv::test {

class FailingRecordset : public Recordset {
public:
    // The inner set must not be null: calls are forwarded without a check. Ownership goes through
    // RecordsetPtr, so the wrapper keeps the inner set alive.
    explicit FailingRecordset(RecordsetPtr inner) : m_inner(std::move(inner)) {}

    // Switching off does not reset throws(): the count runs over the whole life of the wrapper.
    // Armed, a MoveNext and then a fieldValue make it 2, and it is still 2 after arm(false).
    void arm(bool on = true) { m_armed = on; }
    int throws() const { return m_throws; }
    static constexpr int kNumber = 3043;  // the engine's disk or network error

    QString source() const override { return m_inner->source(); }
    Database &database() const override { return m_inner->database(); }
    int RecordCount() const override { return m_inner->RecordCount(); }
    int AbsolutePosition() const override { return m_inner->AbsolutePosition(); }
    void setAbsolutePosition(int position) override
    {
        fail();
        m_inner->setAbsolutePosition(position);
    }
    int EditMode() const override { return m_inner->EditMode(); }
    bool BOF() const override { return m_inner->BOF(); }
    bool EOF() const override { return m_inner->EOF(); }
    qint64 Bookmark() const override { return m_inner->Bookmark(); }
    void setBookmark(qint64 bookmark) override
    {
        fail();
        m_inner->setBookmark(bookmark);
    }
    qint64 LastModified() const override { return m_inner->LastModified(); }
    void MoveFirst() override
    {
        fail();
        m_inner->MoveFirst();
    }
    void MoveLast() override
    {
        fail();
        m_inner->MoveLast();
    }
    void MoveNext() override
    {
        fail();
        m_inner->MoveNext();
    }
    void MovePrevious() override
    {
        fail();
        m_inner->MovePrevious();
    }
    void AddNew() override
    {
        fail();
        m_inner->AddNew();
    }
    void Edit() override
    {
        fail();
        m_inner->Edit();
    }
    // When this throws, the inner Update has not run, so EditMode() still reports the edit that
    // was under way.
    void Update() override
    {
        fail();
        m_inner->Update();
    }
    // Giving up an edit fails too, so an error handler that calls this while armed gets a second
    // TvError and the edit stays open.
    void CancelUpdate() override
    {
        fail();
        m_inner->CancelUpdate();
    }
    void Delete() override
    {
        fail();
        m_inner->Delete();
    }
    int fieldCount() const override { return m_inner->fieldCount(); }
    const FieldDef &fieldDef(int index) const override { return m_inner->fieldDef(index); }
    int fieldIndex(const QString &name) const override { return m_inner->fieldIndex(name); }
    QVariant fieldValue(int index) const override
    {
        fail();
        return m_inner->fieldValue(index);
    }
    void setFieldValue(int index, const QVariant &v) override
    {
        fail();
        m_inner->setFieldValue(index, v);
    }
    bool Updatable() const override { return m_inner->Updatable(); }
    QString Filter() const override { return m_inner->Filter(); }
    // Filter and sort are handed on even when armed; the failure shows at OpenRecordset.
    void setFilter(const QString &criteria) override { m_inner->setFilter(criteria); }
    QString Sort() const override { return m_inner->Sort(); }
    void setSort(const QString &sort) override { m_inner->setSort(sort); }
    // The set returned is the inner one's own, not wrapped, so arming this object later does not
    // make it fail.
    RecordsetPtr OpenRecordset() override
    {
        fail();
        return m_inner->OpenRecordset();
    }
    void FindFirst(const QString &criteria) override
    {
        fail();
        m_inner->FindFirst(criteria);
    }
    bool NoMatch() const override { return m_inner->NoMatch(); }
    // Passes even when armed, so clean-up after a failure can close the set without a further
    // throw.
    void Close() override { m_inner->Close(); }
    bool isOpen() const override { return m_inner->isOpen(); }
    QVector<QVariant> rowValues(int position) const override
    {
        fail();
        return m_inner->rowValues(position);
    }
    qint64 bookmarkAt(int position) const override { return m_inner->bookmarkAt(position); }
    QVector<QVariant> fieldValues(int field, int first, int count) const override
    {
        return m_inner->fieldValues(field, first, count);
    }
    // The observer is attached to the inner set, not to this wrapper.
    void setObserver(RecordsetObserver *observer) override { m_inner->setObserver(observer); }

private:
    // Const because reads such as fieldValue and rowValues call it as well. The count goes up
    // before the throw, so it includes the failure being reported.
    void fail() const
    {
        if (!m_armed)
            return;
        ++m_throws;
        throw TvError(kNumber, QStringLiteral("Disk or network error."));
    }

    RecordsetPtr m_inner;
    bool m_armed = false;
    // Mutable so that the const fail() can count.
    mutable int m_throws = 0;
};

}  // namespace tv::test
