// A playlist exported from the window while a share whose server is gone is mounted: the export
// ends, holds the songs at hand, and the window says which disk did not answer.

#include "support/mainfixture.h"

#include "support/fakevolumelookup.h"
#include "support/midibuilder.h"
#include "support/mounttable.h"
#include "support/testmounts.h"

#include <QTemporaryDir>

using namespace tv;
using tv::test::MainFixture;

class TestExportSilentShare : public QObject {
    Q_OBJECT
private slots:
    void playlistBesideASilentShare();
};

void TestExportSilentShare::playlistBesideASilentShare()
{
    // The share that never answers stays in this test's own mount namespace.
    if (const QString why = test::privateMounts(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QTemporaryDir music, out;
    if (!test::mountTableHolds(music.path()))
        QSKIP(test::g_noMountHolds);
    QVERIFY(test::midi::writeFile(music.filePath(QStringLiteral("here.mid")), test::midi::shortSong()));
    const QString dead = music.filePath(QStringLiteral("dead"));
    QVERIFY(QDir().mkpath(dead));
    test::FuseShare share(music.path(), dead, QStringLiteral("nas:/gone"), QStringLiteral("sshfs"),
                          test::FuseShare::kSilent);
    if (!share.mounted())
        QSKIP(qPrintable(share.skipReason()));
    test::FakeVolumeLookup volumes(QStringLiteral("STICK"));  // named without a look at any mount
    volumes.setLabel(dead, QStringLiteral("GONE"));

    MainFixture f;
    QVariantMap here = MainFixture::song(QStringLiteral("Here"));
    here[QStringLiteral("DiskVolume")] = QStringLiteral("STICK");
    here[QStringLiteral("LongName")] = music.filePath(QStringLiteral("here.mid"));
    QVariantMap away = MainFixture::song(QStringLiteral("Away"));
    away[QStringLiteral("DiskVolume")] = QStringLiteral("GONE");
    away[QStringLiteral("LongName")] = dead + QStringLiteral("/here.mid");
    f.addRecords({here, away});
    auto w = f.open();
    w->show();
    const QString list = out.filePath(QStringLiteral("list.m3u"));
    f.prompts.answerText(list);
    w->menuEntry(menu::FileExportFound)->trigger();

    QFile file(list);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(file.readAll());
    QVERIFY2(written.contains(music.filePath(QStringLiteral("here.mid")) + QLatin1Char('\n')), qPrintable(written));
    QVERIFY2(!written.contains(dead), qPrintable(written));
    const QStringList said = f.prompts.messageTexts();
    QVERIFY2(!said.isEmpty() && said.last().contains(QStringLiteral("'%1' does not answer").arg(dead)),
             qPrintable(said.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestExportSilentShare)
#include "tst_exportsilentshare.moc"
