// Sorting the shown records by one field: by a label of the single view or by a column
// header of the list view, in the direction of the toolbar's "sort" button.

#include "frmtabdata.h"

#include "catalogue/datasource.h"
#include "desktop/busypointer.h"
#include "desktop/errorreport.h"
#include "forms/boundwidgets.h"

#include <QLabel>

namespace tv {

namespace {

QString directionText(bool descending) { return descending ? QStringLiteral(" Desc") : QStringLiteral(" Asc"); }

}  // namespace

void frmtabData::takeBaseRecordset()
{
    if (!m_sorting)
        m_baseRecordset = m_dattabData->Recordset();
}

void frmtabData::lblLabels_DblClick(int index)
{
    QLabel *label = lblLabels(index);
    if (!label)
        return;
    SortField(short(index), label->text(), directionText(bSort()));
}

void frmtabData::SortField(short piIndex, const QString &psCaption, const QString &psAscDesc)
{
    BusyPointer busy;
    // No sort while a record is being changed, nor while find mode waits for criteria: the
    // fields then hold search values, and the records to sort are the ones the search finds.
    if (DataForm::bfEdit(m_dattabData->Recordset().get()) || findWaitsForCriteria())
        return;
    BoundBase *control = nullptr;
    if (psCaption == QLatin1String("Lyrics:"))
        control = chkFields(piIndex);
    else if (psCaption == QLatin1String("Class:"))
        control = cboFields(1);
    else if (psCaption == QLatin1String("Style:"))
        control = cboFields(0);
    else if (psCaption == QLatin1String("Comment:"))
        return;
    else
        control = txtFields(piIndex);
    if (!control)
        return;
    showSortedFrom(control->fieldName(), psAscDesc, QStringLiteral("SortField"));
}

void frmtabData::grdTable_HeadClick(int column)
{
    if (!m_grid || column < 0 || column >= m_grid->columns().size())
        return;
    BusyPointer busy;
    showSortedFrom(m_grid->columns().at(column).field, directionText(bSort()), QStringLiteral("grdTable_HeadClick"));
}

void frmtabData::showSortedFrom(const QString &field, const QString &direction, const QString &procedure)
{
    RecordsetPtr base = m_baseRecordset;
    if (!base || !base->isOpen() || field.isEmpty())
        return;
    // A record deleted through a sorted set leaves the catalogue, but the set the sort came
    // from still lists it. The shown set then holds exactly the records that remain, and the
    // sort starts from it.
    const RecordsetPtr shown = m_dattabData->Recordset();
    if (shown && shown != base && shown->isOpen() && shown->RecordCount() != base->RecordCount())
        m_baseRecordset = base = shown;
    const QString previous = base->Sort();
    runWithErrorBox(kOops, procedure, [&] {
        try {
            base->setSort(QLatin1Char('[') + field + QLatin1Char(']') + direction);
            RecordsetPtr sorted = base->OpenRecordset();
            m_sorting = true;
            m_dattabData->setRecordset(sorted);
            m_sorting = false;
        } catch (...) {
            // The shown order stays as it was.
            m_sorting = false;
            base->setSort(previous);
            throw;
        }
    });
}

}  // namespace tv
