#include "recordwriter.h"

#include "diskmap.h"

#include "catalogue/fieldnames.h"
#include "platform/tverror.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include "xlsxlibrary.h"

#include <sys/mman.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstring>

namespace tv {

namespace {

constexpr qsizetype kFlushBytes = 1 << 20;
const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
constexpr int kCellCharacters = 32767;       // the most a spreadsheet's text cell holds

bool isLengthTime(const FieldDef &f) { return f.name.compare(fieldname::LengthTime, Qt::CaseInsensitive) == 0; }

// A stored date in the exported form: "yyyy-MM-ddTHH:mm:ss" (the space form of other tools
// too), or for the playing time "HH:mm:ss"; anything else as it is.
QByteArrayView dateText(QByteArrayView stored, bool timeOnly, char (&buffer)[20])
{
    // The separators are checked by position: in "2000-01-01 00:03:25" index 4 is "-", 10 is the
    // blank and 13 is ":". The time alone is the 8 characters from index 11, here "00:03:25".
    // Anything after the 19th character is dropped. The result points into stored or into buffer,
    // so both must outlive its use.
    if (stored.size() >= 19 && (stored[10] == 'T' || stored[10] == ' ') && stored[4] == '-' && stored[13] == ':') {
        if (timeOnly)
            return stored.sliced(11, 8);
        std::copy_n(stored.data(), 19, buffer);
        buffer[10] = 'T';
        return QByteArrayView(buffer, 19);
    }
    return stored;
}

// Appends n bytes with one resize into the capacity the buffer keeps (QByteArray's own append
// goes through its general insert, which costs more than the copy for the short texts here).
void appendRaw(QByteArray &out, const char *p, qsizetype n)
{
    const qsizetype at = out.size();
    out.resize(at + n);
    std::memcpy(out.data() + at, p, size_t(n));
}

// Valid UTF-8 as it is; anything else through QString, which replaces what is not.
QByteArrayView validUtf8(QByteArrayView text, QByteArray &keep)
{
    if (text.isValidUtf8())
        return text;
    // The returned view points into keep here, which is why the caller supplies it and must hold
    // it as long as the view is used.
    keep = QString::fromUtf8(text).toUtf8();
    return keep;
}

// Appends text with terminal controls replaced; with forCsv, the text is quoted when it holds
// a comma, a quote or a line break.
void appendPlain(QByteArray &out, QByteArrayView raw, bool forCsv)
{
    QByteArray keep;
    const QByteArrayView text = validUtf8(raw, keep);
    // The first pass only decides whether quoting or replacing is needed, so that ordinary text
    // can be appended in one piece.
    bool quote = false;
    bool clean = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto c = uchar(text[i]);
        if (c == ',' || c == '"' || c == '\n' || c == '\r')
            quote = true;
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F
            || (c == 0xC2 && i + 1 < text.size() && uchar(text[i + 1]) >= 0x80 && uchar(text[i + 1]) <= 0x9F))
            clean = false;
    }
    quote = quote && forCsv;
    if (quote)
        out += '"';
    if (clean && !quote) {
        out += text;
        return;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto c = uchar(text[i]);
        if (c == 0xC2 && i + 1 < text.size() && uchar(text[i + 1]) >= 0x80 && uchar(text[i + 1]) <= 0x9F) {
            // One replacement stands for the two-byte sequence, so the second byte is skipped;
            // left in, it would be a stray continuation byte and the output would no longer be
            // valid UTF-8.
            out += kReplacement;
            ++i;
        } else if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) {
            out += kReplacement;
        } else if (c == '"' && quote) {
            // A quote inside a quoted field is doubled, so a,"b" becomes "a,""b""" with the
            // enclosing quotes.
            out += "\"\"";
        } else {
            out += char(c);
        }
    }
    if (quote)
        out += '"';
}

void appendNumber(QByteArray &out, const RecordCell &c)
{
    if (c.kind == RecordCell::Integer) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, c.integer).ptr;
        appendRaw(out, digits, end - digits);
    } else {
        out += QByteArray::number(c.real, 'g', 17);
    }
}

