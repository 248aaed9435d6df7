// The fields' colours under the user's palette: for a light and a dark palette and every state
// of the window (browse, edit, find with the index fields, a read-only catalogue, an empty
// set), every bound control of the main window and of the Style editor shows its text at a
// contrast of at least 4.5:1, and the three system colours stay apart (1.3:1). The palette is
// changed while the window is open, so the fields must follow the change.

#include "support/mainfixture.h"

#include "forms/formcolours.h"
#include "forms/lookupeditors.h"
#include "about/helpwindow.h"
#include "mainwindow/toolbaricons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextTable>

using namespace tv;
using tv::test::MainFixture;

namespace {

// A dark scheme; greyControls: its windows and buttons a mid grey (white text on it just
// legible, on a lighter shade of it not).
QPalette darkPalette(bool greyControls = false)
{
    QPalette p;
    const QColor window = greyControls ? QColor(0x6a, 0x6a, 0x6a) : QColor(0x2a, 0x2e, 0x32);
    const QColor button = greyControls ? QColor(0x6a, 0x6a, 0x6a) : QColor(0x31, 0x36, 0x3b);
    const QColor base(0x1b, 0x1e, 0x20);
    const QColor text(0xfc, 0xfc, 0xfc), dimmed(0x6e, 0x71, 0x75);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, off ? dimmed : text);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, QColor(0x23, 0x26, 0x29));
        p.setColor(group, QPalette::Text, off ? dimmed : text);
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::ButtonText, off ? dimmed : text);
        p.setColor(group, QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
        p.setColor(group, QPalette::HighlightedText, text);
        p.setColor(group, QPalette::Light, QColor(0x40, 0x46, 0x4c));
        p.setColor(group, QPalette::Midlight, QColor(0x36, 0x3b, 0x40));
        p.setColor(group, QPalette::Mid, QColor(0x22, 0x25, 0x28));
        p.setColor(group, QPalette::Dark, QColor(0x19, 0x1b, 0x1d));
        p.setColor(group, QPalette::Shadow, QColor(0x12, 0x13, 0x14));
        p.setColor(group, QPalette::PlaceholderText, dimmed);
    }
    return p;
}

// The group a widget draws with: disabled comes first, whatever the window's state, then the
// activation of its window. With two windows open at once, the fields of one can be measured as
// inactive and those of the other as active.
QPalette::ColorGroup groupOf(const QWidget *w)
{
    if (!w->isEnabled())
        return QPalette::Disabled;
    return w->isActiveWindow() ? QPalette::Active : QPalette::Inactive;
}

// Text on background pairs a control shows, by what it draws.
QList<std::pair<QString, double>> contrastsOf(BoundBase *b)
{
    QList<std::pair<QString, double>> out;
    auto pair = [&out](const QString &what, const QWidget *w, QPalette::ColorRole fg, QPalette::ColorRole bg) {
        const QPalette::ColorGroup g = groupOf(w);
        out.append({what, formcolours::contrast(w->palette().color(g, fg), w->palette().color(g, bg))});
    };
    const QString name = b->widget()->objectName();
    if (auto *box = dynamic_cast<DataTextBox *>(b)) {
        pair(name + QStringLiteral(" text"), box->editor(), QPalette::Text, QPalette::Base);
    } else if (auto *check = dynamic_cast<DataCheckBox *>(b)) {
        pair(name + QStringLiteral(" tick"), check, QPalette::Text, QPalette::Base);
        pair(name + QStringLiteral(" caption"), check, QPalette::WindowText, QPalette::Window);
    } else if (auto *list = dynamic_cast<DataLookupList *>(b)) {
        pair(name + QStringLiteral(" entry"), list, QPalette::Text, QPalette::Button);
        pair(name + QStringLiteral(" button text"), list, QPalette::ButtonText, QPalette::Button);
        // The face as the style draws it (shaded, the lightest and the darkest of it), down a
        // column the short entry leaves free, against the entry's colour.
        const QImage face = list->grab().toImage();
        const QColor text = list->palette().color(groupOf(list), QPalette::ButtonText);
        double least = 21;
        for (int y = 4; y < face.height() - 4; ++y)
            least = std::min(least, formcolours::contrast(face.pixelColor(face.width() * 3 / 4, y), text));
        out.append({name + QStringLiteral(" entry on the drawn face"), least});
    }
    return out;
}

}  // namespace

