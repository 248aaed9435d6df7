/*
 * Loads the libxlsxwriter shared library at run time, on the first call, and hands out a table of
 * pointers to its functions. The outcome is kept for the life of the process, so later calls
 * return the same table or throw the same error again.
 */
#include "xlsxlibrary.h"

#include "platform/tverror.h"

#include <QString>

#include <dlfcn.h>

namespace tv {

namespace {

template <class Function> bool resolve(void *library, const char *name, Function *function)
{
    *function = reinterpret_cast<Function>(::dlsym(library, name));
    return *function != nullptr;
}

}  // namespace

const XlsxLibrary &loadXlsxLibrary()
{
    struct Loaded {
        XlsxLibrary functions{};
        QString failure;
    };
    // Initialised once, even when threads race here. A failure is stored, not thrown, because an
    // exception would leave the static uninitialised and the next call would load again.
    static const Loaded loaded = [] {
        Loaded l;
        // The handle is never closed, as the pointers in the table are valid only while the
        // library stays loaded.
        void *library = ::dlopen("libxlsxwriter.so." LXW_SOVERSION, RTLD_NOW | RTLD_LOCAL);
        XlsxLibrary &f = l.functions;
        // The chain stops at the first failure, so dlerror() below describes that one.
        const bool all = library && resolve(library, "workbook_new_opt", &f.workbook_new_opt)
                         && resolve(library, "workbook_add_format", &f.workbook_add_format)
                         && resolve(library, "workbook_add_worksheet", &f.workbook_add_worksheet)
                         && resolve(library, "workbook_close", &f.workbook_close)
                         && resolve(library, "format_set_bold", &f.format_set_bold)
                         && resolve(library, "format_set_num_format", &f.format_set_num_format)
                         && resolve(library, "worksheet_write_boolean", &f.worksheet_write_boolean)
                         && resolve(library, "worksheet_write_number", &f.worksheet_write_number)
                         && resolve(library, "worksheet_write_string", &f.worksheet_write_string)
                         && resolve(library, "worksheet_write_datetime", &f.worksheet_write_datetime)
                         && resolve(library, "worksheet_set_column", &f.worksheet_set_column)
                         && resolve(library, "worksheet_freeze_panes", &f.worksheet_freeze_panes)
                         && resolve(library, "lxw_strerror", &f.lxw_strerror);
        if (!all)
            l.failure = QString::fromLocal8Bit(::dlerror());
        return l;
    }();
    if (!loaded.failure.isEmpty())
        throw TvError(err::kFileNotFound, QStringLiteral("The workbook cannot be written: %1").arg(loaded.failure));
    return loaded.functions;
}

}  // namespace tv