// The fields' roles the writers look at.
struct Layout {
    QList<FieldDef> fields;
    // The lists run parallel to fields, so a cell's index also finds its flags. isTime is set only
    // where isDate is, which lets the writers test isDate first and pass isTime on.
    QList<bool> isDate, isTime, isBool, isNumber;

    explicit Layout(const QList<FieldDef> &f = {}) : fields(f)
    {
        for (const FieldDef &d : f) {
            isDate << (d.type == FieldType::Date);
            isTime << (d.type == FieldType::Date && isLengthTime(d));
            isBool << (d.type == FieldType::Boolean);
            isNumber << (d.type == FieldType::Byte || d.type == FieldType::Integer || d.type == FieldType::Long
                         || d.type == FieldType::Currency || d.type == FieldType::Single
                         || d.type == FieldType::Double);
        }
    }
    int index(const char *name) const
    {
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
};

class BufferedWriter : public RecordWriter {
public:
    // Keeps a reference to the device, which must outlive the writer. Nothing is flushed on
    // destruction, so leaving out end() loses whatever has gathered since the last flush.
    explicit BufferedWriter(QIODevice &out) : m_out(out) { m_buffer.reserve(kFlushBytes + 4096); }
    void end() override { flush(); }

protected:
    void flushIfFull()
    {
        if (m_buffer.size() >= kFlushBytes)
            flush();
    }
    void flush()
    {
        if (!m_buffer.isEmpty() && m_out.write(m_buffer) != m_buffer.size())
            throw TvError(err::kDiskFull, m_out.errorString());
        m_buffer.clear();
    }
    QIODevice &m_out;
    QByteArray m_buffer;
};

class JsonWriter final : public BufferedWriter {
public:
    JsonWriter(QIODevice &out, const DiskMap &disks) : BufferedWriter(out), m_disks(disks) {}
    void begin(const QList<FieldDef> &fields) override
    {
        m_layout = Layout(fields);
        m_keys.clear();
        for (int i = 0; i < fields.size(); ++i) {
            QByteArray k = i ? ", " : "{";
            appendJsonString(k, fields[i].name.toUtf8());
            m_keys << k + ": ";
        }
        m_disk = m_layout.index("DiskVolume");
    }
    bool record(const RecordCell *cells) override
    {
        char date[20];
        for (int i = 0; i < m_keys.size(); ++i) {
            appendRaw(m_buffer, m_keys[i].constData(), m_keys[i].size());
            const RecordCell &c = cells[i];
            // JSON has no infinite number (a value beyond a double's range is stored as one).
            if (c.kind == RecordCell::Null || (c.kind == RecordCell::Real && !std::isfinite(c.real)))
                appendRaw(m_buffer, "null", 4);
            else if (m_layout.isBool[i] && c.kind != RecordCell::Text)
                m_buffer += (c.kind == RecordCell::Integer ? c.integer != 0 : c.real != 0) ? "true" : "false";
            else if (c.kind != RecordCell::Text)
                appendNumber(m_buffer, c);
            else if (m_layout.isDate[i])
                appendJsonString(m_buffer, dateText(c.text, m_layout.isTime[i], date));
            else
                appendJsonString(m_buffer, c.text);
        }
        bool connected = false;
        if (m_disk >= 0 && cells[m_disk].kind == RecordCell::Text) {
            // Records of one disk mostly follow each other.
            const QByteArrayView disk = cells[m_disk].text;
            if (!m_diskKnown || disk != QByteArrayView(m_lastDisk)) {
                m_lastDisk = disk.toByteArray();
                m_lastConnected = m_disks.connected(QString::fromUtf8(disk));
                m_diskKnown = true;
            }
            connected = m_lastConnected;
        }
        static constexpr char kOn[] = ", \"Connected\": true}\n";
        static constexpr char kOff[] = ", \"Connected\": false}\n";
        if (connected)
            appendRaw(m_buffer, kOn, sizeof kOn - 1);
        else
            appendRaw(m_buffer, kOff, sizeof kOff - 1);
        flushIfFull();
        return true;
    }

private:
    const DiskMap &m_disks;
    Layout m_layout;
    QList<QByteArray> m_keys;
    int m_disk = -1;
    QByteArray m_lastDisk;
    bool m_lastConnected = false;
    bool m_diskKnown = false;
};

class CsvWriter final : public BufferedWriter {
public:
    explicit CsvWriter(QIODevice &out) : BufferedWriter(out) {}
    void begin(const QList<FieldDef> &fields) override
    {
        m_layout = Layout(fields);
        for (int i = 0; i < fields.size(); ++i) {
            if (i)
                m_buffer += ',';
            appendPlain(m_buffer, fields[i].name.toUtf8(), true);
        }
        m_buffer += "\r\n";
    }
    bool record(const RecordCell *cells) override
    {
        char date[20];
        for (int i = 0; i < m_layout.fields.size(); ++i) {
            if (i)
                m_buffer += ',';
            const RecordCell &c = cells[i];
            // The comma is already out, so a null leaves an empty field and the later columns keep
            // their places. An empty text looks the same.
            if (c.kind == RecordCell::Null)
                continue;
            if (m_layout.isBool[i] && c.kind != RecordCell::Text)
                m_buffer += (c.kind == RecordCell::Integer ? c.integer != 0 : c.real != 0) ? "true" : "false";
            else if (c.kind != RecordCell::Text)
                appendNumber(m_buffer, c);
            else if (m_layout.isDate[i])
                appendPlain(m_buffer, dateText(c.text, m_layout.isTime[i], date), true);
            else
                appendPlain(m_buffer, c.text, true);
        }
        m_buffer += "\r\n";
        flushIfFull();
        return true;
    }

private:
    Layout m_layout;
};

class M3uWriter final : public BufferedWriter {
public:
    M3uWriter(QIODevice &out, const DiskMap &disks) : BufferedWriter(out), m_disks(disks) {}
    void begin(const QList<FieldDef> &fields) override
    {
        const Layout l(fields);
        m_longName = l.index("LongName");
        m_disk = l.index("DiskVolume");
        m_title = l.index("Title");
        m_author = l.index("Author");
        m_time = l.index("LengthTime");
        m_leftOut = {};
        // Every playlist has its header, also one that no song makes it into.
        m_buffer += "#EXTM3U\n";
    }
    bool record(const RecordCell *cells) override
    {
        const QString disk = text(cells, m_disk);
        const QString path = m_disks.currentPath(text(cells, m_longName), disk);
        if (path.isEmpty()) {
            ++(m_disks.connected(disk) ? m_leftOut.notFound : m_leftOut.notConnected);
            return false;
        }
        int seconds = -1;
        if (m_time >= 0 && cells[m_time].kind == RecordCell::Text) {
            char date[20];
            const QByteArrayView t = dateText(cells[m_time].text, true, date);
            const QTime time = QTime::fromString(QString::fromLatin1(t), QStringLiteral("HH:mm:ss"));
            if (time.isValid())
                seconds = time.hour() * 3600 + time.minute() * 60 + time.second();
        }
        QString title = text(cells, m_title).trimmed();
        if (title.isEmpty())
            title = path.section(QLatin1Char('/'), -1);
        m_buffer += "#EXTINF:" + QByteArray::number(seconds) + ',' + extinfTitle(text(cells, m_author), title).toUtf8()
                    + '\n';
        m_buffer += playlistEntry(path) + '\n';
        flushIfFull();
        return true;
    }
    LeftOut leftOut() const override { return m_leftOut; }

private:
    // An absent column, a null and a number all read as empty text.
    static QString text(const RecordCell *cells, int i)
    {
        return i >= 0 && cells[i].kind == RecordCell::Text ? QString::fromUtf8(cells[i].text) : QString();
    }

