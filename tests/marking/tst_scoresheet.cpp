// The spreadsheet export: worksheet names, CSV lines, and the workbook and CSV files read
// back (the workbook unzipped and its XML read).
#include "Backends.h"
#include "Dbandstore.h"
#include "Djfile.h"
#include "Markstudent.h"
#include "Scoresheet.h"
#include "Testsheets.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <QtEndian>

#include <zlib.h>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

// The members of a zip archive by name, from its central directory (stored or deflated).
QMap<QString, QByteArray> unzip(const QByteArray &zip)
{
    // Reads zip archives by their central directory; a member that fails to inflate is left out of
    // the map, not returned with wrong bytes.
    QMap<QString, QByteArray> out;
    auto u16 = [&zip](qsizetype at) { return qFromLittleEndian<quint16>(zip.constData() + at); };
    auto u32 = [&zip](qsizetype at) { return qFromLittleEndian<quint32>(zip.constData() + at); };
    // The end-of-central-directory record is searched for from the end, and its fixed part is 22
    // bytes; without it the map is empty.
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (end < 0 || end + 22 > zip.size())
        return out;
    // Offset 16 of the record is where the central directory starts, and offset 10 is its total
    // entry count. The loop stops once a 46-byte fixed header would run past the data.
    qsizetype at = u32(end + 16);
    for (int i = 0, n = u16(end + 10); i < n && at + 46 <= zip.size(); ++i) {
        // Central header fields sit at fixed offsets: method at 10, compressed and uncompressed
        // sizes at 20 and 24, name, extra and comment lengths at 28, 30 and 32, and the local
        // header offset at 42.
        const quint16 method = u16(at + 10);
        const quint32 packed = u32(at + 20), size = u32(at + 24);
        const quint16 nameLength = u16(at + 28), extra = u16(at + 30), comment = u16(at + 32);
        const QString name = QString::fromUtf8(zip.mid(at + 46, nameLength));
        const qsizetype local = u32(at + 42);
        at += 46 + nameLength + extra + comment;
        // The data follows the local header's 30 fixed bytes and its own name and extra lengths at
        // 26 and 28, which need not match the central ones.
        const qsizetype data = local + 30 + u16(local + 26) + u16(local + 28);
        const QByteArray raw = zip.mid(data, packed);
        // Method 0 means stored, so the bytes are the member as is.
        if (method == 0) {
            out.insert(name, raw);
            continue;
        }
        QByteArray plain(size, Qt::Uninitialized);
        z_stream z{};
        // Negative window bits select raw deflate with no zlib header, as zip members carry it.
        inflateInit2(&z, -MAX_WBITS);
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(raw.constData()));
        z.avail_in = uInt(raw.size());
        z.next_out = reinterpret_cast<Bytef *>(plain.data());
        z.avail_out = uInt(plain.size());
        // One inflate call into a buffer of the declared size; the member is kept only if the
        // stream ends and exactly that many bytes came out.
        const int rc = inflate(&z, Z_FINISH);
        inflateEnd(&z);
        if (rc == Z_STREAM_END && z.total_out == size)
            out.insert(name, plain);
    }
    return out;
}

// The worksheet names in workbook order.
QStringList sheetNames(const QByteArray &workbookXml)
{
    QStringList names;
    QXmlStreamReader x(workbookXml);
    // readNextStartElement stops at end elements, and the atEnd test keeps the loop going past
    // them, so sheet elements at any depth are read in document order.
    while (x.readNextStartElement() || !x.atEnd())
        if (x.isStartElement() && x.name() == u"sheet"_s)
            names << x.attributes().value(u"name"_s).toString();
    return names;
}

// Every t element's text in order, so a list index is the shared-string index that a cell of type
// "s" holds; a missing part gives an empty list.
QStringList sharedStrings(const QByteArray &xml)
{
    QStringList strings;
    QXmlStreamReader x(xml);
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"t"_s)
            strings << x.readElementText();
    }
    return strings;
}

