// The typing-test score rule, including a case that only extended precision gets right.
#include "Subject.h"

#include <QTest>
#include <QtEndian>

#include <limits>

using namespace exam;

class tst_Typing : public QObject
{
    Q_OBJECT
private slots:
    void score_data();
    void score();
    void saveRecomputes();
};

void tst_Typing::score_data()
{
    QTest::addColumn<qint32>("points");
    QTest::addColumn<int>("byTime");
    QTest::addColumn<qint32>("limitSecs");
    QTest::addColumn<qint32>("limitChars");
    QTest::addColumn<float>("deduct");
    QTest::addColumn<qint32>("right");
    QTest::addColumn<qint32>("used");
    QTest::addColumn<qint32>("expected");

    QTest::newRow("full marks") << 30 << 0 << 1200 << 200 << 0.5f << 200 << 1200 << 30;
    QTest::newRow("time mode 194 of 200") << 30 << 1 << 1200 << 200 << 0.5f << 194 << 1200 << 27;
    QTest::newRow("char mode 190 of 200, 10 s over") << 30 << 0 << 1200 << 200 << 0.5f << 190 << 1210 << 20;
    QTest::newRow("char mode all typed, 7 s over") << 30 << 0 << 100 << 50 << 0.5f << 50 << 107 << 26;
    // Each part truncated: trunc(3 * 0.5) = 1, then trunc(1 + 3 * 0.5) = 2.
    QTest::newRow("char mode truncates twice") << 10 << 0 << 100 << 50 << 0.5f << 47 << 103 << 8;
    QTest::newRow("time mode truncates toward zero") << 10 << 1 << 60 << 50 << 0.3f << 47 << 60 << 9;
    QTest::newRow("defaults, nothing typed, char mode") << 30 << 0 << 1200 << 200 << 0.5f << 0 << 0 << 0;
    QTest::newRow("defaults, nothing typed, time mode") << 30 << 1 << 1200 << 200 << 0.5f << 0 << 0 << 0;
    // 1073741825 * (1 + 2^-23) = 1073741953 + 2^-23 exactly; a double rounds the product
    // to 1073741953 and would give trunc(5) = 5, extended precision keeps 5 - 2^-23 -> 4.
    QTest::newRow("extended precision")
        << 1073741958 << 1 << 60 << 1073741825 << 1.00000011920928955078125f << 0 << 0 << 4;
    // A damaged record may hold any deduction: NaN gives 0, never an undefined conversion.
    QTest::newRow("NaN deduction") << 30 << 1 << 60 << 50 << std::numeric_limits<float>::quiet_NaN() << 10
                                   << 0 << 0;
    QTest::newRow("huge deduction") << 30 << 0 << 60 << 50 << 3.0e38f << 10 << 100 << 0;
    QTest::newRow("negative deduction capped")
        << 2147483647 << 1 << 60 << 50 << -3.0e38f << 10 << 0 << 2147483647;
}

void tst_Typing::score()
{
    QFETCH(qint32, points);
    QFETCH(int, byTime);
    QFETCH(qint32, limitSecs);
    QFETCH(qint32, limitChars);
    QFETCH(float, deduct);
    QFETCH(qint32, right);
    QFETCH(qint32, used);
    QFETCH(qint32, expected);
    if (QByteArray(QTest::currentDataTag()) == "extended precision") {
        // The row only means something if double precision really truncates otherwise.
        const double viaDouble = double(points) - double(limitChars - right) * double(deduct);
        QCOMPARE(qint64(viaDouble), qint64(5));
    }
    QCOMPARE(TypingScore(points, quint8(byTime), limitSecs, limitChars, deduct, right, used), expected);
}

void tst_Typing::saveRecomputes()
{
    TTypped t;
    t.Points = 30;
    t.LimitByTime = 1;
    t.LimitChars = 200;
    t.RightChars = 194;
    t.Score = 99;
    QByteArray rec(t.Save(nullptr), '\0');
    QCOMPARE(t.Score, 99); // measuring does not touch the score
    t.Save(rec.data());
    QCOMPARE(t.Score, 27);
    QCOMPARE(qFromLittleEndian<qint32>(rec.constData() + 9), 27);
    // Saving again leaves the score unchanged.
    t.Save(rec.data());
    QCOMPARE(t.Score, 27);
}

QTEST_GUILESS_MAIN(tst_Typing)
#include "tst_typing.moc"
