// Field input checks: the key filter and the value check by engine type on an English and a
// German locale, and the checks at work in the bound text boxes (select-all on entering,
// refused keys, the "Wrong character" box with the focus put back).

#include "formsfixture.h"

#include "catalogue/fieldtypes.h"
#include "forms/fieldchecks.h"
#include "forms/lookupeditors.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QtTest>

using namespace tv::test;
namespace ft = tv::FieldType;

namespace {

// The two locales differ in the decimal separator, '.' against ',', while both are expected to use
// '.' for dates and ':' for times. A row that comes out differently for them therefore turns on
// the decimal separator.
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale kGerman(QLocale::German, QLocale::Germany);

// Builds the whole expected message, because the tests compare complete texts. The upper bound
// comes first: range("255", "0") ends in "zwischen 255 und 0 liegen."
QString range(const char *upper, const char *lower)
{
    return QStringLiteral("Die eingegebene Zahl ist ungültig! Die Zahl muss zwischen ") + QString::fromUtf8(upper)
           + QStringLiteral(" und ") + QString::fromUtf8(lower) + QStringLiteral(" liegen.");
}

// Expected when the text cannot be read as a number. A number that reads well but does not fit the
// type gets the range() message instead.
const QString kNoNumber = QStringLiteral("Geben Sie bitte eine Zahl ein!");
const QString kNoDate = QStringLiteral("Geben Sie bitte ein gültiges Datum ein!");

}  // namespace

class TestFieldChecks : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this before each test function and again before each data row, so prompt counts
    // start at zero for every row.
    void init()
    {
        tv::resetShared();
        m_prompts = std::make_unique<tv::ScriptedPrompts>();
    }
    // QLocale::setDefault acts on the whole process, and several tests call it. Without the reset
    // here, their locale would carry over into the tests that set none.
    void cleanup()
    {
        m_prompts.reset();
        QLocale::setDefault(QLocale::c());
    }

    void separators();
    void keyFilter_data();
    void keyFilter();
    void valueCheck_data();
    void valueCheck();
    void validationRuleSkipsCheck();
    void unknownFieldIsNotChecked();
    void keysThroughTextBoxes_data();
    void keysThroughTextBoxes();
    void findModeBoxesAreFiltered();
    void selectAllOnEntering();
    void wrongCharacterPutsFocusBack();
    void refusedValueIsSelectedWhenFocusReturns_data();
    void refusedValueIsSelectedWhenFocusReturns();
    void unchangedOrEmptyBoxIsNotChecked();
    void focusTakenForAMomentIsNoLeaving_data();
    void focusTakenForAMomentIsNoLeaving();
    void leavingFromTheMenuBarChecks();
    void editMenuOpenedAndClosedByKeys();
    void fiftyCharacterNames();
    void limitIsForTypingOnly();
    void localeFormsOfValues();

private:
    // Records the messages that would otherwise stop the test in a modal box. count() and last()
    // refer to the current row only, since init() builds a new object each time.
    std::unique_ptr<tv::ScriptedPrompts> m_prompts;
};

void TestFieldChecks::separators()
{
    // Even for US English the date separator is expected to be '.', so typed dates have the same
    // form under both locales.
    const tv::LocaleSeparators en = tv::localeSeparators(kEnglish);
    QCOMPARE(en.decimal, QChar(u'.'));
    QCOMPARE(en.date, QChar(u'.'));
    QCOMPARE(en.time, QChar(u':'));
    const tv::LocaleSeparators de = tv::localeSeparators(kGerman);
    QCOMPARE(de.decimal, QChar(u','));
    QCOMPARE(de.date, QChar(u'.'));
    QCOMPARE(de.time, QChar(u':'));
    // taken from the default locale at the moment of the call
    QLocale::setDefault(kGerman);
    // The overload without an argument has to follow a change of the default between two calls, so
    // its result must not be remembered from the first one.
    QCOMPARE(tv::localeSeparators().decimal, QChar(u','));
    QLocale::setDefault(kEnglish);
    QCOMPARE(tv::localeSeparators().decimal, QChar(u'.'));
}