// A worksheet's rows as texts ("" for an empty cell), numbers as written.
QList<QStringList> sheetRows(const QByteArray &xml, const QStringList &strings)
{
    QList<QStringList> rows;
    QXmlStreamReader x(xml);
    QString ref, type;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        if (x.name() == u"c"_s) {
            // The reference and type of the current cell are kept for the v element that follows.
            ref = x.attributes().value(u"r"_s).toString();
            type = x.attributes().value(u"t"_s).toString();
        } else if (x.name() == u"v"_s) {
            const QString v = x.readElementText();
            int col = 0, i = 0;
            // Column letters are read in base 26 with A = 1: "B3" gives column 2, row 3, and "AA1"
            // gives 1 × 26 + 1 = 27.
            for (; i < ref.size() && ref[i].isLetter(); ++i)
                col = col * 26 + (ref[i].unicode() - 'A' + 1);
            const int row = ref.mid(i).toInt();
            // Rows and cells are padded with empty entries so gaps keep their places, but a row
            // ends at its last cell with a value.
            while (rows.size() < row)
                rows << QStringList();
            QStringList &cells = rows[row - 1];
            while (cells.size() < col)
                cells << QString();
            // value() gives an empty string for an index with no shared string.
            cells[col - 1] = type == u"s"_s ? strings.value(v.toInt()) : v;
        }
    }
    return rows;
}

// Rows as the tests write them: cells separated by "|".
QList<QStringList> grid(const QStringList &lines)
{
    // The separator is "|", so an expected cell cannot hold "|".
    QList<QStringList> rows;
    for (const QString &l : lines)
        rows << l.split(u'|');
    return rows;
}

} // namespace

class TestScoreSheet : public QObject
{
    Q_OBJECT
private slots:
    void cleanupTestCase() { testdb::DropPgDatabase(); }
    void worksheetNames_data();
    void worksheetNames();
    void csvLine_data();
    void csvLine();
    void exportReadBack();
};

// Classes are given as "school/grade/class" and split on "/" by the test. The rows expect
// forbidden characters to become "_", apostrophes at the ends to be dropped, names to be cut to 31
// characters, and a name already taken, ignoring letter case, to get "(2)".
void TestScoreSheet::worksheetNames_data()
{
    QTest::addColumn<QStringList>("classes"); // "school/grade/class"
    QTest::addColumn<QStringList>("names");
    QTest::newRow("plain") << QStringList{u"一中/初一/1班"_s} << QStringList{u"一中 初一 1班"_s};
    QTest::newRow("characters names may not hold")
        << QStringList{u"一中/初[一]/1:2*3?4\\5"_s} << QStringList{u"一中 初_一_ 1_2_3_4_5"_s};
    QTest::newRow("apostrophes at the ends") << QStringList{u"'一中/初一/1班'"_s} << QStringList{u"一中 初一 1班"_s};
    QTest::newRow("cut to 31 characters")
        << QStringList{u"第一实验学校附属中学/初中一年级/一二三四五六七八九十一二三四五六七八九十"_s}
        << QStringList{u"第一实验学校附属中学 初中一年级 一二三四五六七八九十一二三四"_s};
    // The first long name is cut to 10 + 1 + 5 + 1 + 14 = 31 characters. The second cuts its class
    // part to 11 so that "(2)" still fits in 31.
    QTest::newRow("same after cutting, and case")
        << QStringList{u"第一实验学校附属中学/初中一年级/一二三四五六七八九十一二三四五甲"_s,
                       u"第一实验学校附属中学/初中一年级/一二三四五六七八九十一二三四五乙"_s, u"x/y/A"_s, u"x/y/a"_s}
        << QStringList{u"第一实验学校附属中学 初中一年级 一二三四五六七八九十一二三四"_s,
                       u"第一实验学校附属中学 初中一年级 一二三四五六七八九十一(2)"_s, u"x y A"_s, u"x y a(2)"_s};
}

void TestScoreSheet::worksheetNames()
{
    QFETCH(QStringList, classes);
    QFETCH(QStringList, names);
    // taken is shared across the calls, so each name is checked against those given before it, and
    // the order of the classes decides which one gets the suffix.
    QStringList taken, got;
    for (const QString &c : classes) {
        const QStringList parts = c.split(u'/');
        got << WorksheetName(TClassRow{parts[0], parts[1], parts[2], 1}, taken);
    }
    QCOMPARE(got, names);
    // Counted with toUcs4, so the limit applies to code points rather than UTF-16 units.
    for (const QString &n : got)
        QVERIFY2(n.toUcs4().size() <= 31, qPrintable(n));
}

