// examtool paper: a paper with all four kinds and nested attached files goes through
// build, show, release and build again and comes out byte for byte the same.
#include "Childprocess.h"
#include "Fileattrib.h"
#include "Gbk.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace exam;

namespace
{

using Run = exam::test::TRunResult;

Run examtool(const QStringList &args)
{
    return exam::test::RunProgram(exam::test::ToolPath(QStringLiteral("examtool")), args);
}

// A failed QVERIFY here records the failure and returns from this helper only, so the calling test
// keeps running. Parent folders are created first so that nested paths such as sub/deep/x.bin can
// be written in one call.
void write(const QString &path, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that cannot be opened reads as an empty array, so a missing file fails the comparison
// instead of stopping the test.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The questions are given in the order 3, 4, 4, 2, 1, and the fill-in Result separates its blanks
// with NUL characters. PictureFile names the bitmap that roundTrip writes into the same temporary
// folder.
const char kPaperJson[] = R"({
  "Header": {"Title": "期末考试", "ExamTime": 60, "TypingOwnClock": 0, "Author": "李老师"},
  "Questions": [
    {"Kind": 3, "GUID": 50331665, "Points": 12, "Subject": "把文件设为只读", "OpType": 5,
     "DestName": "资料\\a.txt", "Attrib": 1, "Result": "只读", "PictureFile": "pic.bmp"},
    {"Kind": 4, "GUID": 67108882, "Mother": "abc def", "LimitByTime": 1, "LimitSecs": 60,
     "LimitChars": 7, "Deduct": 0.5, "RightChars": 5, "UsedSecs": 60, "TotalChars": 6},
    {"Kind": 4, "GUID": 67108883, "Mother": "字数限制", "LimitByTime": 0, "LimitSecs": 100,
     "LimitChars": 8, "Deduct": 1.5, "RightChars": 6, "UsedSecs": 103, "TotalChars": 8},
    {"Kind": 2, "GUID": 33554452, "Subject": "#1.4#和#2.6#以及#3.2#",
     "Result": "\u00001.CPU;中央处理器\u00002.内存\u00003."},
    {"Kind": 1, "GUID": 16777237, "Points": 3, "Subject": "选哪个", "Option1": "甲",
     "Option2": "乙", "Option3": "丙", "Option4": "丁", "Result": "C"}
  ]
})";

} // namespace

// QTest runs the private slots in declaration order and feeds each row of notAPaper_data to
// notAPaper.
class tst_PaperTool : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void roundTrip();
    void notAPaper_data();
    void notAPaper();
    void releaseRefusesForeignFolder();
};

void tst_PaperTool::initTestCase()
{
    // A skip in initTestCase skips every test of the class, since each one starts examtool.
    if (qEnvironmentVariableIsEmpty("EXAM_TOOLS_DIR"))
        QSKIP("EXAM_TOOLS_DIR names the folder of examtool (ctest sets it)");
}

