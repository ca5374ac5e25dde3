// The screen lock: the optional libraries by their fixed names, the failure rules when they are missing,
// calls made once, and the clear window.
#include "Clrwnd.h"
#include "Lockwindow.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

// The call counts the stand-in libraries keep in the environment.
int Calls(const char *name)
{
    return qEnvironmentVariableIntValue(name);
}

QString FakesFolder()
{
    return qEnvironmentVariable("EXAM_LOCKFAKES_DIR");
}

} // namespace

class tst_LockWindow : public QObject
{
    Q_OBJECT
private slots:
    void missingLibraries_data();
    void missingLibraries();
    void lockCallsOnce();
    void clearScreen();
};

void tst_LockWindow::missingLibraries_data()
{
    QTest::addColumn<bool>("withHook"); // a folder holding only the hook library
    QTest::newRow("no library at all") << false;
    QTest::newRow("hook without the key library") << true;
}

void tst_LockWindow::missingLibraries()
{
    QFETCH(bool, withHook);
    QTemporaryDir dir;
    QString folder = dir.path();
    if (withHook) {
        if (FakesFolder().isEmpty())
            QSKIP("EXAM_LOCKFAKES_DIR is not set (run through ctest)");
        const QString hook = QDir(FakesFolder()).filePath(u"libRIRore.so"_s);
        QVERIFY(QFile::copy(hook, QDir(folder).filePath(u"libRIRore.so"_s)));
    }
    TLockWindow lock(nullptr, folder);
    QCOMPARE(lock.HookAvailable(), withHook);
    lock.SetLock(true);
    QVERIFY(!lock.Lock()); // the secure-attention keys cannot be turned off: locking failed
    if (withHook)
        QCOMPARE(Calls("LOCKFAKE_LOCKWINDOW"), 0); // and the hook was not started
}

void tst_LockWindow::lockCallsOnce()
{
    if (FakesFolder().isEmpty())
        QSKIP("EXAM_LOCKFAKES_DIR is not set (run through ctest)");
    const QString folder = FakesFolder();
    const int cad0 = Calls("LOCKFAKE_CAD_ON"), hook0 = Calls("LOCKFAKE_LOCKWINDOW");
    {
        TLockWindow lock(nullptr, folder);
        QVERIFY(lock.HookAvailable());
        lock.SetLock(true);
        lock.SetLock(true);
        QVERIFY(lock.Lock());
        QCOMPARE(Calls("LOCKFAKE_CAD_ON"), cad0 + 1);
        QCOMPARE(Calls("LOCKFAKE_LOCKWINDOW"), hook0 + 1);
        lock.SetLock(false);
        lock.SetLock(false);
        QVERIFY(!lock.Lock());
        QCOMPARE(Calls("LOCKFAKE_CAD_OFF"), 1);
        QCOMPARE(Calls("LOCKFAKE_UNLOCKWINDOW"), 1);
    }
}

void tst_LockWindow::clearScreen()
{
    QTemporaryDir empty;
    TLockWindow lock(nullptr, empty.path());
    lock.ClearText = u"考试结束，请离开考场"_s;
    lock.SetClearScreen(true);
    QVERIFY(lock.ClearScreen());
    QVERIFY(!lock.Lock()); // no key library here: the screen is covered but not locked
    TClearWnd *wnd = lock.ClearWindow();
    QVERIFY(wnd && wnd->isVisible());
    QVERIFY(wnd->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(wnd->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(wnd->Text(), lock.ClearText);
    QCOMPARE(wnd->Color(), QColor(58, 110, 165));
    lock.SetClearScreen(false);
    QVERIFY(!lock.ClearScreen());
    QVERIFY(!wnd->isVisible());
}

QTEST_MAIN(tst_LockWindow)
#include "tst_lockwindow.moc"