void TestScoreSheet::csvLine_data()
{
    QTest::addColumn<QList<QVariant>>("cells");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("numbers and a name") << QList<QVariant>{1, u"王芳"_s, 88} << QByteArray("1,王芳,88\r\n");
    QTest::newRow("no mark is an empty cell") << QList<QVariant>{1, QVariant(), 0} << QByteArray("1,,0\r\n");
    QTest::newRow("comma and quote are quoted")
        << QList<QVariant>{u"李,明"_s, u"张\"伟\""_s} << QByteArray("\"李,明\",\"张\"\"伟\"\"\"\r\n");
    QTest::newRow("line end is quoted") << QList<QVariant>{u"a\nb"_s} << QByteArray("\"a\nb\"\r\n");
    // Text that starts with "=", "+", "-" or "@" gets a leading apostrophe, while the number -3 in
    // the next row is written bare.
    QTest::newRow("formula-like names are not formulas")
        << QList<QVariant>{u"=1+1"_s, u"+刘"_s, u"-陈"_s, u"@x"_s}
        << QByteArray("'=1+1,'+刘,'-陈,'@x\r\n");
    QTest::newRow("a negative number stays a number") << QList<QVariant>{-3} << QByteArray("-3\r\n");
}

void TestScoreSheet::csvLine()
{
    QFETCH(QList<QVariant>, cells);
    QTEST(CsvLine(cells), "line");
}

