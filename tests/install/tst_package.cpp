// The Debian packages of the build (cpack, as scripts/package makes them): what each of
// the four packages holds and needs, and an exam played from the packages installed by
// dpkg into a throw-away root. The packages are made stripped and uncompressed from the
// test build, so the test costs no build of its own.
#include "Installedexam.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace exam;
using namespace exam::test;
using namespace Qt::StringLiterals;

namespace
{

// Every path listed in a package is absolute and begins with this prefix.
const QString kPrefix = QStringLiteral(EXAM_INSTALL_PREFIX);

QString Field(const QString &deb, const QString &field)
{
    // The exit code of dpkg-deb is not checked; callers see only its trimmed standard output and
    // compare that.
    return QString::fromUtf8(RunProgram(u"dpkg-deb"_s, {u"-f"_s, deb, field}).out).trimmed();
}

// The package names of a Depends field, each clause a list of alternatives.
QList<QStringList> Clauses(const QString &depends)
{
    QList<QStringList> clauses;
    // The pattern drops a version constraint with the spaces before it, so "libc6 (>= 2.34)"
    // becomes "libc6".
    static const QRegularExpression version(u"\\s*\\([^)]*\\)"_s);
    for (const QString &clause : depends.split(u',', Qt::SkipEmptyParts)) {
        QStringList names;
        for (QString alt : clause.split(u'|'))
            names << alt.remove(version).section(u':', 0, 0).trimmed();
        clauses << names;
    }
    return clauses;
}

bool InstalledHere(const QString &package)
{
    const TRunResult r = RunProgram(u"dpkg-query"_s, {u"-W"_s, u"-f=${Status}"_s, package});
    // Only the status "install ok installed" counts, so a package removed with its configuration
    // left, or one half installed, does not meet a clause.
    return r.code == 0 && r.out.contains("install ok installed");
}

} // namespace

class tst_Package : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void contents_data();
    void contents();
    void dependencies_data();
    void dependencies();
    void examFromInstalledPackages();

private:
    QString deb(const QString &package) const { return FDebs.value(package); }
    QTemporaryDir FDir;
    // Keyed by the Package field read from each .deb, not by its file name.
    QMap<QString, QString> FDebs; // package name -> file
};

void tst_Package::initTestCase()
{
    QVERIFY(FDir.isValid());
    // cpack packs the existing test build through its CPackConfig.cmake into FDir, with
    // compression off and stripping on given on the command line, and may take up to 600000 ms.
    const TRunResult r = RunProgram(
        QStringLiteral(EXAM_CPACK),
        {u"-G"_s, u"DEB"_s, u"--config"_s, QStringLiteral(EXAM_BUILD_DIR) + u"/CPackConfig.cmake"_s, u"-B"_s,
         FDir.path(), u"-D"_s, u"CPACK_DEBIAN_COMPRESSION_TYPE=none"_s, u"-D"_s, u"CPACK_STRIP_FILES=ON"_s},
        QProcessEnvironment::systemEnvironment(), 600000);
    QVERIFY2(r.code == 0, QByteArray(r.out + r.err).constData());
    for (const QFileInfo &f : QDir(FDir.path()).entryInfoList({u"*.deb"_s}, QDir::Files))
        FDebs.insert(Field(f.filePath(), u"Package"_s), f.filePath());
    // QMap returns its keys sorted, so the four names are listed alphabetically and any extra or
    // missing package fails the comparison.
    QCOMPARE(FDebs.keys(), (QStringList{u"examsystem-client"_s, u"examsystem-common"_s,
                                        u"examsystem-teacher"_s, u"examsystem-tools"_s}));
}

void tst_Package::contents_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QStringList>("holds");
    QTest::addColumn<QStringList>("never");
    const QString bin = kPrefix + u"/bin/"_s, share = kPrefix + u"/share/examsystem/"_s;
    // Each holds and never entry is matched as a substring of the listed paths, so
    // "/examsystem-seatclient.desktop" is found wherever the desktop folder lies, and share +
    // "help/roomdesk/" rules out the whole folder.
    QTest::newRow("pupil PC: the client alone")
        << u"examsystem-client"_s
        << QStringList{bin + u"seatclient"_s,
                       bin + u"DOWNLOAD.gif"_s,
                       share + u"help/seatclient/01-login.html"_s,
                       share + u"autostart/seatclient.desktop"_s,
                       u"/examsystem-seatclient.desktop"_s,
                       u"/icons/hicolor/scalable/apps/examsystem-seatclient.svg"_s}
        << QStringList{bin + u"roomdesk"_s, bin + u"examtool"_s, bin + u"examload"_s,
                       share + u"help/roomdesk/"_s};
    QTest::newRow("teacher PC: console, marking, authoring, tickets")
        << u"examsystem-teacher"_s
        << QStringList{bin + u"roomdesk"_s,
                       bin + u"markbench"_s,
                       bin + u"papersmith"_s,
                       bin + u"ticketgen"_s,
                       bin + u"FileMove.gif"_s,
                       share + u"help/roomdesk/02-examday.html"_s,
                       share + u"help/common/90-logon.html"_s,
                       share + u"试卷集/样本试卷集.TX"_s,
                       u"/examsystem-roomdesk.desktop"_s,
                       u"/examsystem-markbench.svg"_s}
        << QStringList{bin + u"seatclient"_s, bin + u"examload"_s, share + u"help/seatclient/"_s};
    QTest::newRow("tools") << u"examsystem-tools"_s
                           << QStringList{bin + u"examtool"_s, bin + u"examload"_s, bin + u"controlgallery"_s}
                           << QStringList{bin + u"roomdesk"_s, bin + u"seatclient"_s};
    // "/bin/" under never means the common package may hold nothing below any bin folder.
    QTest::newRow("common data") << u"examsystem-common"_s
                                 << QStringList{share + u"translations/qtbase_zh_CN.qm"_s}
                                 << QStringList{u"/bin/"_s};
}

