#pragma once
// libxlsxwriter, loaded when the first workbook is written rather than at every start: it
// brings zlib, minizip and the crypto library along, whose loading cost each start of
// tunevault-cli about a millisecond, a third of its start-up, though only an export to a
// workbook uses them. Its functions are called through this table, typed as its header
// declares them.

#include <xlsxwriter.h>

namespace tv {

struct XlsxLibrary {
    decltype(&::workbook_new_opt) workbook_new_opt;
    decltype(&::workbook_add_format) workbook_add_format;
    decltype(&::workbook_add_worksheet) workbook_add_worksheet;
    decltype(&::workbook_close) workbook_close;
    decltype(&::format_set_bold) format_set_bold;
    decltype(&::format_set_num_format) format_set_num_format;
    decltype(&::worksheet_write_boolean) worksheet_write_boolean;
    decltype(&::worksheet_write_number) worksheet_write_number;
    decltype(&::worksheet_write_string) worksheet_write_string;
    decltype(&::worksheet_write_datetime) worksheet_write_datetime;
    decltype(&::worksheet_set_column) worksheet_set_column;
    decltype(&::worksheet_freeze_panes) worksheet_freeze_panes;
    decltype(&::lxw_strerror) lxw_strerror;
};

// The library (loaded once, kept loaded). Throws error 53 with the loader's reason when it
// cannot be loaded.
const XlsxLibrary &loadXlsxLibrary();

}  // namespace tv