void TestFieldChecks::keyFilter_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("allowed");

    // One key with its expected outcome under each locale. The loop below turns every entry into
    // two data rows.
    struct Row {
        const char *name;
        int type;
        int key;
        bool en;
        bool de;
    };
    // Backspace (8), Tab (9) and Enter (13) reach the filter as keys too and must pass even for
    // number and date types, or the user could not correct or leave a box. Minus passes for the
    // signed number types but not for Byte or Date, and Text, Memo and Boolean let their keys
    // through.
    const Row rows[] = {
        {"byte digit", ft::Byte, '7', true, true},
        {"byte minus", ft::Byte, '-', false, false},
        {"byte letter", ft::Byte, 'a', false, false},
        {"byte backspace", ft::Byte, 8, true, true},
        {"byte tab", ft::Byte, 9, true, true},
        {"byte enter", ft::Byte, 13, true, true},
        {"byte space", ft::Byte, ' ', false, false},
        {"integer minus", ft::Integer, '-', true, true},
        {"integer point", ft::Integer, '.', false, false},
        {"integer comma", ft::Integer, ',', false, false},
        {"integer e", ft::Integer, 'e', false, false},
        {"long minus", ft::Long, '-', true, true},
        {"long digit", ft::Long, '0', true, true},
        {"long plus", ft::Long, '+', false, false},
        {"double e", ft::Double, 'e', true, true},
        {"double E", ft::Double, 'E', true, true},
        {"double point", ft::Double, '.', true, false},
        {"double comma", ft::Double, ',', false, true},
        {"double minus", ft::Double, '-', true, true},
        {"double backspace", ft::Double, 8, true, true},
        {"double x", ft::Double, 'x', false, false},
        {"single comma", ft::Single, ',', false, true},
        {"currency point", ft::Currency, '.', true, false},
        {"currency dollar", ft::Currency, '$', false, false},
        {"date digit", ft::Date, '3', true, true},
        {"date point", ft::Date, '.', true, true},
        {"date space", ft::Date, ' ', true, true},
        {"date colon", ft::Date, ':', true, true},
        {"date slash", ft::Date, '/', false, false},
        {"date letter", ft::Date, 'a', false, false},
        {"date minus", ft::Date, '-', false, false},
        {"date enter", ft::Date, 13, true, true},
        {"text letter", ft::Text, 'a', true, true},
        {"text slash", ft::Text, '/', true, true},
        {"memo quote", ft::Memo, '\'', true, true},
        {"boolean letter", ft::Boolean, 'x', true, true},
    };
    for (const Row &r : rows) {
        // addRow formats the locale into the name, which keeps the two rows of an entry apart in
        // the test output.
        QTest::addRow("%s, English", r.name) << kEnglish << r.type << r.key << r.en;
        QTest::addRow("%s, German", r.name) << kGerman << r.type << r.key << r.de;
    }
}

void TestFieldChecks::keyFilter()
{
    QFETCH(QLocale, locale);
    QFETCH(int, type);
    QFETCH(int, key);
    QFETCH(bool, allowed);
    // The filter answers with the key itself when it is allowed and with 0 when it is refused: '7'
    // in a Byte field gives '7', '-' gives 0.
    QCOMPARE(tv::checkKeyForType(type, key, tv::localeSeparators(locale)), allowed ? key : 0);
}