void tst_PaperTool::roundTrip()
{
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("folder"));
    write(folder + QStringLiteral("/资料/a.txt"), "text");
    write(folder + QStringLiteral("/只读.txt"), "read only");
    write(folder + QStringLiteral("/hidden.txt"), "hidden");
    write(folder + QStringLiteral("/sub/guid.dat"), "packed below the top");
    write(folder + QStringLiteral("/sub/deep/x.bin"), QByteArray(3000, '\x01'));
    // The empty folder checks that a directory with no files still survives build and release.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/空")));
    QCOMPARE(WriteAttributes(folder + QStringLiteral("/只读.txt"), faReadOnly | faArchive),
             AttribError::None);
    QCOMPARE(WriteAttributes(folder + QStringLiteral("/hidden.txt"), faHidden | faArchive),
             AttribError::None);
    const bool hiddenKept = AttributesFullySupported(folder);

    QImage image(5, 3, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QVERIFY(image.save(tmp.filePath(QStringLiteral("pic.bmp")), "BMP"));
    const QByteArray bmp = readAll(tmp.filePath(QStringLiteral("pic.bmp")));
    write(tmp.filePath(QStringLiteral("paper.json")), kPaperJson);

    const QString p1 = tmp.filePath(QStringLiteral("p1.paper"));
    Run r = examtool({QStringLiteral("paper"), QStringLiteral("build"),
                      tmp.filePath(QStringLiteral("paper.json")), p1, QStringLiteral("--folder"), folder});
    QVERIFY2(r.code == 0, r.err.constData());

    r = examtool({QStringLiteral("paper"), QStringLiteral("show"), p1});
    QVERIFY2(r.code == 0, r.err.constData());
    const QJsonObject shown = QJsonDocument::fromJson(r.out).object();
    const QJsonObject h = shown.value(QStringLiteral("Header")).toObject();
    QCOMPARE(h.value(QStringLiteral("Tag")).toInt(), 366);
    QCOMPARE(h.value(QStringLiteral("Version")).toInt(), 200000);
    QCOMPARE(h.value(QStringLiteral("Title")).toString(), QStringLiteral("期末考试"));
    QCOMPARE(h.value(QStringLiteral("ExamTime")).toInt(), 60);
    QCOMPARE(h.value(QStringLiteral("TypingOwnClock")).toInt(), 0);
    QCOMPARE(h.value(QStringLiteral("Author")).toString(), QStringLiteral("李老师"));
    // The files part starts 256 bytes plus SubjectSize into the paper and must run exactly to the
    // end of p1. For example, with SubjectSize 1000 FileOffset is 1256, and 1256 plus FileSize
    // equals the file size.
    const qint64 fileOffset = h.value(QStringLiteral("FileOffset")).toInteger();
    QCOMPARE(fileOffset, 256 + h.value(QStringLiteral("SubjectSize")).toInteger());
    QCOMPARE(fileOffset + h.value(QStringLiteral("FileSize")).toInteger(), QFileInfo(p1).size());

    const QJsonArray qs = shown.value(QStringLiteral("Questions")).toArray();
    QList<int> kinds;
    for (const QJsonValue v : qs)
        kinds << v.toObject().value(QStringLiteral("Kind")).toInt();
    // The show output lists the questions in a different order from paper.json.
    QCOMPARE(kinds, (QList<int>{1, 2, 4, 4, 3})); // choice, fill-in, typing, operation
    QCOMPARE(qs[0].toObject().value(QStringLiteral("Option3")).toString(), QStringLiteral("丙"));
    QCOMPARE(qs[0].toObject().value(QStringLiteral("Points")).toInt(), 3);
    // The NUL separators must come back unchanged.
    QCOMPARE(qs[1].toObject().value(QStringLiteral("Result")).toString(),
             QString(QChar(0)) + QStringLiteral("1.CPU;中央处理器") + QChar(0) + QStringLiteral("2.内存") +
                 QChar(0) + QStringLiteral("3."));
    // Scores recomputed on save: time mode 30 - 2*0.5 = 29; char mode trunc(3*1.5)=4, +2*1.5 -> 7: 23.
    QCOMPARE(qs[2].toObject().value(QStringLiteral("Score")).toInt(), 29);
    QCOMPARE(qs[3].toObject().value(QStringLiteral("Score")).toInt(), 23);
    QCOMPARE(qs[3].toObject().value(QStringLiteral("State")).toInt(), 2);
    QCOMPARE(qs[3].toObject().value(QStringLiteral("Deduct")).toDouble(), 1.5);
    const QJsonObject op = qs[4].toObject();
    QCOMPARE(op.value(QStringLiteral("GUID")).toInt(), 50331665);
    QCOMPARE(op.value(QStringLiteral("OpType")).toInt(), 5);
    QCOMPARE(op.value(QStringLiteral("DestName")).toString(), QStringLiteral("资料\\a.txt"));
    // The picture is checked by size and SHA-256 against the bytes that were saved, so the bitmap
    // must be stored unaltered.
    QCOMPARE(op.value(QStringLiteral("PictureSize")).toInt(), bmp.size());
    QCOMPARE(op.value(QStringLiteral("PictureSha256")).toString(),
             QString::fromLatin1(QCryptographicHash::hash(bmp, QCryptographicHash::Sha256).toHex()));

    QStringList files;
    for (const QJsonValue v : shown.value(QStringLiteral("Files")).toArray()) {
        const QJsonObject f = v.toObject();
        // Each entry becomes Dir|Name|Attributes|Size. In the expected list, a folder is directly
        // followed by its contents, each folder's entries are sorted by name, and a nested Dir is
        // joined with a backslash.
        files << QStringLiteral("%1|%2|%3|%4")
                     .arg(f.value(QStringLiteral("Dir")).toString(),
                          f.value(QStringLiteral("Name")).toString())
                     .arg(f.value(QStringLiteral("Attributes")).toInt())
                     .arg(f.value(QStringLiteral("Size")).toInt());
    }
    const int hiddenBits = hiddenKept ? 0x22 : 0x20;
    // Folders show 16 and plain files 32. 只读.txt, set to faReadOnly | faArchive, shows as 33. The
    // sizes are the lengths of the strings written above, for example 9 for "read only".
    QCOMPARE(files,
             (QStringList{QStringLiteral("|hidden.txt|%1|6").arg(hiddenBits), QStringLiteral("|sub|16|0"),
                          QStringLiteral("sub|deep|16|0"), QStringLiteral("sub\\deep|x.bin|32|3000"),
                          QStringLiteral("sub|guid.dat|32|20"), QStringLiteral("|只读.txt|33|9"),
                          QStringLiteral("|空|16|0"), QStringLiteral("|资料|16|0"),
                          QStringLiteral("资料|a.txt|32|4")}));

    const QString released = tmp.filePath(QStringLiteral("released"));
    r = examtool({QStringLiteral("paper"), QStringLiteral("release"), p1, released});
    QVERIFY2(r.code == 0, r.err.constData());
    // Release writes guid.dat at the top of the target folder as well as under sub.
    QVERIFY(QFileInfo::exists(released + QStringLiteral("/guid.dat")));
    QVERIFY(QFileInfo(released + QStringLiteral("/空")).isDir());
    QCOMPARE(readAll(released + QStringLiteral("/sub/guid.dat")), QByteArray("packed below the top"));
    // Release restores the attributes that were stored, not only the file contents.
    QCOMPARE(ReadAttributes(released + QStringLiteral("/只读.txt")).bits, quint32(faReadOnly | faArchive));

    const QString p2 = tmp.filePath(QStringLiteral("p2.paper"));
    r = examtool({QStringLiteral("paper"), QStringLiteral("build"),
                  tmp.filePath(QStringLiteral("paper.json")), p2, QStringLiteral("--folder"), released});
    QVERIFY2(r.code == 0, r.err.constData());
    // Comparing hex makes a mismatch readable. The rebuild must match even though the released
    // folder also holds the top-level guid.dat that the original folder lacked.
    QCOMPARE(readAll(p2).toHex(), readAll(p1).toHex());
}

