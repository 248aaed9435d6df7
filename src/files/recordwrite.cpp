/*
 * Stores a set of field values in the current record as one edit, then has the window's boxes read
 * the record again, where a display error cannot fail a write that has already succeeded.
 */
#include "recordwrite.h"

#include "catalogue/datasource.h"
#include "catalogue/fieldtypes.h"
#include "catalogue/recordset.h"
#include "platform/tverror.h"

namespace tv {

namespace {

// The record has been stored: nothing here may fail the write.
void showStored(Recordset &rs, DataSource *shown) noexcept
{
    if (!shown || shown->Recordset().get() != &rs)
        return;
    try {
        shown->UpdateControls();
    } catch (const TvError &) {
    }
}

}  // namespace

void writeCurrentRecord(Recordset &rs, const FieldValues &values, DataSource *shown)
{
    rs.Edit();
    try {
        for (const auto &[field, value] : values)
            rs.setValue(field, value);
        rs.Update();
    } catch (...) {
        // The error rethrown is the first one, even when the cancel fails too.
        try {
            if (rs.EditMode() != EditModeValue::None)
                rs.CancelUpdate();
        } catch (const TvError &) {
        }
        throw;
    }
    showStored(rs, shown);
}

}  // namespace tv