void TestFieldChecks::valueCheck_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");

    // An empty message means the value is accepted. QString treats null and empty as equal in a
    // comparison, so the check may return either.
    const QString ok;
    // For values whose outcome does not depend on the decimal separator, so one line serves both
    // locales. Values with a decimal part have their own rows further down.
    auto both = [](const char *name, int type, const QString &value, const QString &message) {
        QTest::addRow("%s, English", name) << kEnglish << type << value << message;
        QTest::addRow("%s, German", name) << kGerman << type << value << message;
    };
    both("integer in range", ft::Integer, QStringLiteral("-32768"), ok);
    both("integer 70000", ft::Integer, QStringLiteral("70000"), range("32767", "-32768"));
    both("byte 300", ft::Byte, QStringLiteral("300"), range("255", "0"));
    both("byte -1", ft::Byte, QStringLiteral("-1"), range("255", "0"));
    both("byte 255", ft::Byte, QStringLiteral("255"), ok);
    both("long over", ft::Long, QStringLiteral("2147483648"), range("2147483647", "-2147483647"));
    both("long lowest", ft::Long, QStringLiteral("-2147483648"), ok);
    both("integer with letters", ft::Integer, QStringLiteral("12a"), kNoNumber);
    // Reads as 1000 and is in range. The value check is wider than the key filter here, which
    // refuses 'e' in an Integer field.
    both("integer with exponent", ft::Integer, QStringLiteral("1e3"), ok);
    both("integer with blanks", ft::Integer, QStringLiteral(" 42 "), ok);
    // The key filter lets a minus through without knowing what follows, so only the value check
    // can find that no number came of it.
    both("lone minus", ft::Integer, QStringLiteral("-"), kNoNumber);
    both("date and time", ft::Date, QStringLiteral("31.12.1997 12:30"), ok);
    both("date only", ft::Date, QStringLiteral("31.12.1997"), ok);
    both("time only", ft::Date, QStringLiteral("12:30"), ok);
    // All its characters pass the key filter for dates, but there is no month 13.
    both("no such day", ft::Date, QStringLiteral("31.13.1997"), kNoDate);
    both("date of letters", ft::Date, QStringLiteral("abc"), kNoDate);
    both("text is not checked", ft::Text, QStringLiteral("12a"), ok);
    both("memo is not checked", ft::Memo, QStringLiteral("x"), ok);
    both("yes/no is not checked", ft::Boolean, QStringLiteral("x"), ok);

    // the locale's decimal separator: in the reading and in the bounds
    QTest::newRow("double 1.5, English") << kEnglish << ft::Double << "1.5" << ok;
    QTest::newRow("double 1,5, German") << kGerman << ft::Double << "1,5" << ok;
    // The other locale's separator makes the text unreadable as a number. It is neither skipped,
    // which would give 15, nor taken as a decimal separator.
    QTest::newRow("double 1,5, English") << kEnglish << ft::Double << "1,5" << kNoNumber;
    QTest::newRow("double 1.5, German") << kGerman << ft::Double << "1.5" << kNoNumber;
    // 1e400 is beyond what a double can hold. It still has to count as a number out of range, not
    // as text that is no number, and the bounds in the message carry the locale's separator.
    QTest::newRow("double too large, English")
        << kEnglish << ft::Double << "1e400" << range("1.79769313486231E+308", "-1.79769313486231E+308");
    QTest::newRow("double too large, German")
        << kGerman << ft::Double << "1e400" << range("1,79769313486231E+308", "-1,79769313486231E+308");
    QTest::newRow("single too large, English")
        << kEnglish << ft::Single << "4e38" << range("3.402823E+38", "-3.402823E+38");
    QTest::newRow("single too large, German")
        << kGerman << ft::Single << "-4e38" << range("3,402823E+38", "-3,402823E+38");
    // 1e15 is just above the Currency limit of about 9.22e14.
    QTest::newRow("currency too large, English")
        << kEnglish << ft::Currency << "1e15" << range("922337203685477.5807", "-922337203685477.5807");
    QTest::newRow("currency too large, German")
        << kGerman << ft::Currency << "1e15" << range("922337203685477,5807", "-922337203685477,5807");
    QTest::newRow("currency, German") << kGerman << ft::Currency << "12,34" << ok;
    // The value is rounded before it is compared with the bounds: 32767.5 becomes 32768, one more
    // than an Integer holds.
    QTest::newRow("integer 32767.5 rounds up, English")
        << kEnglish << ft::Integer << "32767.5" << range("32767", "-32768");
    // A half goes to the even neighbour, so 32766.5 becomes 32766 and fits. Rounding to 32767
    // would fit as well; the row guards against refusing the fraction itself.
    QTest::newRow("integer 32766.5 rounds to even, English") << kEnglish << ft::Integer << "32766.5" << ok;
    // 255,5 becomes 256, one above the Byte limit.
    QTest::newRow("byte 255,5 rounds up, German") << kGerman << ft::Byte << "255,5" << range("255", "0");
}

void TestFieldChecks::valueCheck()
{
    QFETCH(QLocale, locale);
    QFETCH(int, type);
    QFETCH(QString, value);
    QFETCH(QString, message);
    QCOMPARE(tv::checkValueForType(type, value, locale), message);
    // the default locale at the moment of the check decides
    QLocale::setDefault(locale);
    // The overload without a locale must give the same message as the one that was handed the
    // locale directly.
    QCOMPARE(tv::checkValueForType(type, value), message);
}

void TestFieldChecks::validationRuleSkipsCheck()
{
    tv::FieldDef ruled;
    ruled.name = QStringLiteral("Tempo");
    ruled.type = ft::Integer;
    // 70000 breaks this rule as well, and still no message is expected below. The rule is not
    // evaluated here; its mere presence switches the type check off, even for letters.
    ruled.validationRule = QStringLiteral("Between 1 And 400");
    QCOMPARE(tv::checkFieldValue(ruled, QStringLiteral("70000"), kEnglish), QString());
    QCOMPARE(tv::checkFieldValue(ruled, QStringLiteral("abc"), kEnglish), QString());
    // The same field without the rule is refused, which shows that nothing but the rule held the
    // check back.
    ruled.validationRule.clear();
    QCOMPARE(tv::checkFieldValue(ruled, QStringLiteral("70000"), kEnglish), range("32767", "-32768"));
}