void TestScoreSheet::exportReadBack()
{
    FRESH_DB(fresh, u"sqlite"_s);
    testdb::TDbAndStore fx(fresh.db());
    QVERIFY(fx.ready);

    // 初一 1班: 王芳 marked (choice right, fill-in right), 李明 marked with a sheet whose
    // choice is wrong, 张伟 absent; 初一 2班: 刘洋 partly marked (operation left).
    struct TRow {
        QString cls, name;
        int seat, state, total;
        QByteArray reply; // empty: no sheet
        bool manual;
    };
    const TRow rows[] = {
        {u"1班"_s, u"王芳"_s, 1, ssMarked, 6, "A", false},
        {u"1班"_s, u"李明"_s, 2, ssMarked, 4, "C", false},
        {u"1班"_s, u"=张伟"_s, 3, 0, 0, "", false},
        {u"2班"_s, u"刘洋"_s, 1, ssPartlyMarked, 6, "A", true},
    };
    for (const TRow &r : rows) {
        const DbResult<int> id = fx.db.FindOrAddClass(u"一中"_s, u"初一"_s, r.cls);
        QVERIFY(id);
        TStudentRow row = testdb::StudentRow(*id, r.seat, r.name, QString(), r.state);
        row.total = r.total;
        // The row's choice score is 2 only for the reply "A", the answer worth 2 set below, so the
        // database and the marked sheets agree.
        row.choice = r.reply == "A" ? 2 : 0;
        row.fillIn = 4;
        QVERIFY(fx.db.AddStudent(row));
        if (r.reply.isEmpty())
            continue;
        std::unique_ptr<TMarkSubjects> sheet(new TMarkSubjects);
        // Fixed GUIDs: the questions of one paper are the same on every sheet.
        sheet->AddQuestion(qkChoice, GroupGUID(qkChoice) | 1);
        // The sixth text is the answer and the 2 is the score; the reply is set directly on the
        // found question.
        sheet->SetChoice(GroupGUID(qkChoice) | 1, 2, "?", "1", "2", "3", "4", "A");
        static_cast<TChoice *>(sheet->FindQuestion(GroupGUID(qkChoice) | 1))->Reply = r.reply;
        sheet->AddQuestion(qkFillIn, GroupGUID(qkFillIn) | 2);
        QByteArray result, reply;
        // The answer and the reply differ only in letter case, and the expected cells give the
        // fill-in its full 4.
        SetAnswer(result, 1, "Word");
        SetAnswer(reply, 1, "word");
        sheet->SetFillIn(GroupGUID(qkFillIn) | 2, 4, "x " + BlankMarker(1, 4), result);
        static_cast<TFillIn *>(sheet->FindQuestion(GroupGUID(qkFillIn) | 2))->Reply = reply;
        if (r.manual)
            test::AddOperate(*sheet, 10, "do", otManual, "Sub");
        // Only choices and fill-ins are marked, so 刘洋's operation question stays unmarked. That
        // leaves an empty last CSV cell and no cell in the worksheet row.
        for (int kind : {qkChoice, qkFillIn})
            for (TSubject *q = sheet->First(kind); q; q = q->Next)
                QVERIFY(sheet->MarkSubject(q->GUID, QString()));
        test::SetSheetHeader(*sheet, r.seat, u"初一"_s, r.cls);
        QVERIFY(sheet->SaveSheet(fx.store, TSeatKey{u"一中"_s, u"初一"_s, r.cls, r.seat}));
    }
    // Per-question columns follow the asked ones. Class 2's sheets carry an operation question, so
    // its table has one more column. The absent pupil, with no sheet, has only the asked cells,
    // which CSV pads with empty ones.
    const QList<TScoreColumn> columns{scSeat, scName, scTotal, scChoice};
    const QList<QStringList> class1 = grid({u"座号|姓名|成绩|选择题成绩|选择题1|填空题1"_s, u"1|王芳|6|2|2|4"_s,
                                            u"2|李明|4|0|0|4"_s, u"3|=张伟|0|0"_s});
    const QList<QStringList> class2 =
        grid({u"座号|姓名|成绩|选择题成绩|选择题1|填空题1|操作题1"_s, u"1|刘洋|6|2|2|4"_s});

    // The workbook, unzipped: a worksheet per class, the cells as written.
    const QString book = fx.dir.filePath(u"成绩.xlsx"_s);
    // The store is passed so that per-question cells can be read from the saved sheets.
    const TExportResult written = ExportWorkbook(fx.db, &fx.store, book, columns);
    QVERIFY(written.Ok);
    QCOMPARE(written.Files, 2);
    QFile file(book);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QMap<QString, QByteArray> parts = unzip(file.readAll());
    QVERIFY2(parts.contains(u"xl/workbook.xml"_s), qPrintable(parts.keys().join(u' ')));
    QCOMPARE(sheetNames(parts[u"xl/workbook.xml"_s]), (QStringList{u"一中 初一 1班"_s, u"一中 初一 2班"_s}));
    const QStringList strings = sharedStrings(parts.value(u"xl/sharedStrings.xml"_s));
    QCOMPARE(sheetRows(parts[u"xl/worksheets/sheet1.xml"_s], strings), class1);
    QCOMPARE(sheetRows(parts[u"xl/worksheets/sheet2.xml"_s], strings), class2);
    // After a successful write, no ".part" file is left next to the workbook.
    QVERIFY(!QFile::exists(book + u".part"_s));

    // The CSV files: UTF-8 with a byte-order mark, the name that looks like a formula
    // quoted as text, a cell for every column.
    const QString folder = fx.dir.filePath(u"csv"_s);
    // CSV goes to a tree of school and grade folders, with one file per class.
    const TExportResult csv = ExportCsv(fx.db, &fx.store, folder, columns);
    QVERIFY(csv.Ok);
    QCOMPARE(csv.Files, 2);
    QFile one(folder + u"/一中/初一/1班.csv"_s);
    QVERIFY(one.open(QIODevice::ReadOnly));
    QCOMPARE(one.readAll(), QByteArray("\xEF\xBB\xBF") + u"座号,姓名,成绩,选择题成绩,选择题1,填空题1\r\n"
                                                        u"1,王芳,6,2,2,4\r\n2,李明,4,0,0,4\r\n3,'=张伟,0,0,,\r\n"_s.toUtf8());
    QFile two(folder + u"/一中/初一/2班.csv"_s);
    QVERIFY(two.open(QIODevice::ReadOnly));
    QCOMPARE(two.readAll(), QByteArray("\xEF\xBB\xBF") + u"座号,姓名,成绩,选择题成绩,选择题1,填空题1,操作题1\r\n"
                                                        u"1,刘洋,6,2,2,4,\r\n"_s.toUtf8());

    // A workbook that cannot be written is reported, and no partial file is left.
    const QString nowhere = fx.dir.filePath(u"missing/成绩.xlsx"_s);
    // The parent folder does not exist, so the write fails. The failure names the path with native
    // separators, and no file is created.
    const TExportResult failed = ExportWorkbook(fx.db, &fx.store, nowhere, columns);
    QVERIFY(!failed.Ok);
    QCOMPARE(failed.FailedFiles, QStringList{QDir::toNativeSeparators(nowhere)});
    QVERIFY(!QFile::exists(nowhere));
}

QTEST_GUILESS_MAIN(TestScoreSheet)
#include "tst_scoresheet.moc"
