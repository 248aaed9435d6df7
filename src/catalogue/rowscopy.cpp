#include "rowscopy.h"

namespace tv {

RecordsetPtr copyOfRows(Recordset &shown)
{
    // Without a filter and a sort, the set derived from the shown one is its rows as they are.
    const QString filter = shown.Filter();
    const QString sort = shown.Sort();
    shown.setFilter(QString());
    shown.setSort(QString());
    RecordsetPtr copy;
    try {
        copy = shown.OpenRecordset();
    } catch (...) {
        shown.setFilter(filter);
        shown.setSort(sort);
        throw;
    }
    shown.setFilter(filter);
    shown.setSort(sort);
    copy->setFilter(filter);
    copy->setSort(sort);
    return copy;
}

}  // namespace tv