void TestFieldChecks::unknownFieldIsNotChecked()
{
    TempCatalogue cat;
    seed(cat);
    MainWindow w(cat.path());
    w.load();
    // A name that is not found lets the key through unchanged and gives no message, so a box
    // without a known field stays usable.
    QCOMPARE(w.form->ifCheckKey(QStringLiteral("NoSuchField"), 'a'), short('a'));
    QCOMPARE(w.form->sfCheckFieldValue(QStringLiteral("NoSuchField"), QStringLiteral("abc")), QString());
    QCOMPARE(w.form->ifCheckKey(QStringLiteral("Tempo"), 'a'), short(0));
    // The lower-case name finds the same field, so the lookup ignores case.
    QCOMPARE(w.form->ifCheckKey(QStringLiteral("tempo"), '7'), short('7'));
    QCOMPARE(w.form->sfCheckFieldValue(QStringLiteral("Tempo"), QStringLiteral("70000")), range("32767", "-32768"));
    // 70000 was refused for Tempo just above and is accepted here, so the outcome depends on the
    // field that is named.
    QCOMPARE(w.form->sfCheckFieldValue(QStringLiteral("FileSize"), QStringLiteral("70000")), QString());
}

void TestFieldChecks::keysThroughTextBoxes_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");

    for (const QLocale &l : {kEnglish, kGerman}) {
        const char *name = l == kEnglish ? "English" : "German";
        // The filter sees one key at a time and not its place in the text, so the minus stays in
        // the middle: "1a2-b3" loses a and b and becomes "12-3".
        QTest::addRow("tempo, %s", name) << l << 11 << "1a2-b3"
                                         << "12-3";
        // The slash and the x are dropped, while point, blank and colon stay. What remains need
        // not be a date; that is left to the check on leaving the box.
        QTest::addRow("date, %s", name) << l << 10 << "31/12.1997x 12:30"
                                        << "3112.1997 12:30";
        // The minus stays, the point and the e go, under both locales: a whole number field takes
        // no decimal separator.
        QTest::addRow("file size, %s", name) << l << 9 << "-12.5e"
                                             << "-125";
        QTest::addRow("title, %s", name) << l << 0 << "a/b-c.d,e"
                                         << "a/b-c.d,e";
        // characters beyond the 16-bit integers' positive half are characters all the same
        QTest::addRow("tempo, wide characters, %s", name) << l << 11 << QString::fromUtf8("1가2€3") << "123";
        // The Hangul syllable is U+AC00, 44032, which a signed 16-bit integer holds as -21504. It
        // must be refused here like any other letter, although it arrives as a negative key.
        QTest::addRow("date, wide characters, %s", name) << l << 10 << QString::fromUtf8("1가.2") << "1.2";
        // The same negative key must come through whole in a text field and not be mistaken for a
        // refusal.
        QTest::addRow("title, wide characters, %s", name)
            << l << 0 << QString::fromUtf8("가€ß") << QString::fromUtf8("가€ß");
    }
}

void TestFieldChecks::keysThroughTextBoxes()
{
    QFETCH(QLocale, locale);
    QFETCH(int, box);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    // Set before the window is built and before typing, because the boxes are given no locale of
    // their own.
    QLocale::setDefault(locale);
    TempCatalogue cat;
    seed(cat);
    MainWindow w(cat.path());
    w.load();
    w.form->cmdAdd_Click();
    typeInto(w.txtFields(box), typed);
    QCOMPARE(w.txtFields(box)->text(), shown);
    // A refused key is swallowed in silence; only leaving a box with a bad value brings up a
    // message.
    QVERIFY(m_prompts->asks().isEmpty());
}