    const DiskMap &m_disks;
    int m_longName = -1, m_disk = -1, m_title = -1, m_author = -1, m_time = -1;
    LeftOut m_leftOut;
};

// A workbook of one sheet "Records" (further sheets "Records 2", ... where the records pass a
// sheet's row limit), each with the header row of field names. Texts are text cells, never
// formulas; numbers are numbers, booleans booleans, dates date cells (yyyy-mm-dd hh:mm:ss) and
// the playing time a time cell (hh:mm:ss). A date a sheet cannot hold (before 1900) is its text.
// The library writes rows to its own unlinked temporary file as they come and packs the
// workbook into a file only it opens by name: an anonymous in-memory file here, whose bytes
// end() copies onto the device, so the device need not be a file nor seekable.
class XlsxWriter final : public RecordWriter {
public:
    explicit XlsxWriter(QIODevice &out) : m_out(out) {}
    ~XlsxWriter() override { discard(); }

    void begin(const QList<FieldDef> &fields) override
    {
        discard();
        m_lib = &loadXlsxLibrary();
        m_layout = Layout(fields);
        m_fd = ::memfd_create("tunevault-export.xlsx", MFD_CLOEXEC);
        if (m_fd < 0)
            throw TvError(err::kOutOfMemory,
                          QStringLiteral("No room for the workbook: %1").arg(QString::fromLocal8Bit(strerror(errno))));
        m_tmpdir = QFile::encodeName(QDir::tempPath());
        lxw_workbook_options options = {};
        options.constant_memory = LXW_TRUE;  // rows go to the temporary file as they come
        options.tmpdir = m_tmpdir.data();
        options.use_zip64 = LXW_TRUE;  // a catalogue of any size fits
        m_book = m_lib->workbook_new_opt(QByteArray("/proc/self/fd/" + QByteArray::number(m_fd)).constData(), &options);
        if (!m_book)
            throw TvError(err::kOutOfMemory, QStringLiteral("The workbook could not be started."));
        m_bold = m_lib->workbook_add_format(m_book);
        m_lib->format_set_bold(m_bold);
        m_dateFormat = m_lib->workbook_add_format(m_book);
        m_lib->format_set_num_format(m_dateFormat, "yyyy-mm-dd hh:mm:ss");
        m_timeFormat = m_lib->workbook_add_format(m_book);
        m_lib->format_set_num_format(m_timeFormat, "hh:mm:ss");
        m_sheets = 0;
        newSheet();
    }

