#pragma once
// Locks the desktop through the optional libraries "RIRore" (exports LockWindow, UnlockWindow: a
// keyboard and window hook) and "REZEDU" (export Lock_CAD: the secure-attention keys), and covers the
// screen with the clear window. The libraries are looked up only by these fixed names, in the program's
// folder; a missing library turns off what it provides.
#include <QColor>
#include <QFont>
#include <QLibrary>
#include <QObject>
#include <memory>

namespace exam
{

class TClearWnd;

class TLockWindow : public QObject
{
    Q_OBJECT
public:
    // libraryFolder: where the libraries are looked for (default: the program's folder).
    explicit TLockWindow(QObject *parent = nullptr, const QString &libraryFolder = QString());
    ~TLockWindow() override;

    QString ExceptWindowName, ExceptWindowClass;
    QColor ClearColor = QColor(58, 110, 165);
    QString ClearText;
    QFont &ClearTextFont();

    bool Lock() const { return mLock; }
    // True: locks, the flag becomes true only when locking succeeded; false: unlocks likewise.
    void SetLock(bool on);
    bool ClearScreen() const { return mClearScreen; }
    void SetClearScreen(bool on);
    TClearWnd *ClearWindow() const { return mClearWnd.get(); }
    bool HookAvailable() const { return mLockWindow != nullptr; }

private:
    bool DoLock();
    bool DoUnlock();
    bool CallLockCAD(int value);

    using LockWindowFn = int (*)(quintptr keep, const char *className, const char *windowName);
    using UnlockWindowFn = int (*)();
    using LockCADFn = int (*)(int);

    QString mFolder;
    QLibrary mHook;
    LockWindowFn mLockWindow = nullptr;
    UnlockWindowFn mUnlockWindow = nullptr;
    bool mLock = false, mClearScreen = false;
    std::unique_ptr<TClearWnd> mClearWnd;
    std::unique_ptr<QFont> mFont;
};

} // namespace exam