void tst_Package::contents()
{
    QFETCH(QString, package);
    QFETCH(QStringList, holds);
    QFETCH(QStringList, never);
    QVERIFY(FDebs.contains(package));
    const TRunResult r = RunProgram(u"dpkg-deb"_s, {u"-c"_s, deb(package)});
    QCOMPARE(r.code, 0);
    QStringList files;
    for (const QString &line : QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts))
        files << line.section(u' ', -1).mid(1); // "./opt/..." -> "/opt/..."
    // True when any listed path contains the given part.
    auto has = [&](const QString &part) {
        for (const QString &f : files)
            if (f.contains(part))
                return true;
        return false;
    };
    for (const QString &h : holds)
        QVERIFY2(has(h), qPrintable(package + u" lacks "_s + h));
    for (const QString &n : never)
        QVERIFY2(!has(n), qPrintable(package + u" holds "_s + n));
}

void tst_Package::dependencies_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QStringList>("needs");
    // The Qt libraries come from dpkg-shlibdeps, the rest is named by the build.
    QTest::newRow("client") << u"examsystem-client"_s
                            << QStringList{u"libqt6widgets6"_s, u"libqt6network6"_s, u"qt6-qpa-plugins"_s,
                                           u"examsystem-common"_s, u"fonts-wqy-microhei"_s};
    QTest::newRow("teacher") << u"examsystem-teacher"_s
                             << QStringList{u"libqt6widgets6"_s, u"libqt6sql6"_s, u"libqt6sql6-sqlite"_s,
                                            u"qt6-qpa-plugins"_s, u"examsystem-common"_s};
    QTest::newRow("tools") << u"examsystem-tools"_s
                           << QStringList{u"libqt6core6"_s, u"libqt6sql6-sqlite"_s, u"examsystem-common"_s};
    // No names are required of the common package, but each clause of its Depends is still checked
    // to be met.
    QTest::newRow("common") << u"examsystem-common"_s << QStringList{};
}

void tst_Package::dependencies()
{
    QFETCH(QString, package);
    QFETCH(QStringList, needs);
    const QString depends = Field(deb(package), u"Depends"_s);
    const QList<QStringList> clauses = Clauses(depends);
    QStringList named;
    for (const QStringList &c : clauses)
        named += c;
    for (const QString &n : needs)
        QVERIFY2(named.contains(n), qPrintable(package + u" does not depend on "_s + n + u": "_s + depends));
    // Every clause can be met on Debian 12: by a package this machine has installed (it
    // built and runs the system), or by another package of the set.
    for (const QStringList &clause : clauses) {
        bool met = false;
        for (const QString &name : clause)
            met = met || FDebs.contains(name) || InstalledHere(name);
        QVERIFY2(met, qPrintable(package + u": nothing installs "_s + clause.join(u" | "_s)));
    }
    // Only the common package is checked to be architecture-independent; the others are left
    // unchecked here.
    if (package == u"examsystem-common"_s)
        QCOMPARE(Field(deb(package), u"Architecture"_s), u"all"_s);
}

void tst_Package::examFromInstalledPackages()
{
    if (QStandardPaths::findExecutable(u"dpkg"_s).isEmpty())
        QSKIP("no dpkg");
    // A root of its own with an empty package database; the Qt libraries and fonts the
    // packages depend on are this machine's, so dependencies are not checked there.
    const QString root = FDir.filePath(u"root"_s);
    // dpkg needs these folders and existing status and available files in the new root before it
    // installs there; opening a file WriteOnly creates it empty.
    for (const char *dir : {"var/lib/dpkg/info", "var/lib/dpkg/updates", "var/log"})
        QVERIFY(QDir().mkpath(root + u'/' + QLatin1String(dir)));
    for (const char *file : {"var/lib/dpkg/status", "var/lib/dpkg/available"}) {
        QFile f(root + u'/' + QLatin1String(file));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // --force-depends lets the install go on although the new root's database knows none of the Qt
    // libraries or fonts, and --log=/dev/null sends dpkg's log nowhere.
    QStringList args{u"--root"_s, root, u"--force-depends"_s, u"--log=/dev/null"_s};
    if (::geteuid() != 0)
        args << u"--force-not-root"_s;
    // All four packages go to dpkg in one run.
    args << u"-i"_s << FDebs.values();
    const TRunResult r = RunProgram(u"dpkg"_s, args, QProcessEnvironment::systemEnvironment(), 300000);
    QVERIFY2(r.code == 0, QByteArray(r.out + r.err).constData());
    const TRunResult list = RunProgram(u"dpkg"_s, {u"--root"_s, root, u"-l"_s, u"examsystem-*"_s});
    // dpkg -l marks an installed package with "ii" at the start of its line, so exactly four such
    // examsystem lines are expected, one per package.
    QVERIFY2(list.out.count("\nii  examsystem-") == 4, list.out.constData());

    // The installation's root is the dpkg root joined with the prefix; three pupils play, so three
    // sheet events and three files are expected.
    const TInstalledExam exam = PlayInstalledExam(root + kPrefix, FDir.filePath(u"scratch"_s), 3);
    QVERIFY(exam.databaseInRoot);
    QVERIFY2(exam.sheets == 3, QByteArray(exam.loadOut + exam.consoleErr).constData());
    QCOMPARE(exam.sheetFiles, 3);
}

QTEST_MAIN(tst_Package)
#include "tst_package.moc"
