// The current record as one line on the clipboard: the values separated by ";", texts in
// double quotes, the others bare, each in the text form the single view shows it in.

#include "frmtabdata.h"

#include "catalogue/datasource.h"
#include "catalogue/fieldnames.h"
#include "desktop/errorreport.h"
#include "forms/fieldchecks.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tv {

namespace {

struct ClipField {
    const char *name;
    bool quoted;
};

const ClipField kClipFields[] = {
    {fieldname::Title.data(), true},           {fieldname::Lyrics.data(), false},
    {fieldname::Author.data(), true},          {fieldname::StyleID.data(), false},
    {fieldname::ClassID.data(), false},        {fieldname::Style.data(), true},
    {fieldname::Class.data(), true},           {fieldname::Comments.data(), true},
    {fieldname::LongName.data(), true},        {fieldname::FileSize.data(), false},
    {fieldname::LastDate.data(), false},       {fieldname::Tempo.data(), false},
    {fieldname::Length.data(), false},         {fieldname::NumberOfTracks.data(), false},
    {fieldname::MidiFormat.data(), false},     {fieldname::KeySign.data(), true},
    {fieldname::TimeSign.data(), true},        {fieldname::LengthTime.data(), false},
    {fieldname::CopyrightNotice.data(), true},
};

}  // namespace

QString frmtabData::clipboardLine(Recordset &rs)
{
    QStringList values;
    for (const ClipField &f : kClipFields) {
        const Field field = rs.Fields(QString::fromLatin1(f.name));
        // The flag's text form is numeric: a set flag gives -1, an unset or empty one 0.
        const QString text = field.Type() == FieldType::Boolean
                                 ? (field.Value().toBool() ? QStringLiteral("-1") : QStringLiteral("0"))
                                 : displayText(field.Value(), field.Type());
        values.append(f.quoted ? QLatin1Char('"') + text + QLatin1Char('"') : text);
    }
    return values.join(QLatin1Char(';'));
}

void frmtabData::cmdClipboard_Click()
{
    const RecordsetPtr rs = m_dattabData->Recordset();
    if (!rs || !rs->isOpen() || rs->RecordCount() <= 0)
        return;
    runWithErrorBox(kOops, QStringLiteral("cmdClipboard_Click"), [&] {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(clipboardLine(*rs));
    });
}

}  // namespace tv
