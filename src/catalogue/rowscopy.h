#pragma once
// A working copy of the rows a record set shows: a new set of the same rows in the same order,
// with the same filter and sort texts, so that work on it (deleting rows, moving) leaves the
// shown set and the controls bound to it as they are. Throws TvError; the shown set keeps
// its filter and sort texts either way.
//
//   tv::RecordsetPtr rows = tv::copyOfRows(*shown);

#include "recordset.h"

namespace tv {

RecordsetPtr copyOfRows(Recordset &shown);

}  // namespace tv