void TestFieldChecks::findModeBoxesAreFiltered()
{
    TempCatalogue cat;
    seed(cat);
    MainWindow w(cat.path());
    w.load();
    w.form->cmdSearchEnter_Click();
    // In find mode the box is not bound, so DataField cannot supply the type. That the x is
    // refused below shows the filter finds the type without it.
    QCOMPARE(w.txtFields(11)->DataField(), QString());
    typeInto(w.txtFields(11), QStringLiteral("1x2"));
    QCOMPARE(w.txtFields(11)->text(), QStringLiteral("12"));
    typeInto(w.txtFields(0), QStringLiteral("x:y"));
    QCOMPARE(w.txtFields(0)->text(), QStringLiteral("x:y"));

    // and a search value is checked on leaving its box, by the type of the field in its tag
    QVERIFY(showActive(w.window.get()));
    w.txtFields(11)->setFocus();
    QTRY_VERIFY(w.txtFields(11)->editor()->hasFocus());
    typeInto(w.txtFields(11), QStringLiteral("70000"));
    w.txtFields(2)->setFocus();
    // The message need not be there when setFocus() returns, so the test polls for it while events
    // are handled.
    QTRY_COMPARE(m_prompts->count(), 1);
    QCOMPARE(m_prompts->last().text, range("32767", "-32768"));
    QCOMPARE(m_prompts->last().title, QStringLiteral("tuneVAULT32 Wrong character"));
    QTRY_VERIFY(w.txtFields(11)->editor()->hasFocus());
    // a text field's search value is never checked
    typeInto(w.txtFields(11), QStringLiteral("120"));
    // 120 fits the field, so this move must succeed without a message and the count stays at 1.
    w.txtFields(0)->setFocus();
    QTRY_VERIFY(w.txtFields(0)->editor()->hasFocus());
    typeInto(w.txtFields(0), QStringLiteral("12a"));
    w.txtFields(2)->setFocus();
    QTRY_VERIFY(w.txtFields(2)->editor()->hasFocus());
    // Gives a check that is still queued the time to run. Comparing at once could pass before an
    // unwanted message came up.
    QTest::qWait(20);
    QCOMPARE(m_prompts->count(), 1);
}

void TestFieldChecks::selectAllOnEntering()
{
    TempCatalogue cat;
    seed(cat);
    MainWindow w(cat.path());
    w.load();
    QVERIFY(showActive(w.window.get()));
    w.form->cmdEdit_Click();
    w.txtFields(2)->setFocus();
    QTRY_VERIFY(w.txtFields(2)->editor()->hasFocus());
    QCOMPARE(w.txtFields(2)->SelStart(), 0);
    QCOMPARE(w.txtFields(2)->SelLength(), 4);  // "Anna"
    // typing replaces the whole content
    QTest::keyClicks(w.txtFields(2)->editor(), QStringLiteral("Bo"));
    QCOMPARE(w.txtFields(2)->text(), QStringLiteral("Bo"));
    // The same behaviour in the box that holds several lines of text.
    w.txtFields(7)->setFocus();
    QTRY_VERIFY(w.txtFields(7)->editor()->hasFocus());
    w.txtFields(7)->setText(QStringLiteral("two\nlines"));
    // The text was set while the box had the focus, so the box has to be left and entered again to
    // be selected as a whole.
    w.txtFields(0)->setFocus();
    w.txtFields(7)->setFocus();
    QTRY_VERIFY(w.txtFields(7)->editor()->hasFocus());
    // "two", one line break and "lines" make 3 + 1 + 5 = 9 characters.
    QCOMPARE(w.txtFields(7)->SelLength(), 9);
}

void TestFieldChecks::wrongCharacterPutsFocusBack()
{
    QLocale::setDefault(kGerman);
    TempCatalogue cat;
    seed(cat);
    MainWindow w(cat.path());
    w.load();
    QVERIFY(showActive(w.window.get()));
    w.form->cmdAdd_Click();
    w.txtFields(11)->setFocus();
    QTRY_VERIFY(w.txtFields(11)->editor()->hasFocus());
    // Typed with keys and not put in with setText(), because a value set by the program does not
    // count as changed and would not be checked.
    QTest::keyClicks(w.txtFields(11)->editor(), QStringLiteral("70000"));
    w.txtFields(0)->setFocus();
    QTRY_COMPARE(m_prompts->count(), 1);
    QCOMPARE(m_prompts->last().text, range("32767", "-32768"));
    QCOMPARE(m_prompts->last().title, QStringLiteral("tuneVAULT32 Wrong character"));
    QCOMPARE(m_prompts->last().icon, tv::Icon::Exclamation);
    QCOMPARE(m_prompts->last().buttons, tv::Buttons::OK);
    QTRY_VERIFY(w.txtFields(11)->editor()->hasFocus());
    QCOMPARE(w.txtFields(11)->text(), QStringLiteral("70000"));  // left for the user to correct

    // corrected, the box is left without a word
    w.txtFields(11)->selectAll();
    QTest::keyClicks(w.txtFields(11)->editor(), QStringLiteral("100"));
    w.txtFields(0)->setFocus();
    QTRY_VERIFY(w.txtFields(0)->editor()->hasFocus());
    QTest::qWait(20);
    QCOMPARE(m_prompts->count(), 1);

    // a date that is none
    w.txtFields(10)->setFocus();
    QTRY_VERIFY(w.txtFields(10)->editor()->hasFocus());
    QTest::keyClicks(w.txtFields(10)->editor(), QStringLiteral("31.13.1997"));
    w.txtFields(0)->setFocus();
    // The count runs on through the test: one message for the number, one for the date.
    QTRY_COMPARE(m_prompts->count(), 2);
    QCOMPARE(m_prompts->last().text, kNoDate);
    QTRY_VERIFY(w.txtFields(10)->editor()->hasFocus());
}

