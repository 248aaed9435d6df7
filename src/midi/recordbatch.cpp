#include "recordbatch.h"

#include "app/errorbox.h"
#include "app/sharedvalues.h"
#include "catalogue/database.h"
#include "catalogue/fieldreads.h"
#include "platform/tverror.h"

namespace tv {

bool AlreadyCatalogued(Database &db, const QString &path)
{
    try {
        return HasRecord(db, QStringLiteral("tabData"),
                         {{QStringLiteral("LongName"), path}, {QStringLiteral("DiskVolume"), shared().sDiskVolume}});
    } catch (const TvError &) {
        return false;
    }
}

RecordBatch::RecordBatch(Database *db, int milliseconds) : m_db(db), m_ms(milliseconds)
{
    m_disabled = m_db == nullptr;
}

RecordBatch::~RecordBatch()
{
    try {
        commit();
    } catch (const TvError &) {
    }
}

void RecordBatch::beforeRecord()
{
    if (m_open || m_disabled)
        return;
    try {
        m_db->BeginTrans();
        m_open = true;
        m_age.start();
    } catch (const TvError &) {
        m_disabled = true;   // a transaction of someone else's is open: write record by record
    }
}

bool RecordBatch::commitIfDue()
{
    if (!m_open || m_age.elapsed() < m_ms)
        return false;
    commit();
    return true;
}

void RecordBatch::commitIfDue(const QString &location)
{
    try {
        commitIfDue();
    } catch (const TvError &e) {
        ShowPlainError(e, location);
    }
}

void RecordBatch::commit()
{
    if (!m_open)
        return;
    m_open = false;
    try {
        m_db->CommitTrans();
    } catch (const TvError &) {
        try {
            m_db->Rollback();
        } catch (const TvError &) {
        }
        throw;
    }
}

void CommittingPrompts::flush()
{
    try {
        m_batch.commit();
    } catch (const TvError &e) {
        inner().message(e.description() + m_location, Buttons::OK, Icon::None, QStringLiteral("tuneVAULT32"));
    }
}

Answer CommittingPrompts::message(const QString &text, Buttons buttons, Icon icon, const QString &title)
{
    flush();
    return inner().message(text, buttons, icon, title);
}

std::optional<QString> CommittingPrompts::input(const QString &prompt, const QString &title, const QString &defaultText)
{
    flush();
    return inner().input(prompt, title, defaultText);
}

std::optional<QString> CommittingPrompts::openFile(const FileDialogRequest &request)
{
    flush();
    return inner().openFile(request);
}

std::optional<QString> CommittingPrompts::folder(const QString &title, const QString &startFolder)
{
    flush();
    return inner().folder(title, startFolder);
}

}  // namespace tv