    bool record(const RecordCell *cells) override
    {
        if (m_row >= LXW_ROW_MAX)
            newSheet();
        char date[20];
        for (int i = 0; i < m_layout.fields.size(); ++i) {
            const RecordCell &c = cells[i];
            const auto col = lxw_col_t(i);
            if (c.kind == RecordCell::Null)
                continue;
            if (m_layout.isBool[i] && c.kind != RecordCell::Text) {
                check(m_lib->worksheet_write_boolean(
                          m_sheet, m_row, col, c.kind == RecordCell::Integer ? c.integer != 0 : c.real != 0, nullptr),
                      i);
            } else if (c.kind == RecordCell::Integer) {
                check(m_lib->worksheet_write_number(m_sheet, m_row, col, double(c.integer), nullptr), i);
            } else if (c.kind == RecordCell::Real) {
                if (std::isfinite(c.real)) {
                    check(m_lib->worksheet_write_number(m_sheet, m_row, col, c.real, nullptr), i);
                } else {  // a sheet has no infinite number: the text CSV gives it
                    QByteArray n;
                    appendNumber(n, c);
                    text(col, n, i);
                }
            } else if (m_layout.isDate[i]) {
                lxw_datetime when = {};
                if (dateCell(c.text, m_layout.isTime[i], &when))
                    check(m_lib->worksheet_write_datetime(m_sheet, m_row, col, &when,
                                                          m_layout.isTime[i] ? m_timeFormat : m_dateFormat),
                          i);
                else
                    text(col, dateText(c.text, m_layout.isTime[i], date), i);
            } else {
                text(col, c.text, i);
            }
        }
        ++m_row;
        return true;
    }