void TestFieldChecks::refusedValueIsSelectedWhenFocusReturns_data()
{
    QTest::addColumn<bool>("windowActiveAgain");
    // the desktop activates the window again after the message, or hands it the keys without
    // activating it (an X server without a window manager does so)
    QTest::newRow("window active again") << true;
    QTest::newRow("keys without activation") << false;
}

void TestFieldChecks::refusedValueIsSelectedWhenFocusReturns()
{
    QFETCH(bool, windowActiveAgain);
    TempCatalogue cat;
    seed(cat);
    MainWindow w(cat.path());
    w.load();
    QVERIFY(showActive(w.window.get()));
    // the message box takes the activation while it is up, as a modal box does
    QWidget box;
    box.resize(200, 80);
    // Runs while the message is being asked. Hiding the box afterwards leaves it open whether the
    // main window becomes active again, which is what the two rows settle. The box is captured by
    // reference and ends with this function, while the prompts live until cleanup(), so nothing
    // may ask later.
    m_prompts->setOnAsk([&box](const tv::ScriptedPrompts::Ask &) {
        box.show();
        QApplication::setActiveWindow(&box);
        // A failing QVERIFY returns from the lambda only; the test function itself goes on.
        QVERIFY(QTest::qWaitForWindowActive(&box));
        box.hide();
    });
    w.form->cmdSearchEnter_Click();
    QLineEdit *tempo = w.txtFields(11)->lineEdit();
    w.txtFields(11)->setFocus();
    QTRY_VERIFY(tempo->hasFocus());
    QTest::keyClicks(tempo, QStringLiteral("70000"));
    QTest::keyClick(tempo, Qt::Key_Tab);
    QTRY_COMPARE(m_prompts->count(), 1);
    // hasFocus() would be false while the window is inactive. focusWidget() names the child that
    // holds the focus inside its window, so it works for both rows.
    QTRY_COMPARE(w.window->focusWidget(), static_cast<QWidget *>(tempo));
    if (windowActiveAgain) {
        QApplication::setActiveWindow(w.window.get());
        QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
    }
    // Expected without a further focus change in the second row, so the selection cannot depend on
    // the window being activated.
    QCOMPARE(tempo->selectedText(), QStringLiteral("70000"));
    // typing replaces the refused value
    QTest::keyClicks(tempo, QStringLiteral("1"));
    QCOMPARE(tempo->text(), QStringLiteral("1"));
}

void TestFieldChecks::unchangedOrEmptyBoxIsNotChecked()
{
    TempCatalogue cat;
    seed(cat);
    MainWindow w(cat.path());
    w.load();
    QVERIFY(showActive(w.window.get()));
    w.form->cmdAdd_Click();
    // filled by the program, not by the user: never checked, whatever it holds
    w.txtFields(11)->setText(QStringLiteral("99999"));
    w.txtFields(11)->setFocus();
    QTRY_VERIFY(w.txtFields(11)->editor()->hasFocus());
    w.txtFields(0)->setFocus();
    QTRY_VERIFY(w.txtFields(0)->editor()->hasFocus());
    // changed, but left empty
    w.txtFields(9)->setFocus();
    QTRY_VERIFY(w.txtFields(9)->editor()->hasFocus());
    QTest::keyClicks(w.txtFields(9)->editor(), QStringLiteral("5"));
    QTest::keyClick(w.txtFields(9)->editor(), Qt::Key_Backspace);
    // The box counts as changed although it is empty again, so it is the emptiness alone that
    // spares it the check.
    QVERIFY(w.txtFields(9)->DataChanged());
    w.txtFields(0)->setFocus();
    QTRY_VERIFY(w.txtFields(0)->editor()->hasFocus());
    QTest::qWait(20);
    QCOMPARE(m_prompts->count(), 0);
}

// The window loaded and active in find mode, text typed into box index, which has the focus.
static void findValueTyped(MainWindow &w, int index, const QString &text)
{
    w.load();
    // A failing QVERIFY leaves this helper only, and the calling test continues. Its own checks
    // must then fail as well.
    QVERIFY(showActive(w.window.get()));
    w.form->cmdSearchEnter_Click();
    w.txtFields(index)->setFocus();
    QTRY_VERIFY(w.txtFields(index)->editor()->hasFocus());
    typeInto(w.txtFields(index), text);
}

