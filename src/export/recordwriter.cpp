#include "recordwriter.h"

#include "diskmap.h"

#include <QDateTime>

namespace tv {

namespace {

bool isLengthTime(const FieldDef &f)
{
    return f.name.compare(QLatin1String("LengthTime"), Qt::CaseInsensitive) == 0;
}

bool isControl(char16_t c, bool keepLineBreaks)
{
    if (c == u'\t' || (keepLineBreaks && (c == u'\n' || c == u'\r')))
        return false;
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

void write(QIODevice &out, const QString &text)
{
    out.write(text.toUtf8());
}

QString jsonText(const QString &text)
{
    QString s;
    s.reserve(text.size() + 2);
    s += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': s += QLatin1String("\\\""); break;
        case '\\': s += QLatin1String("\\\\"); break;
        case '\n': s += QLatin1String("\\n"); break;
        case '\r': s += QLatin1String("\\r"); break;
        case '\t': s += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F) || c.isSurrogate())
                s += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                s += c;
        }
    }
    s += QLatin1Char('"');
    return s;
}

class JsonWriter final : public RecordWriter {
public:
    JsonWriter(QIODevice &out, const DiskMap &disks) : m_out(out), m_disks(disks) {}
    void begin(const QList<FieldDef> &fields) override
    {
        m_fields = fields;
        m_keys.clear();
        for (const FieldDef &f : fields)
            m_keys << jsonText(f.name) + QStringLiteral(": ");
        m_disk = -1;
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].name.compare(QLatin1String("DiskVolume"), Qt::CaseInsensitive) == 0)
                m_disk = i;
    }
    bool record(const QVector<QVariant> &values) override
    {
        QString line = QStringLiteral("{");
        for (int i = 0; i < m_fields.size(); ++i) {
            if (i)
                line += QStringLiteral(", ");
            line += m_keys[i];
            line += value(m_fields[i], values[i]);
        }
        const bool connected = m_disk >= 0 && m_disks.connected(values[m_disk].toString());
        line += connected ? QStringLiteral(", \"Connected\": true}\n") : QStringLiteral(", \"Connected\": false}\n");
        write(m_out, line);
        return true;
    }

private:
    static QString value(const FieldDef &f, const QVariant &v)
    {
        if (!v.isValid() || v.isNull())
            return QStringLiteral("null");
        switch (f.type) {
        case FieldType::Boolean:
            return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case FieldType::Byte:
        case FieldType::Integer:
        case FieldType::Long:
            if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
                return QString::number(v.toLongLong());
            break;
        case FieldType::Currency:
        case FieldType::Single:
        case FieldType::Double:
            if (v.typeId() == QMetaType::Double)
                return QString::number(v.toDouble(), 'g', 17);
            break;
        default:
            break;
        }
        return jsonText(exportText(f, v));
    }

    QIODevice &m_out;
    const DiskMap &m_disks;
    QList<FieldDef> m_fields;
    QStringList m_keys;
    int m_disk = -1;
};

class CsvWriter final : public RecordWriter {
public:
    explicit CsvWriter(QIODevice &out) : m_out(out) {}
    void begin(const QList<FieldDef> &fields) override
    {
        m_fields = fields;
        QStringList names;
        for (const FieldDef &f : fields)
            names << quoted(f.name);
        write(m_out, names.join(QLatin1Char(',')) + QStringLiteral("\r\n"));
    }
    bool record(const QVector<QVariant> &values) override
    {
        QString line;
        for (int i = 0; i < m_fields.size(); ++i) {
            if (i)
                line += QLatin1Char(',');
            line += quoted(exportText(m_fields[i], values[i]));
        }
        line += QStringLiteral("\r\n");
        write(m_out, line);
        return true;
    }

private:
    static QString quoted(const QString &raw)
    {
        const QString text = withoutControls(raw, true);
        bool needs = false;
        for (const QChar c : text)
            if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
                needs = true;
                break;
            }
        if (!needs)
            return text;
        QString s = text;
        s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + s + QLatin1Char('"');
    }

    QIODevice &m_out;
    QList<FieldDef> m_fields;
};

class M3uWriter final : public RecordWriter {
public:
    M3uWriter(QIODevice &out, const DiskMap &disks) : m_out(out), m_disks(disks) {}
    void begin(const QList<FieldDef> &fields) override
    {
        auto at = [&fields](const char *name) {
            for (int i = 0; i < fields.size(); ++i)
                if (fields[i].name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                    return i;
            return -1;
        };
        m_longName = at("LongName");
        m_disk = at("DiskVolume");
        m_title = at("Title");
        m_author = at("Author");
        m_time = at("LengthTime");
        m_started = false;
    }
    bool record(const QVector<QVariant> &values) override
    {
        const QString path = m_disks.currentPath(text(values, m_longName), text(values, m_disk));
        // A playlist line cannot hold a line break; such a name is left out with the rest.
        if (path.isEmpty() || path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r')))
            return false;
        int seconds = -1;
        if (m_time >= 0 && values[m_time].typeId() == QMetaType::QDateTime) {
            const QTime t = values[m_time].toDateTime().time();
            seconds = t.hour() * 3600 + t.minute() * 60 + t.second();
        }
        const QString author = text(values, m_author).trimmed();
        QString title = text(values, m_title).trimmed();
        if (title.isEmpty())
            title = path.section(QLatin1Char('/'), -1);
        const QString shown = author.isEmpty() ? title : author + QStringLiteral(" - ") + title;
        // The header comes with the first song: no song found, nothing written.
        if (!m_started)
            write(m_out, QStringLiteral("#EXTM3U\n"));
        m_started = true;
        write(m_out, QStringLiteral("#EXTINF:%1,%2\n%3\n")
                         .arg(QString::number(seconds), withoutControls(shown, false).replace(QChar(0xFFFD), QLatin1Char(' ')),
                              withoutControls(path, false)));
        return true;
    }

private:
    static QString text(const QVector<QVariant> &values, int i) { return i >= 0 ? values[i].toString() : QString(); }

    QIODevice &m_out;
    const DiskMap &m_disks;
    int m_longName = -1, m_disk = -1, m_title = -1, m_author = -1, m_time = -1;
    bool m_started = false;
};

}  // namespace

bool recordFormatFromName(const QString &name, RecordFormat *format)
{
    const QString n = name.toLower();
    if (n == QLatin1String("json"))
        *format = RecordFormat::Json;
    else if (n == QLatin1String("csv"))
        *format = RecordFormat::Csv;
    else if (n == QLatin1String("m3u"))
        *format = RecordFormat::M3u;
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
    }
    return nullptr;
}

QString exportText(const FieldDef &field, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    if (field.type == FieldType::Boolean)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        return isLengthTime(field) ? dt.time().toString(QStringLiteral("HH:mm:ss"))
                                   : dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    }
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 17);
    return value.toString();
}

QString withoutControls(const QString &text, bool keepLineBreaks)
{
    QString s = text;
    for (QChar &c : s)
        if (isControl(c.unicode(), keepLineBreaks))
            c = QChar(0xFFFD);
    return s;
}

}  // namespace tv
