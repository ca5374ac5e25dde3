// Answer-sheet backup files: the 128-byte student record and the sheet storages.
#include "Djbackup.h"
#include "Gbk.h"

#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace exam;
using namespace Qt::StringLiterals;

class tst_DJBackup : public QObject
{
    Q_OBJECT
private slots:
    void recordLayout();
    void recordCutsLongTexts();
    void studentsRoundTrip();
    void sheets();

private:
    // One temporary folder is shared by the whole test object. Each test writes its own file name
    // inside it (a.DJB, s.DJB), so the tests do not disturb each other.
    QTemporaryDir FDir;
};

namespace {
// Builds a record whose texts are GBK bytes and whose ticket ends in the seat number, so records
// for different seats compare unequal. operate is negative to check that the integer fields keep
// their sign through the record.
TDJStudent sample(int seat)
{
    TDJStudent s;
    s.school = ToGbk(u"实验小学");
    s.grade = ToGbk(u"小学五年级");
    s.className = ToGbk(u"五(2)班");
    s.seat = seat;
    s.name = ToGbk(u"张三");
    s.ticket = "2004090100" + QByteArray::number(seat);
    s.state = 8;
    s.total = 95;
    s.fillIn = 20;
    s.choice = 30;
    s.typing = 15;
    s.operate = -30;
    return s;
}
} // namespace

void tst_DJBackup::recordLayout()
{
    // The 128 bytes are laid out as: school at 0 (20 bytes, zero-padded), grade at 20, class at
    // 40, seat as a little-endian int32 at 60, name at 64, ticket at 84, then six int32s at 104,
    // 108 … 124, ending exactly at byte 128.
    const QByteArray r = sample(7).Encode();
    QCOMPARE(r.size(), 128);
    const QByteArray school = ToGbk(u"实验小学");
    QCOMPARE(r.left(school.size()), school);
    QCOMPARE(r.mid(school.size(), 20 - school.size()), QByteArray(20 - school.size(), '\0'));
    QCOMPARE(r.mid(20, 10), ToGbk(u"小学五年级"));
    QCOMPARE(r.mid(40, 7), ToGbk(u"五(2)班"));
    QCOMPARE(qFromLittleEndian<qint32>(r.constData() + 60), 7);
    QCOMPARE(r.mid(64, 4), ToGbk(u"张三"));
    QCOMPARE(r.mid(84, 11), QByteArray("20040901007"));
    const qint32 ints[] = {8, 95, 20, 30, 15, -30};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(qFromLittleEndian<qint32>(r.constData() + 104 + 4 * i), ints[i]);
    TDJStudent back;
    QVERIFY(TDJStudent::Decode(r, back));
    QCOMPARE(back, sample(7));
    // Decode must refuse any input shorter than the full 128 bytes.
    QVERIFY(!TDJStudent::Decode(r.left(127), back));
}

void tst_DJBackup::recordCutsLongTexts()
{
    TDJStudent s;
    // The name field runs from byte 64 to 83, so 25 bytes do not fit. Encode keeps 19 bytes plus a
    // terminating zero, and Decode gives back those 19.
    s.name = QByteArray(25, 'n');
    s.seat = -1;
    const QByteArray r = s.Encode();
    QCOMPARE(r.mid(64, 20), QByteArray(19, 'n').append('\0'));
    TDJStudent back;
    QVERIFY(TDJStudent::Decode(r, back));
    QCOMPARE(back.name, QByteArray(19, 'n'));
    QCOMPARE(back.seat, -1);
}

void tst_DJBackup::studentsRoundTrip()
{
    const QString file = FDir.filePath(u"a.DJB"_s);
    {
        TDJBackup b;
        QVERIFY(b.Create(file));
        QVERIFY(b.OpenStudents());
        QCOMPARE(b.StudentsSize(), quint64(0));
        for (int i = 1; i <= 40; ++i)
            QVERIFY(b.WriteStudent(sample(i)));
        QCOMPARE(b.StudentsSize(), quint64(40 * 128));
    }
    TDJBackup b;
    QVERIFY(b.Open(file));
    QVERIFY(b.OpenStudents());
    QCOMPARE(b.StudentsSize(), quint64(40 * 128));
    TDJStudent s;
    int n = 0;
    // The loop ends when the bytes read reach the stored size (40 × 128 = 5120) or when a read
    // fails. n therefore counts only records that were read whole.
    while (b.BytesDone() < b.StudentsSize() && b.ReadStudent(s)) {
        ++n;
        QCOMPARE(s, sample(n));
    }
    QCOMPARE(n, 40);
    QVERIFY(!b.ReadStudent(s)); // past the end
}

void tst_DJBackup::sheets()
{
    const QString file = FDir.filePath(u"s.DJB"_s);
    TDJBackup b;
    QVERIFY(b.Create(file));
    const QByteArray school = ToGbk(u"一中"), grade = ToGbk(u"高一"), cls = ToGbk(u"1班");
    const QByteArray sheet(20000, 's');
    QVERIFY(b.WriteSheet(school, grade, cls, 12, sheet));
    QVERIFY(b.WriteSheet(school, grade, cls, 3, "tiny"));
    // Seat 12 under another class is a separate sheet, not an overwrite of the first one.
    QVERIFY(b.WriteSheet(school, grade, ToGbk(u"2班"), 12, "other"));
    // Overwriting a sheet with a shorter one leaves exactly the new bytes.
    QVERIFY(b.WriteSheet(school, grade, cls, 12, QByteArray(5000, 't')));
    quint64 size = 0;
    QVERIFY(b.HasSheet(school, grade, cls, 12, size));
    QCOMPARE(size, quint64(5000));
    QVERIFY(!b.HasSheet(school, grade, cls, 13, size));
    QVERIFY(!b.HasSheet(school, ToGbk(u"高二"), cls, 12, size));
    QByteArray data;
    QVERIFY(b.ReadSheet(school, grade, cls, 12, data));
    QCOMPARE(data, QByteArray(5000, 't'));
    // A name the format cannot hold fails for that sheet only.
    QVERIFY(!b.WriteSheet(QByteArray(40, 'x'), grade, cls, 1, "x"));
    QCOMPARE(b.LastError(), CfbError::InvalidName);
    b.Close();
    // Reopens the file with the second argument false. The listing must still show the three
    // sheets, with seats given back as text bytes rather than numbers.
    QVERIFY(b.Open(file, false));
    const auto list = b.Sheets();
    QCOMPARE(list.size(), 3);
    QCOMPARE(list[0].className, cls);
    QCOMPARE(list[0].seat, QByteArray("3"));
    QCOMPARE(list[1].seat, QByteArray("12"));
    QCOMPARE(list[1].size, quint64(5000));
    QCOMPARE(list[2].className, ToGbk(u"2班"));
    QVERIFY(b.ReadSheet(school, grade, cls, 3, data));
    QCOMPARE(data, QByteArray("tiny"));
    // "Students.DAT" cannot be created in a file opened for reading.
    QVERIFY(!b.OpenStudents());
}

QTEST_GUILESS_MAIN(tst_DJBackup)
#include "tst_djbackup.moc"