void TestFieldChecks::focusTakenForAMomentIsNoLeaving_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("checked");
    // The reason for losing the focus decides. The first five count as leaving the box; the last
    // three are moments after which the focus may come back to it.
    QTest::newRow("Tab") << int(Qt::TabFocusReason) << true;
    QTest::newRow("Shift+Tab") << int(Qt::BacktabFocusReason) << true;
    QTest::newRow("mouse") << int(Qt::MouseFocusReason) << true;
    QTest::newRow("shortcut") << int(Qt::ShortcutFocusReason) << true;
    QTest::newRow("by the program") << int(Qt::OtherFocusReason) << true;
    QTest::newRow("a popup") << int(Qt::PopupFocusReason) << false;
    QTest::newRow("the menu bar (Alt, Alt+E, Escape from a menu)") << int(Qt::MenuBarFocusReason) << false;
    QTest::newRow("another window") << int(Qt::ActiveWindowFocusReason) << false;
}

void TestFieldChecks::focusTakenForAMomentIsNoLeaving()
{
    QFETCH(int, reason);
    QFETCH(bool, checked);
    TempCatalogue cat;
    seed(cat);
    MainWindow w(cat.path());
    findValueTyped(w, 11, QStringLiteral("70000"));
    QWidget *tempo = w.txtFields(11)->editor();

    // The event is made by hand so that only the reason varies. No other widget takes the focus,
    // and sendEvent() delivers at once without taking ownership, so the event may live on the
    // stack.
    QFocusEvent out(QEvent::FocusOut, Qt::FocusReason(reason));
    QApplication::sendEvent(tempo, &out);
    // Two rounds, so that work queued while the first one runs gets its turn before the count is
    // read.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    QCOMPARE(m_prompts->count(), checked ? 1 : 0);
    if (checked)
        QCOMPARE(m_prompts->last().text, range("32767", "-32768"));
}

void TestFieldChecks::leavingFromTheMenuBarChecks()
{
    // The menu bar takes the focus (Alt) and gives it back (Escape): no check. It takes it and
    // the user clicks another box: the box was left, and is checked.
    TempCatalogue cat;
    seed(cat);
    MainWindow w(cat.path());
    // "12" passes the key filter but is no date, so a check at the wrong moment would show up as a
    // message.
    findValueTyped(w, 10, QStringLiteral("12"));
    QWidget *date = w.txtFields(10)->editor();
    QMenuBar *bar = w.window->menuBar();

    bar->setFocus(Qt::MenuBarFocusReason);
    QTRY_VERIFY(bar->hasFocus());
    // Gives the focus back with the reason the menu bar itself uses, as Escape does.
    w.txtFields(10)->setFocus(Qt::MenuBarFocusReason);
    QTRY_VERIFY(date->hasFocus());
    QCoreApplication::processEvents();
    QCOMPARE(m_prompts->count(), 0);

    bar->setFocus(Qt::MenuBarFocusReason);
    QTRY_VERIFY(bar->hasFocus());
    // The box lost the focus to the menu bar earlier, for a reason that does not start a check.
    // The check has to be caught up on when a third widget takes the focus, and the focus goes
    // back to the date box, not to the menu bar.
    w.txtFields(2)->setFocus(Qt::MouseFocusReason);
    QTRY_COMPARE(m_prompts->count(), 1);
    QCOMPARE(m_prompts->last().text, kNoDate);
    QTRY_VERIFY(date->hasFocus());
}

void TestFieldChecks::editMenuOpenedAndClosedByKeys()
{
    // Alt+E opens the Edit menu, Escape closes it (the menu bar keeps the focus), Escape again
    // gives the focus back to the box: it was never left.
    TempCatalogue cat;
    seed(cat);
    MainWindow w(cat.path());
    findValueTyped(w, 10, QStringLiteral("12"));
    QWidget *date = w.txtFields(10)->editor();
    QTest::keyClick(date, Qt::Key_E, Qt::AltModifier);
    QTRY_VERIFY(QApplication::activePopupWidget());
    // QtTest hands a key to the widget it is given, so Escape has to be addressed to the open menu
    // and, further down, to the menu bar.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QTRY_VERIFY(w.window->menuBar()->hasFocus());
    QTest::keyClick(w.window->menuBar(), Qt::Key_Escape);
    QTRY_VERIFY(date->hasFocus());
    QCoreApplication::processEvents();
    QCOMPARE(m_prompts->count(), 0);
}

