/*
 * Locks the desktop in two layers and covers the screen. The constructor loads the hook library
 * once and resolves LockWindow and UnlockWindow, while the secure-attention library is loaded
 * afresh for each lock or unlock and unloaded straight after. SetLock changes mLock only when
 * DoLock or DoUnlock succeeds. SetClearScreen shows the full-screen window and locks on its first
 * turn-on, and unlocks when it is turned off.
 */
#include "Lockwindow.h"

#include "Clrwnd.h"
#include "Controlsdebug.h"
#include "Gbk.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>

using namespace Qt::StringLiterals;

namespace exam
{

TLockWindow::TLockWindow(QObject *parent, const QString &libraryFolder)
    : QObject(parent),
      mFolder(libraryFolder.isEmpty() ? QCoreApplication::applicationDirPath() : libraryFolder)
{
    // The name has no suffix; QLibrary adds the platform's library suffix. A failed load leaves
    // both pointers null, so HookAvailable reports false.
    mHook.setFileName(QDir(mFolder).filePath(u"RIRore"_s));
    if (mHook.load()) {
        mLockWindow = reinterpret_cast<LockWindowFn>(mHook.resolve("LockWindow"));
        mUnlockWindow = reinterpret_cast<UnlockWindowFn>(mHook.resolve("UnlockWindow"));
    }
}

TLockWindow::~TLockWindow()
{
    if (mHook.isLoaded())
        mHook.unload();
}

QFont &TLockWindow::ClearTextFont()
{
    if (!mFont)
        mFont = std::make_unique<QFont>();
    return *mFont;
}

// value is 1 to lock and 0 to unlock. The result is true when the library loaded and exports
// Lock_CAD; what Lock_CAD itself returns is not checked.
bool TLockWindow::CallLockCAD(int value)
{
    // The secure-attention keys can be turned off only through this library; without it locking fails.
    QLibrary cad(QDir(mFolder).filePath(u"REZEDU"_s));
    if (!cad.load()) {
        qCWarning(lcControls).noquote()
            << "the screen could not be" << (value ? "locked:" : "unlocked:") << cad.errorString();
        return false;
    }
    auto fn = reinterpret_cast<LockCADFn>(cad.resolve("Lock_CAD"));
    if (fn)
        fn(value);
    else
        qCWarning(lcControls).noquote() << "the screen could not be" << (value ? "locked:" : "unlocked:")
                                        << cad.fileName() << "has no Lock_CAD";
    cad.unload();
    return fn != nullptr;
}

bool TLockWindow::DoLock()
{
    if (mLock)
        return true;
    // The secure-attention step is required and comes first; the hook is optional, so without
    // RIRore locking still counts as done.
    if (!CallLockCAD(1))
        return false;
    if (mLockWindow) {
        // The clear window's handle goes to the hook only while that window is visible, else 0.
        // The GBK temporaries live until the call returns, so their pointers stay valid.
        const quintptr keep = mClearWnd && mClearWnd->isVisible() ? quintptr(mClearWnd->winId()) : 0;
        mLockWindow(keep, ToGbk(ExceptWindowClass).constData(), ToGbk(ExceptWindowName).constData());
    }
    return true;
}

bool TLockWindow::DoUnlock()
{
    if (!mLock)
        return true;
    if (!CallLockCAD(0))
        return false;
    if (mUnlockWindow)
        mUnlockWindow();
    return true;
}

void TLockWindow::SetLock(bool on)
{
    if (on && !mLock && DoLock())
        mLock = true;
    else if (!on && mLock && DoUnlock())
        mLock = false;
}

void TLockWindow::SetClearScreen(bool on)
{
    if (on) {
        // There is no taskbar to hide here: the window covers the whole screen and stays on top.
        if (!mClearWnd)
            mClearWnd = std::make_unique<TClearWnd>();
        // Without a primary screen, an 800 by 600 area at the origin is used.
        const QScreen *screen = QGuiApplication::primaryScreen();
        mClearWnd->setGeometry(screen ? screen->geometry() : QRect(0, 0, 800, 600));
        mClearWnd->SetContent(ClearText, ClearTextFont(), ClearColor);
        // The window is shown before locking, so DoLock finds it visible and passes its handle to
        // LockWindow.
        mClearWnd->show();
        // Repeated turn-ons refresh geometry and content but lock only once. If locking fails,
        // mClearScreen still becomes true while Lock() stays false.
        if (!mClearScreen) {
            SetLock(true);
            mClearScreen = true;
        }
    } else {
        // close hides the window, but the object is kept for the next turn-on.
        if (mClearWnd)
            mClearWnd->close();
        if (mClearScreen) {
            SetLock(false);
            mClearScreen = false;
        }
    }
}

} // namespace exam