void tst_PaperTool::notAPaper_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The wrong-tag row is 300 zero bytes with only the first byte changed, so it is long enough
    // to hold a header, unlike the short text row.
    QByteArray wrongTag(300, '\0');
    wrongTag[0] = 'x';
    QTest::newRow("text file") << QByteArray("hello, this is not a paper\n");
    QTest::newRow("wrong tag") << wrongTag;
}

void tst_PaperTool::notAPaper()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir tmp;
    write(tmp.filePath(QStringLiteral("x")), bytes);
    const Run r =
        examtool({QStringLiteral("paper"), QStringLiteral("show"), tmp.filePath(QStringLiteral("x"))});
    // Exit code 1 with nothing on standard output means show rejected the file before printing any
    // JSON.
    QCOMPARE(r.code, 1);
    // The message is the last line (the platform layer may print notes before it).
    QCOMPARE(QString::fromUtf8(r.err).trimmed().split(QLatin1Char('\n')).last(),
             QStringLiteral("试卷版本与当前程序版本不匹配!"));
    QVERIFY(r.out.isEmpty());
}

// Release into a folder that already holds a file of its own must fail and leave that file
// untouched.
void tst_PaperTool::releaseRefusesForeignFolder()
{
    QTemporaryDir tmp;
    // The smallest paper that builds has one choice question and no header, and it is built
    // without --folder.
    write(tmp.filePath(QStringLiteral("paper.json")), R"({"Questions": [{"Kind": 1}]})");
    const QString paper = tmp.filePath(QStringLiteral("p"));
    QCOMPARE(examtool({QStringLiteral("paper"), QStringLiteral("build"),
                       tmp.filePath(QStringLiteral("paper.json")), paper})
                 .code,
             0);
    const QString mine = tmp.filePath(QStringLiteral("mine"));
    write(mine + QStringLiteral("/precious"), "keep");
    const Run r = examtool({QStringLiteral("paper"), QStringLiteral("release"), paper, mine});
    QCOMPARE(r.code, 1);
    QCOMPARE(readAll(mine + QStringLiteral("/precious")), QByteArray("keep"));
}

QTEST_GUILESS_MAIN(tst_PaperTool)
#include "tst_papertool.moc"