    void end() override
    {
        if (!m_book)
            return;
        const lxw_error closed = m_lib->workbook_close(m_book);
        m_book = nullptr;
        if (closed != LXW_NO_ERROR)
            throw TvError(err::kDiskFull, QStringLiteral("The workbook could not be written: %1")
                                              .arg(QString::fromUtf8(m_lib->lxw_strerror(closed))));
        if (::lseek(m_fd, 0, SEEK_SET) != 0)
            throw TvError(err::kDiskFull, QString::fromLocal8Bit(strerror(errno)));
        QByteArray chunk(1 << 16, Qt::Uninitialized);
        for (;;) {
            const ssize_t n = ::read(m_fd, chunk.data(), size_t(chunk.size()));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw TvError(err::kDiskFull, QString::fromLocal8Bit(strerror(errno)));
            if (n == 0)
                break;
            if (m_out.write(chunk.constData(), n) != n)
                throw TvError(err::kDiskFull, m_out.errorString());
        }
        discard();
    }

private:
    // A sheet of its own name with the header row; the date columns wide enough to show theirs.
    void newSheet()
    {
        ++m_sheets;
        const QByteArray name = m_sheets == 1 ? QByteArray("Records") : "Records " + QByteArray::number(m_sheets);
        m_sheet = m_lib->workbook_add_worksheet(m_book, name.constData());
        if (!m_sheet)
            throw TvError(err::kOutOfMemory, QStringLiteral("The workbook could not take another sheet."));
        m_row = 0;
        for (int i = 0; i < m_layout.fields.size(); ++i) {
            if (m_layout.isDate[i])
                m_lib->worksheet_set_column(m_sheet, lxw_col_t(i), lxw_col_t(i), m_layout.isTime[i] ? 10 : 20, nullptr);
            text(lxw_col_t(i), m_layout.fields[i].name.toUtf8(), i, m_bold);
        }
        m_lib->worksheet_freeze_panes(m_sheet, 1, 0);
        m_row = 1;
    }

    // A text cell: controls that XML cannot carry replaced as the other formats replace them.
    void text(lxw_col_t col, QByteArrayView raw, int field, lxw_format *format = nullptr)
    {
        m_text.clear();
        appendPlain(m_text, raw, false);
        check(m_lib->worksheet_write_string(m_sheet, m_row, col, m_text.constData(), format), field);
    }