class TestColours : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { m_light = QApplication::palette(); }
    void cleanup() { QApplication::setPalette(m_light); }
    void contrastFollowsTheGuidelines();
    void everyStateIsLegible_data();
    void everyStateIsLegible();
    void toolbarPicturesReadInEveryScheme_data();
    void toolbarPicturesReadInEveryScheme();
    void helpIsLegibleInEveryScheme_data();
    void helpIsLegibleInEveryScheme();

private:
    QPalette m_light;
};

void TestColours::contrastFollowsTheGuidelines()
{
    QCOMPARE(qRound(formcolours::contrast(Qt::black, Qt::white) * 100), 2100);
    QCOMPARE(qRound(formcolours::contrast(QColor(0x77, 0x77, 0x77), Qt::white) * 100), 448);
    QCOMPARE(formcolours::contrast(QColor(0x33, 0x66, 0x99), QColor(0x33, 0x66, 0x99)), 1.0);
}

void TestColours::everyStateIsLegible_data()
{
    QTest::addColumn<int>("dark");  // 0 light, 1 dark, 2 dark with grey controls
    QTest::addColumn<QString>("state");
    for (int dark : {0, 1, 2})
        for (const char *state : {"browse", "edit", "find", "read-only", "empty"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(dark == 0   ? "light"
                                                                  : dark == 1 ? "dark"
                                                                              : "dark, grey",
                                                                  state)))
                << dark << state;
}

void TestColours::everyStateIsLegible()
{
    QFETCH(int, dark);
    QFETCH(QString, state);
    const QPalette palette = dark ? darkPalette(dark == 2) : m_light;
    // the window opens under the other palette; the change reaches the open fields
    QApplication::setPalette(dark ? m_light : darkPalette());

    MainFixture f;
    const int style = f.addLookup(QStringLiteral("tabStyle"), QStringLiteral("Pop"));
    if (state != QLatin1String("empty")) {
        QVariantMap song = MainFixture::song(QStringLiteral("Song"), QStringLiteral("Ann"), 120);
        song.insert(QStringLiteral("Lyrics"), true);
        song.insert(QStringLiteral("StyleID"), style);
        f.addRecords({song});
    }
    if (state == QLatin1String("read-only") && !f.writeProtect())
        QSKIP("this machine does not let the test mount a read-only view");
    auto w = f.open();
    QVERIFY(f.loaded);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    if (state == QLatin1String("read-only"))
        QVERIFY(!w->dattabData().Recordset()->Updatable());
    if (state == QLatin1String("edit"))
        w->p_MenuCommand(menu::EditRecord);
    if (state == QLatin1String("find"))
        w->p_MenuCommand(menu::FindActivate);

    frmqryStyle editor(w.get(), [&w] { return w->dattabData().DatabaseName(); }, {});
    QVERIFY(editor.Form_Load());
    editor.show();

    QApplication::setPalette(palette);
    // A desktop's change of scheme also gives the Comment box's viewport, where it draws, a
    // palette of its own.
    auto *comment = qobject_cast<QPlainTextEdit *>(w->txtFields(7)->editor());
    QVERIFY(comment);
    comment->viewport()->setPalette(palette);
    QCoreApplication::processEvents();

    const formcolours::Scheme &scheme = formcolours::current();
    QCOMPARE(scheme.windowBackground, palette.color(QPalette::Active, QPalette::Base));
    const QList<std::pair<const char *, double>> apart = {
        {"window background / inactive border", formcolours::contrast(scheme.windowBackground, scheme.inactiveBorder)},
        {"window background / 3D highlight", formcolours::contrast(scheme.windowBackground, scheme.highlight3D)},
        {"inactive border / 3D highlight", formcolours::contrast(scheme.inactiveBorder, scheme.highlight3D)},
    };
    for (const auto &[what, ratio] : apart)
        QVERIFY2(ratio >= 1.3, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(what)).arg(ratio)));

    QList<BoundBase *> controls;
    for (int i = 0; i <= 19; ++i)
        if (DataTextBox *box = w->txtFields(i); box && box->isVisibleTo(w.get()))
            controls << box;
    controls << w->chkFields(1) << w->cboFields(0) << w->cboFields(1) << editor.txtFields1();
    editor.txtFields1()->setObjectName(QStringLiteral("Style editor txtFields(1)"));
    for (BoundBase *b : std::as_const(controls))
        for (const auto &[what, ratio] : contrastsOf(b))
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: %2").arg(what).arg(ratio)));

    // the fields show the state's system colour
    auto shown = [](DataTextBox *box) { return box->editor()->palette().color(QPalette::Active, QPalette::Base); };
    if (state == QLatin1String("find")) {
        QCOMPARE(shown(w->txtFields(8)), scheme.highlight3D);  // LongName, in the unique index
        QCOMPARE(shown(w->txtFields(0)), scheme.windowBackground);
    } else if (state == QLatin1String("edit")) {
        QCOMPARE(shown(w->txtFields(0)), scheme.windowBackground);
    } else {
        QCOMPARE(shown(w->txtFields(0)), scheme.inactiveBorder);
    }
    QCOMPARE(comment->viewport()->palette().color(QPalette::Active, QPalette::Base), shown(w->txtFields(7)));
    editor.close();
}

