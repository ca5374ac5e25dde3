// The result type: a value or a failure, with values that can only be moved.
#include "Result.h"

#include <QTest>

#include <memory>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

// Returns a failure with FailIo and its message when works is false, otherwise a move-only pointer
// to 7, so one helper drives both rows.
TResult<std::unique_ptr<int>> open(bool works)
{
    if (!works)
        return TFailure{FailIo, u"答卷文件不能打开"_s};
    return std::make_unique<int>(7);
}

// Any nonzero code becomes a failure carrying that code and message; zero yields the empty,
// successful result.
TResult<void> store(int code)
{
    if (code)
        return TFailure{code, u"答卷保存失败"_s};
    return {};
}

} // namespace

class tst_Result : public QObject
{
    Q_OBJECT
private slots:
    void valueOrFailure_data();
    void valueOrFailure();
    void voidResult();
};

void tst_Result::valueOrFailure_data()
{
    QTest::addColumn<bool>("works");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // A success is expected to report code 0 and an empty text.
    QTest::newRow("value") << true << 0 << QString();
    QTest::newRow("failure") << false << int(FailIo) << u"答卷文件不能打开"_s;
}

void tst_Result::valueOrFailure()
{
    QFETCH(bool, works);
    QFETCH(int, code);
    QFETCH(QString, text);
    auto r = open(works);
    QCOMPARE(bool(r), works);
    QCOMPARE(r.Code(), code);
    QCOMPARE(r.Text(), text);
    if (works) {
        // The value is taken out of an rvalue result, because a unique_ptr cannot be copied out.
        std::unique_ptr<int> taken = *std::move(r);
        QVERIFY(taken);
        QCOMPARE(*taken, 7);
    }
}

void tst_Result::voidResult()
{
    QVERIFY(store(0).Ok());
    // A successful void result still answers Failure(), with code 0.
    QCOMPARE(store(0).Failure().code, 0);
    const auto failed = store(FailRefused);
    QVERIFY(!failed);
    QCOMPARE(failed.Code(), int(FailRefused));
    QCOMPARE(failed.Text(), u"答卷保存失败"_s);
}

QTEST_GUILESS_MAIN(tst_Result)
#include "tst_result.moc"