    void check(lxw_error e, int field) const
    {
        if (e == LXW_NO_ERROR)
            return;
        if (e == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
            throw TvError(
                err::kFieldTooLong,
                QStringLiteral("A text of the field %1 is longer than a spreadsheet cell holds (%2 characters); "
                               "a CSV file keeps it whole.")
                    .arg(m_layout.fields[field].name)
                    .arg(kCellCharacters));
        throw TvError(
            err::kOutOfMemory,
            QStringLiteral("The workbook could not take a value: %1").arg(QString::fromUtf8(m_lib->lxw_strerror(e))));
    }

    // The stored date "yyyy-MM-dd HH:mm:ss" (or with 'T') as a cell's date; for a time only its
    // clock time. False where it is no such date or one before a sheet's first day.
    static bool dateCell(QByteArrayView stored, bool timeOnly, lxw_datetime *when)
    {
        const QDateTime d = QDateTime::fromString(
            QString::fromLatin1(stored.first(std::min<qsizetype>(stored.size(), 19)))
                .replace(QLatin1Char(' '), QLatin1Char('T')),
            Qt::ISODate);
        if (stored.size() < 19 || !d.isValid())
            return false;
        if (!timeOnly) {
            if (d.date().year() < 1900)
                return false;
            when->year = d.date().year();
            when->month = d.date().month();
            when->day = d.date().day();
        }
        when->hour = d.time().hour();
        when->min = d.time().minute();
        when->sec = d.time().second();
        return true;
    }

    void discard()
    {
        if (m_book) {
            // The library has no way to drop a workbook unwritten; closing it writes into the
            // anonymous file, which goes with its descriptor.
            m_lib->workbook_close(m_book);
            m_book = nullptr;
        }
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    QIODevice &m_out;
    Layout m_layout;
    int m_fd = -1;
    QByteArray m_tmpdir;
    QByteArray m_text;
    const XlsxLibrary *m_lib = nullptr;
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_bold = nullptr, *m_dateFormat = nullptr, *m_timeFormat = nullptr;
    lxw_row_t m_row = 0;
    int m_sheets = 0;
};

// Text for one line of a playlist: controls (line breaks among them) as spaces, runs of
// spaces as one, none at either end.
QString oneLine(const QString &text)
{
    QString s = text;
    for (QChar &c : s)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
            c = QLatin1Char(' ');
    return s.simplified();
}

}  // namespace

bool recordFormatFromName(const QString &name, RecordFormat *format)
{
    const QString n = name.toLower();
    if (n == QLatin1String("json"))
        *format = RecordFormat::Json;
    else if (n == QLatin1String("csv"))
        *format = RecordFormat::Csv;
    else if (n == QLatin1String("m3u") || n == QLatin1String("m3u8"))
        *format = RecordFormat::M3u;
    else if (n == QLatin1String("xlsx"))
        *format = RecordFormat::Xlsx;
    else
        return false;
    return true;
}

std::unique_ptr<RecordWriter> makeRecordWriter(RecordFormat format, QIODevice &out, const DiskMap &disks)
{
    switch (format) {
    case RecordFormat::Json: return std::make_unique<JsonWriter>(out, disks);
    case RecordFormat::Csv: return std::make_unique<CsvWriter>(out);
    case RecordFormat::M3u: return std::make_unique<M3uWriter>(out, disks);
    case RecordFormat::Xlsx: return std::make_unique<XlsxWriter>(out);
    }
    return nullptr;
}

QString leftOutText(const RecordWriter::LeftOut &leftOut, qint64 shown)
{
    QStringList why;
    if (leftOut.notConnected == 1)
        why << QStringLiteral("1 because its disk is not connected now");
    else if (leftOut.notConnected > 1)
        why << QStringLiteral("%1 because their disk is not connected now").arg(leftOut.notConnected);
    if (leftOut.notFound == 1)
        why << QStringLiteral("1 because its file is not found on its disk");
    else if (leftOut.notFound > 1)
        why << QStringLiteral("%1 because their file is not found on their disk").arg(leftOut.notFound);
    if (why.isEmpty())
        return QString();
    return QStringLiteral("%1 of %2 songs left out of the playlist: %3.")
        .arg(leftOut.total())
        .arg(shown)
        .arg(why.join(QStringLiteral(", ")));
}

QByteArray playlistEntry(const QString &path)
{
    const QByteArray bytes = QFile::encodeName(path);
    // A plain path plays wherever its bytes mean nothing to a reader. Readers that resolve a line
    // as a URI reference take '#' for a fragment, '?' for a query and '%' for an escape; a line
    // break or other control ends or spoils the line; trailing blanks are trimmed. Such a path
    // goes as a file:// URI (RFC 8089), every byte but the unreserved ones and '/' escaped.
    bool plain = bytes.startsWith('/') && bytes.isValidUtf8() && !bytes.endsWith(' ') && !bytes.endsWith('\t');
    for (qsizetype i = 0; plain && i < bytes.size(); ++i) {
        const auto c = uchar(bytes[i]);
        plain = c >= 0x20 && c != 0x7F && c != '%' && c != '#' && c != '?';
    }
    return plain ? bytes : "file://" + bytes.toPercentEncoding("/");
}

QString extinfTitle(const QString &author, const QString &title)
{
    // A reader that splits "Author - Title" at the first " - " keeps commas on both sides and
    // further " - " in the title; one that has no " - " to split at takes the first comma for
    // the end of an artist. So the author's own " - " and, without an author, the title's
    // " - " and commas become look-alikes (en dash, U+201A) that no reader splits at.
    const QString dash = QStringLiteral(" \u2013 ");
    auto noDashes = [&](QString s) {
        while (s.contains(QLatin1String(" - ")))  // " - - " holds a second one once the first is replaced
            s.replace(QLatin1String(" - "), dash);
        if (s.endsWith(QLatin1String(" -")))  // would make one with the separator's space
            s[s.size() - 1] = QChar(0x2013);
        return s;
    };
    const QString a = noDashes(oneLine(author));
    if (!a.isEmpty())
        return a + QStringLiteral(" - ") + oneLine(title);
    QString t = noDashes(oneLine(title));
    t.replace(QLatin1Char(','), QChar(0x201A));
    return t;
}

// The returned pointer leads into this object's own storage, so the cells must be used before the
// next call, which overwrites them.
const RecordCell *CellsFromValues::cells(const QVector<QVariant> &values)
{
    m_cells.assign(size_t(values.size()), RecordCell());
    m_texts.resize(size_t(values.size()));
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QVariant &v = values[i];
        RecordCell &c = m_cells[size_t(i)];
        // An invalid or null value keeps the default cell that assign put there.
        if (!v.isValid() || v.isNull())
            continue;
        switch (v.typeId()) {
        // A bool becomes the integer 0 or 1; the JSON and CSV writers turn it back into true or
        // false by the field's type.
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::LongLong:
            c.kind = RecordCell::Integer;
            c.integer = v.toLongLong();
            break;
        case QMetaType::Double:
            c.kind = RecordCell::Real;
            c.real = v.toDouble();
            break;
        case QMetaType::QDateTime:
            c.kind = RecordCell::Text;
            // This is a form dateText recognises, so a LengthTime given as a date and time can
            // still be cut down to its time.
            m_texts[size_t(i)] = v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toUtf8();
            c.text = m_texts[size_t(i)];
            break;
        default:
            c.kind = RecordCell::Text;
            m_texts[size_t(i)] = v.toString().toUtf8();
            c.text = m_texts[size_t(i)];
            break;
        }
    }
    return m_cells.data();
}

void appendJsonString(QByteArray &out, QByteArrayView raw)
{
    // Most texts are printable ASCII with nothing to escape: copied between their quotes at once.
    qsizetype plainRun = 0;
    while (plainRun < raw.size()) {
        const auto c = uchar(raw[plainRun]);
        if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\')
            break;
        ++plainRun;
    }
    if (plainRun == raw.size()) {
        const qsizetype at = out.size();
        out.resize(at + raw.size() + 2);
        char *to = out.data() + at;
        to[0] = '"';
        std::memcpy(to + 1, raw.data(), size_t(raw.size()));
        to[raw.size() + 1] = '"';
        return;
    }
    static const char hex[] = "0123456789abcdef";
    QByteArray keep;
    const QByteArrayView text = validUtf8(raw, keep);
    out += '"';
    qsizetype plain = 0;  // start of the run not yet copied
    auto flushRun = [&](qsizetype to) {
        if (to > plain)
            out += text.sliced(plain, to - plain);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto c = uchar(text[i]);
        const char *escape = nullptr;
        char unicode[7] = {'\\', 'u', '0', '0', 0, 0, 0};
        int skip = 0;
        if (c == '"')
            escape = "\\\"";
        else if (c == '\\')
            escape = "\\\\";
        else if (c == '\n')
            escape = "\\n";
        else if (c == '\r')
            escape = "\\r";
        else if (c == '\t')
            escape = "\\t";
        else if (c < 0x20 || c == 0x7F || (c == 0xC2 && i + 1 < text.size() && uchar(text[i + 1]) <= 0x9F)) {
            const uchar code = c == 0xC2 ? uchar(text[i + 1]) : c;
            unicode[4] = hex[code >> 4];
            unicode[5] = hex[code & 15];
            escape = unicode;
            skip = c == 0xC2 ? 1 : 0;
        }
        if (!escape)
            continue;
        flushRun(i);
        out += escape;
        i += skip;
        plain = i + 1;
    }
    flushRun(text.size());
    out += '"';
}

JsonLine &JsonLine::key(const char *key)
{
    // The line starts as "{", so a length above 1 means a member is already there and a comma is
    // due.
    if (m_bytes.size() > 1)
        m_bytes += ", ";
    appendJsonString(m_bytes, key);
    m_bytes += ": ";
    return *this;
}

JsonLine &JsonLine::text(const char *k, QByteArrayView utf8)
{
    key(k);
    appendJsonString(m_bytes, utf8);
    return *this;
}

JsonLine &JsonLine::number(const char *k, qint64 value)
{
    key(k);
    m_bytes += QByteArray::number(value);
    return *this;
}

JsonLine &JsonLine::boolean(const char *k, bool value)
{
    key(k);
    m_bytes += value ? "true" : "false";
    return *this;
}

// The value goes in unescaped and unchecked: it must be complete JSON, and free of line breaks if
// the result is to stay one line.
JsonLine &JsonLine::raw(const char *k, QByteArrayView json)
{
    key(k);
    m_bytes += json;
    return *this;
}

JsonLine &JsonLine::null(const char *k)
{
    key(k);
    m_bytes += "null";
    return *this;
}

}  // namespace tv
