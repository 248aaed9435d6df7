// The configuration dialog's "..." with the real Qt file dialog: it opens in the folder of the
// row's program, lists the folders and the files the user may execute and nothing else, and the
// program chosen there lands in the row's key.

#include "app/settings.h"
#include "external/frmconfig.h"
#include "support/appsandbox.h"
#include "support/modaldriver.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace tv;
using namespace tv::test;

class TestProgramDialog : public QObject {
    Q_OBJECT
private slots:
    void listsProgramsAndFoldersOnly();
};

void TestProgramDialog::listsProgramsAndFoldersOnly()
{
    AppSandbox sandbox;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    const QString program = dir.filePath(QStringLiteral("seq"));
    for (const QString &name : {program, dir.filePath(QStringLiteral("notes.txt"))}) {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
    }
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("notes.txt")), QFile::ReadOwner | QFile::WriteOwner));
    saveSetting(key::Mixer, dir.filePath(QStringLiteral("old mixer")));

    QStringList listed;
    QString title;
    QString folder;
    ModalDriver driver;
    driver.whenShown<QFileDialog>([&](QFileDialog *d) {
        title = d->windowTitle();
        folder = d->directory().path();
        auto *view = d->findChild<QListView *>(QStringLiteral("listView"));
        // The listing is read in the background: wait until it shows what it should (the
        // comparison below says what it came to otherwise).
        (void)QTest::qWaitFor(
            [&] {
                listed.clear();
                for (int r = 0; view && r < view->model()->rowCount(view->rootIndex()); ++r)
                    listed << view->model()->index(r, 0, view->rootIndex()).data().toString();
                listed.sort();
                return listed == QStringList{QStringLiteral("seq"), QStringLiteral("sub")};
            },
            10000);
        // The user types the program's name and opens it.
        if (auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(QStringLiteral("seq"));
        QMetaObject::invokeMethod(d, "accept");
        if (d->isVisible()) {
            qWarning("the file dialog did not take the program: %s", qPrintable(listed.join(QLatin1Char(','))));
            d->reject();
        }
    });
    frmConfig dlg;
    dlg.show();
    QTest::mouseClick(dlg.cmdMixer(), Qt::LeftButton);
    TV_VERIFY_DRIVER(driver);

    QCOMPARE(title, QStringLiteral("tuneVAULT Select Exe-File"));
    QCOMPARE(folder, dir.path());
    QCOMPARE(listed, (QStringList{QStringLiteral("seq"), QStringLiteral("sub")}));
    QCOMPARE(getSetting(key::Mixer), program);
}

QTEST_MAIN(TestProgramDialog)
#include "tst_programdialog.moc"
