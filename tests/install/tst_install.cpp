// `cmake --install` of the build into a DESTDIR: the layout a school gets (programs, data,
// desktop entries, icons, animations, manuals, Qt's Chinese texts, the sample paper set),
// and a whole exam played from the installed programs, which find their root themselves.
#include "Installedexam.h"
#include "Translation.h"

#include <QFileInfo>
#include <QImage>
#include <QMovie>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

using namespace exam;
using namespace exam::test;
using namespace Qt::StringLiterals;

// The installation is made once, in initTestCase, into FDest and then only read by the other
// tests; FScratch holds the configuration folder of the exam played from it, so the test's
// settings stay out of the user's own.
class tst_Install : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void layout_data();
    void layout();
    void desktopEntries_data();
    void desktopEntries();
    void animations_data();
    void animations();
    void shippedTranslation();
    void examFromInstalledFiles();

private:
    // EXAM_INSTALL_PREFIX is joined straight onto the DESTDIR folder, so a prefix of /opt/x puts
    // the installed tree at <FDest>/opt/x; the prefix is expected to begin with a slash for this
    // join to give a proper path.
    QString root() const { return FDest.path() + QStringLiteral(EXAM_INSTALL_PREFIX); }
    QString xdg() const
    {
        const QString dir = QStringLiteral(EXAM_XDG_DATADIR);
        // An absolute EXAM_XDG_DATADIR is installed below DESTDIR alone, a relative one below the
        // prefix: "share" gives <FDest><prefix>/share, while "/usr/share" gives <FDest>/usr/share.
        return QFileInfo(dir).isAbsolute() ? QString(FDest.path() + dir) : QString(root() + u'/' + dir);
    }
    QTemporaryDir FDest, FScratch;
};

void tst_Install::initTestCase()
{
    // Every later test reads the tree made here, so a failed temporary folder stops the whole run
    // before cmake is started.
    QVERIFY(FDest.isValid() && FScratch.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // DESTDIR moves the files cmake --install writes into the temporary folder while they keep the
    // prefix they were built for, which desktopEntries checks through Exec.
    env.insert(u"DESTDIR"_s, FDest.path());
    // The install may take up to 300000 ms; on failure its error output is the message.
    const TRunResult r =
        RunProgram(QStringLiteral(EXAM_CMAKE), {u"--install"_s, QStringLiteral(EXAM_BUILD_DIR)}, env, 300000);
    QVERIFY2(r.code == 0, r.err.constData());
}

void tst_Install::layout_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("executable");
    // Each program must be installed under bin with the execute bit set; the row is named after
    // the program.
    for (const char *program : {"roomdesk", "seatclient", "papersmith", "markbench", "ticketgen", "examtool",
                                "examload", "controlgallery"})
        QTest::newRow(program) << u"bin/"_s + QLatin1String(program) << true;
    // The animations and data files carry false, so layout fails if any of them is installed
    // executable.
    QTest::newRow("download animation beside the client") << u"bin/DOWNLOAD.gif"_s << false;
    QTest::newRow("file-move animation beside the console") << u"bin/FileMove.gif"_s << false;
    QTest::newRow("Qt's Chinese texts") << u"share/examsystem/translations/qtbase_zh_CN.qm"_s << false;
    QTest::newRow("sample paper set") << u"share/examsystem/试卷集/样本试卷集.TX"_s << false;
    QTest::newRow("autostart entry of the client")
        << u"share/examsystem/autostart/seatclient.desktop"_s << false;
    // These rows end in "/01-" instead of a file name, which tells layout to look for the manual's
    // first page by prefix.
    for (const char *program : {"roomdesk", "seatclient", "papersmith", "markbench", "ticketgen"})
        QTest::newRow(qPrintable(u"manual of "_s + QLatin1String(program)))
            << u"share/examsystem/help/"_s + QLatin1String(program) + u"/01-"_s << false;
    QTest::newRow("shared pages of the teacher programs")
        << u"share/examsystem/help/common/90-logon.html"_s << false;
}

void tst_Install::layout()
{
    QFETCH(QString, path);
    QFETCH(bool, executable);
    QString file = root() + u'/' + path;
    // Only the prefix 01- is fixed: the folder is searched for 01-*.html and the first entry QDir
    // lists is tested, so the first page may be renamed without breaking the row.
    if (path.endsWith(u"/01-"_s)) { // a manual: its first page, whatever its name
        const QDir dir(QFileInfo(file).path());
        const QStringList first = dir.entryList({u"01-*.html"_s});
        QVERIFY2(!first.isEmpty(), qPrintable(dir.path()));
        file = dir.filePath(first.first());
    }
    const QFileInfo info(file);
    // An empty file fails just as a missing one does.
    QVERIFY2(info.isFile() && info.size() > 0, qPrintable(file));
    QCOMPARE(info.isExecutable(), executable);
}

void tst_Install::desktopEntries_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("name");
    QTest::newRow("roomdesk") << u"roomdesk"_s << u"考试管理"_s;
    QTest::newRow("seatclient") << u"seatclient"_s << u"信息技术试卷"_s;
    QTest::newRow("papersmith") << u"papersmith"_s << u"命题程序"_s;
    QTest::newRow("markbench") << u"markbench"_s << u"阅卷程序"_s;
    QTest::newRow("ticketgen") << u"ticketgen"_s << u"准考证"_s;
}