void TestFieldChecks::fiftyCharacterNames()
{
    TempCatalogue cat;
    const QString path = cat.path();
    // The path is captured by value, so the callback does not depend on a local variable. The last
    // argument is a callback that does nothing here.
    tv::frmqryStyle e(
        nullptr, [path] { return path; }, [] {});
    QVERIFY(e.Form_Load());
    e.form().cmdAdd_Click();
    const QString fifty(50, QLatin1Char('s'));
    // The 51st character is a different letter, so the comparison also shows that it is the last
    // one that was dropped.
    typeInto(e.txtFields1(), fifty + QStringLiteral("t"));
    QCOMPARE(e.txtFields1()->text(), fifty);
    e.form().cmdUpdate_Click();
    // Comparing with a list of one entry checks both that the name was stored at full length and
    // that the table holds no other row.
    QCOMPARE(cat.values(QStringLiteral("tabStyle"), QStringLiteral("STYLE")), QStringList{fifty});
    QCOMPARE(m_prompts->count(), 0);
}

void TestFieldChecks::limitIsForTypingOnly()
{
    // a value longer than the box's limit (a date in a long locale form) is shown whole
    tv::DataTextBox box;
    box.setMaxLength(5);
    // The text has 20 characters against a limit of 5. A plain QLineEdit would cut it to "26 Ap"
    // in setText().
    box.setText(QStringLiteral("26 Apr 1998 12:24:00"));
    QCOMPARE(box.text(), QStringLiteral("26 Apr 1998 12:24:00"));
    // Text set by the program must not mark the box as changed, or showing a record would look
    // like an edit.
    QVERIFY(!box.DataChanged());
    box.setText(QString());
    // Typed text does stop at the limit: of eight letters the first five stay.
    typeInto(&box, QStringLiteral("abcdefgh"));
    QCOMPARE(box.text(), QStringLiteral("abcde"));
}

void TestFieldChecks::localeFormsOfValues()
{
    // what a box shows for a stored value, and what it stores for a typed text
    QCOMPARE(tv::displayText(QDateTime(QDate(1997, 12, 31), QTime(12, 30)), ft::Date, kGerman),
             QStringLiteral("31.12.1997 12:30:00"));
    // 30 December 1899 is day zero of the OLE date format and stands for a time without a date, so
    // only the time is shown.
    QCOMPARE(tv::displayText(QDateTime(QDate(1899, 12, 30), QTime(0, 3, 25)), ft::Date, kGerman),
             QStringLiteral("00:03:25"));
    // The opposite case: at midnight the time is left out. The year is written with four digits
    // and day and month with two.
    QCOMPARE(tv::displayText(QDateTime(QDate(2001, 5, 4), QTime(0, 0)), ft::Date, kGerman),
             QStringLiteral("04.05.2001"));
    QCOMPARE(tv::displayText(1.5, ft::Double, kGerman), QStringLiteral("1,5"));
    // No group separators: "1.234.567" would contain points that the key filter refuses in a Long
    // field.
    QCOMPARE(tv::displayText(1234567, ft::Long, kGerman), QStringLiteral("1234567"));
    // A null value is shown as an empty box, not as 0.
    QCOMPARE(tv::displayText(QVariant(), ft::Long, kGerman), QString());
    QCOMPARE(tv::convertToFieldType(ft::Double, QStringLiteral("1,5"), kGerman)->toDouble(), 1.5);
    // A value that does not fit the type gives an empty optional, so callers have to test the
    // result before they use it.
    QCOMPARE(tv::convertToFieldType(ft::Integer, QStringLiteral("70000"), kGerman).has_value(), false);
    // A two-digit year is completed, 97 to 1997 and 01 to 2001 in the next case. A missing time
    // becomes midnight.
    QCOMPARE(tv::convertToFieldType(ft::Date, QStringLiteral("31.12.97"), kGerman)->toDateTime(),
             QDateTime(QDate(1997, 12, 31), QTime(0, 0)));
    QCOMPARE(tv::convertToFieldType(ft::Date, QStringLiteral("4.5.01 8:15"), kGerman)->toDateTime(),
             QDateTime(QDate(2001, 5, 4), QTime(8, 15)));
}

// Creates the QApplication that the widgets need and runs the private slots in the order they are
// declared. The moc output is included below because the Q_OBJECT class is declared in this source
// file and not in a header.
QTEST_MAIN(TestFieldChecks)
#include "tst_fieldchecks.moc"
