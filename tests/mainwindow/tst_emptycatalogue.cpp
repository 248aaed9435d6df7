// The window on an empty catalogue says, in its status bar and without a dialog, how songs get
// in: scanning a folder, adding one file. Once there is a record it says nothing, and when the
// last one goes it says it again.

#include "support/mainfixture.h"

#include <QLabel>
#include <QStatusBar>
#include <QtTest>

using namespace tv;

namespace {

bool hintShown(frmtabData &w) { return w.emptyCatalogueHint()->isVisibleTo(w.stbStatusBar()); }

}  // namespace

class TestEmptyCatalogue : public QObject {
    Q_OBJECT
private slots:
    void saysHowToAddSongs();
    void followsTheRecords_data();
    void followsTheRecords();
    void standsBeneathAHint();
};

// A first start on the new, empty catalogue: the bar says how to scan a folder and how to add
// one file, naming the menu entries and their keys; no box is shown.
void TestEmptyCatalogue::saysHowToAddSongs()
{
    test::MainFixture f;
    auto w = f.open();
    QVERIFY(f.loaded);
    QVERIFY(hintShown(*w));
    const QString text = w->emptyCatalogueHint()->text();
    for (const char *part : {"empty", "Scan for Midi-Files", "Ctrl+O", "folder", "New Record", "Ctrl+N", "one file"})
        QVERIFY2(text.contains(QLatin1String(part)), qPrintable(text));
    QCOMPARE(f.prompts.count(), 0);
}

void TestEmptyCatalogue::followsTheRecords_data()
{
    QTest::addColumn<int>("recordsAtStart");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("shown");
    QTest::newRow("one record at start") << 1 << "" << false;
    QTest::newRow("a record stored by another program, then refreshed") << 0 << "add elsewhere" << true;
    QTest::newRow("the last record deleted") << 1 << "delete" << true;
    QTest::newRow("find mode on an empty catalogue") << 0 << "find" << false;
}

void TestEmptyCatalogue::followsTheRecords()
{
    QFETCH(int, recordsAtStart);
    QFETCH(QString, action);
    QFETCH(bool, shown);
    test::MainFixture f;
    for (int i = 0; i < recordsAtStart; ++i)
        f.addRecords({test::MainSandbox::song(QStringLiteral("Song %1").arg(i))});
    auto w = f.open();
    QVERIFY(f.loaded);
    QCOMPARE(hintShown(*w), recordsAtStart == 0);
    if (action == QLatin1String("add elsewhere")) {
        f.addRecords({test::MainSandbox::song(QStringLiteral("Scanned"))});
        w->p_RefreshData();
        shown = false;  // the record is there once the window reads the catalogue again
    } else if (action == QLatin1String("delete")) {
        f.prompts.answer(Answer::Yes);  // "Delete Record, are You sure?"
        w->p_MenuCommand(menu::DeleteRecord);
        QCOMPARE(f.countRecords(), 0);
    } else if (action == QLatin1String("find")) {
        w->p_MenuCommand(menu::FindActivate);
    }
    QCOMPARE(hintShown(*w), shown);
}

// A field's hint takes the bar while the pointer rests on the field; cleared, the bar shows the
// empty catalogue's word again.
void TestEmptyCatalogue::standsBeneathAHint()
{
    test::MainFixture f;
    auto w = f.open();
    w->stbStatusBar()->showMessage(QStringLiteral("Indicates tempo in beats per minute"));
    QVERIFY(!hintShown(*w));
    w->stbStatusBar()->clearMessage();
    QVERIFY(hintShown(*w));
}

QTEST_MAIN(TestEmptyCatalogue)
#include "tst_emptycatalogue.moc"