void tst_Install::desktopEntries()
{
    QFETCH(QString, program);
    QFETCH(QString, name);
    const QString entry = xdg() + u"/applications/examsystem-"_s + program + u".desktop"_s;
    QVERIFY2(QFileInfo::exists(entry), qPrintable(entry));
    const QString validator = QStandardPaths::findExecutable(u"desktop-file-validate"_s);
    // A missing validator fails the row instead of skipping it.
    QVERIFY2(!validator.isEmpty(), "desktop-file-validate (desktop-file-utils) is missing");
    const TRunResult v = RunProgram(validator, {entry});
    // The validator must exit 0 and print nothing at all, so its warnings and hints fail the row
    // as well as its errors.
    QVERIFY2(v.code == 0 && v.out.trimmed().isEmpty() && v.err.trimmed().isEmpty(),
             QByteArray(v.out + v.err).constData());

    QSettings desktop(entry, QSettings::IniFormat);
    desktop.beginGroup(u"Desktop Entry"_s);
    QCOMPARE(desktop.value(u"Name"_s).toString(), name);
    QVERIFY(desktop.value(u"Categories"_s).toStringList().contains(u"Education"_s));
    // Exec names the program in the installation (without DESTDIR), and it is there.
    const QString exec = desktop.value(u"Exec"_s).toString();
    // Exec must hold the path as a school sees it, prefix without DESTDIR; the next check puts
    // FDest in front to find the file actually installed.
    QCOMPARE(exec, QStringLiteral(EXAM_INSTALL_PREFIX) + u"/bin/"_s + program);
    QVERIFY(QFileInfo(FDest.path() + exec).isExecutable());
    const QString icon = desktop.value(u"Icon"_s).toString();
    // Icon holds a name, not a path; the scalable hicolor SVG of that name is looked up below the
    // XDG data folder and must at least contain an <svg tag.
    const QString svg = xdg() + u"/icons/hicolor/scalable/apps/"_s + icon + u".svg"_s;
    QFile f(svg);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(svg));
    QVERIFY(f.readAll().contains("<svg"));
}

void tst_Install::animations_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("frames");
    QTest::newRow("download") << u"DOWNLOAD.gif"_s << 8;
    QTest::newRow("file move") << u"FileMove.gif"_s << 50;
}

void tst_Install::animations()
{
    QFETCH(QString, file);
    QFETCH(int, frames);
    QMovie movie(root() + u"/bin/"_s + file);
    QVERIFY(movie.isValid());
    QCOMPARE(movie.frameCount(), frames);
    // The picture moves: the first frame and the middle one differ, and it loops.
    QVERIFY(movie.jumpToFrame(0));
    const QImage first = movie.currentImage();
    // Stepping frames / 2 times from frame 0 lands on the middle: 4 steps for the 8-frame download
    // picture, 25 for the 50-frame one.
    for (int i = 0; i < frames / 2; ++i)
        QVERIFY(movie.jumpToNextFrame());
    QCOMPARE(movie.currentFrameNumber(), frames / 2);
    // The sizes are checked equal first, so the difference found next comes from the pixels and
    // not from the frame size.
    QVERIFY(!first.isNull() && first.size() == movie.currentImage().size());
    QVERIFY(first != movie.currentImage());
    // QMovie reports -1 for an animation that repeats forever.
    QCOMPARE(movie.loopCount(), -1);
}

// Qt's Chinese texts ship with the system, and the programs look for them in the installed
// data folder when Qt's own translations are not on the machine.
void tst_Install::shippedTranslation()
{
    const QString folder = root() + u"/share/examsystem/translations"_s;
    // EXAM_ROOT is set only around the call so the folders are worked out for the installed root,
    // and removed straight after so it does not remain in this process's environment.
    qputenv("EXAM_ROOT", root().toUtf8());
    const QStringList folders = QtTranslationFolders();
    qunsetenv("EXAM_ROOT");
    QVERIFY2(folders.contains(folder), qPrintable(folders.join(u", "_s)));
    QTranslator translator;
    QVERIFY(translator.load(u"qtbase_zh_CN"_s, folder));
    // Translating QPlatformTheme's Cancel proves the loaded file holds the Chinese texts, not
    // merely that a file of that name exists.
    QCOMPARE(translator.translate("QPlatformTheme", "Cancel"), u"取消"_s);
}

void tst_Install::examFromInstalledFiles()
{
    // Five pupils play; each is expected to leave one sheet event and one .DJF file, and examtool
    // must have made Exam.db in the installation root.
    const TInstalledExam exam = PlayInstalledExam(root(), FScratch.path(), 5);
    QVERIFY(exam.databaseInRoot);
    // On a wrong count, examload's output and the console's error output together form the failure
    // message.
    QVERIFY2(exam.sheets == 5, QByteArray(exam.loadOut + exam.consoleErr).constData());
    QCOMPARE(exam.sheetFiles, 5);
}

QTEST_MAIN(tst_Install)
#include "tst_install.moc"