void TestColours::toolbarPicturesReadInEveryScheme_data()
{
    QTest::addColumn<int>("dark");
    QTest::addColumn<QString>("key");
    for (int dark : {0, 1, 2})
        for (const char *key :
             {"open", "scan", "find", "sort", "sequenzer", "mixer", "config", "viewlyrics", "TogglePlayMode", "exit"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(dark == 0   ? "light"
                                                                  : dark == 1 ? "dark"
                                                                              : "dark, grey",
                                                                  key)))
                << dark << key;
}

// Each picture of the toolbar, drawn on the toolbar's colour, has lines that stand out from it
// as the guidelines ask of a picture that means something (3:1), and its switched-off form
// stands out less than its working one.
void TestColours::toolbarPicturesReadInEveryScheme()
{
    QFETCH(int, dark);
    QFETCH(QString, key);
    const QPalette palette = dark ? darkPalette(dark == 2) : m_light;
    QApplication::setPalette(palette);
    const QColor bar = palette.color(QPalette::Active, QPalette::Button);
    auto strongest = [&](QIcon::Mode mode) {
        QImage img(48, 48, QImage::Format_ARGB32);
        img.fill(bar);
        QPainter p(&img);
        tv::bundledToolbarIcon(key).paint(&p, img.rect(), Qt::AlignCenter, mode);
        p.end();
        double most = 1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                most = std::max(most, formcolours::contrast(img.pixelColor(x, y), bar));
        return most;
    };
    const double working = strongest(QIcon::Normal);
    QVERIFY2(working >= 3.0, qPrintable(QString::number(working)));
    QVERIFY2(strongest(QIcon::Disabled) < working, qPrintable(QString::number(strongest(QIcon::Disabled))));
}

void TestColours::helpIsLegibleInEveryScheme_data()
{
    QTest::addColumn<int>("dark");
    for (int dark : {0, 1, 2})
        QTest::newRow(dark == 0 ? "light" : dark == 1 ? "dark" : "dark, grey") << dark;
}

// The help's headings, links and text, also in its shaded notes and table heads, read at 4.5:1
// on what they stand on, after the palette changed while the help was open.
void TestColours::helpIsLegibleInEveryScheme()
{
    QFETCH(int, dark);
    const QPalette palette = dark ? darkPalette(dark == 2) : m_light;
    QApplication::setPalette(dark ? m_light : darkPalette());
    QWidget owner;
    tv::frmHelp *help = tv::showHelpContents(&owner);
    QApplication::setPalette(palette);
    QCoreApplication::processEvents();
    QTextBrowser *b = help->browser();
    const QColor page = b->palette().color(QPalette::Active, QPalette::Base);
    const QColor plain = b->palette().color(QPalette::Active, QPalette::Text);
    QTextDocument *doc = b->document();
    int headings = 0, links = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        // what the block stands on: its own background, its table cell's, or the page
        QColor ground = page;
        if (block.blockFormat().background().style() != Qt::NoBrush)
            ground = block.blockFormat().background().color();
        QTextCursor at(block);
        if (QTextTable *table = at.currentTable()) {
            const QTextTableCell cell = table->cellAt(at);
            if (cell.format().background().style() != Qt::NoBrush)
                ground = cell.format().background().color();
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid() || f.text().trimmed().isEmpty())
                continue;
            const QTextCharFormat cf = f.charFormat();
            const QColor ink = cf.foreground().style() != Qt::NoBrush ? cf.foreground().color() : plain;
            const double ratio = formcolours::contrast(ink, ground);
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("'%1': %2").arg(f.text().left(40)).arg(ratio)));
            headings += block.blockFormat().headingLevel() > 0;
            links += cf.isAnchor() && !cf.anchorHref().isEmpty();
        }
    }
    QVERIFY(headings > 10);
    QVERIFY(links > 10);
    tv::closeHelp();
}

// Palettes and widgets need a QApplication, which this macro creates.
QTEST_MAIN(TestColours)
#include "tst_colours.moc"
