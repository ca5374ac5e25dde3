// The console's answer-sheet store on a small disk of its own (a tmpfs) that fills up
// during the hand-ins: a sheet that cannot be written is not acknowledged, leaves no
// temporary and no partial file, its row does not say handed in, and the teacher reads
// that the disk is full; once space is freed, the clients' retries are stored.
#include "Files.h"
#include "Sessionfixture.h"
#include "Smalldisk.h"

#include <QFile>

using namespace exam;
using namespace Qt::StringLiterals;
using namespace fixture;

namespace
{

QString Ticket(int seat)
{
    return u"T%1"_s.arg(seat, 2, 10, QLatin1Char('0'));
}

QByteArray Sheet(const QByteArray &paper, int seat)
{
    TSubjects s;
    s.Load(paper);
    s.SetSeat(seat);
    s.SetHeaderText(htStudentName, ToGbk(u"学生%1"_s.arg(seat)));
    s.SetHeaderText(htClassName, ToGbk(kClass));
    s.SetHeaderText(htGradeName, ToGbk(kGrade));
    s.SetHeaderText(htSchoolName, ToGbk(kSchool));
    s.SetHeaderText(htAllowID, ToGbk(Ticket(seat)));
    QByteArray out;
    s.Save(out);
    return out;
}

} // namespace

class tst_FullDisk : public QObject
{
    Q_OBJECT
private slots:
    void handInsUntilFull();
};

void tst_FullDisk::handInsUntilFull()
{
    TWorld w;
    QVERIFY(w.ready);
    const QString root = w.dir.filePath(u"store"_s);
    test::TSmallDisk disk(root, "512k");
    if (!disk.Mounted())
        QSKIP(qPrintable(u"cannot mount a tmpfs for the store (needs root): "_s + disk.Why()));
    QVERIFY(w.session->Store().SetRoot(root));

    // Seats 4..15 join seat 1 in the class (seats 2 and 3 have finished already).
    QList<int> seats{1};
    for (int seat = 4; seat <= 15; ++seat) {
        QVERIFY(w.session->Db().AddStudent({w.classId, seat, u"学生%1"_s.arg(seat), Ticket(seat), 1}));
        seats << seat;
    }
    QVERIFY(w.session->Start(w.OneClass()).Ok());
    auto peer = [](int seat) { return u"127.0.1.%1"_s.arg(seat); };
    for (int seat : seats)
        QCOMPARE(w.Send(MSG_LOGIN, Record(kGrade, kClass, seat).Encode(), peer(seat)).value(0).code, 12);

    // The first sheet makes the class folder; then a filler takes the disk but room for
    // about three more sheets.
    const QByteArray paper = w.papers.value(u"期中"_s);
    QCOMPARE(w.Send(MSG_HAND_IN, Sheet(paper, seats[0]), peer(seats[0])).value(0).code, 53);
    const QString filler = root + u"/filler"_s;
    const qint64 sheetPages = (Sheet(paper, 4).size() + 4095) / 4096;
    QVERIFY(disk.Fill(u"filler"_s, 3 * sheetPages * 4096));

    QList<int> acknowledged{seats[0]}, refused;
    w.errors.clear();
    for (int seat : seats.mid(1)) {
        const auto replies = w.Send(MSG_HAND_IN, Sheet(paper, seat), peer(seat));
        (replies.isEmpty() ? refused : acknowledged) << seat;
        QVERIFY(replies.isEmpty() || replies[0].code == 53);
    }
    QVERIFY2(acknowledged.size() >= 2 && !refused.isEmpty(),
             qPrintable(u"acknowledged %1, refused %2"_s.arg(acknowledged.size()).arg(refused.size())));

    auto checkStore = [&] {
        // Exactly the acknowledged sheets lie in the store, whole; nothing else but the filler.
        QStringList expected;
        for (int seat : acknowledged)
            expected << u"%1/%2/%3/%4.DJF"_s.arg(kSchool, kGrade, kClass).arg(seat);
        if (QFile::exists(filler))
            expected << u"filler"_s;
        expected.sort();
        QCOMPARE(test::FilesBelow(root), expected);
        for (int seat : acknowledged) {
            const auto kept = w.session->Store().Load({kSchool, kGrade, kClass, seat});
            QVERIFY(kept);
            QCOMPARE(kept->mid(256), Sheet(paper, seat).mid(256));
            QCOMPARE(w.DbState(kGrade, kClass, seat), int(ssHandedIn));
        }
        // The row is never ahead of the sheet.
        for (int seat : refused) {
            QCOMPARE(w.DbState(kGrade, kClass, seat), int(ssNotLoggedIn));
            QCOMPARE(w.RosterState(seat), int(ssInExam));
        }
    };
    checkStore();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(w.errors.size(), refused.size());
    for (const QString &e : std::as_const(w.errors))
        QVERIFY2(e.startsWith(u"答卷保存失败"_s) && e.contains(u"磁盘已满"_s), qPrintable(e));

    // Space is freed: every retry is stored and acknowledged.
    QVERIFY(QFile::remove(filler));
    const QList<int> retried = refused;
    refused.clear();
    for (int seat : retried) {
        QCOMPARE(w.Send(MSG_HAND_IN, Sheet(paper, seat), peer(seat)).value(0).code, 53);
        acknowledged << seat;
    }
    checkStore();
}

QTEST_GUILESS_MAIN(tst_FullDisk)
#include "tst_fulldisk.moc"
