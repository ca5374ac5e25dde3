#pragma once
// One running instance per program. A program holds a name (its main window's class,
// "TManageDlg", "TInspectorDlg", ...) as a local socket in the user's runtime folder. A
// second start of the same program finds the holder, asks it to show itself and ends; a
// rival program asks whether the name is held without disturbing the holder.
#include <QObject>
#include <QString>

class QLocalServer;

namespace exam
{

class TSingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Claim {
        Claimed,        // this process now holds the name
        AlreadyRunning, // a live process holds it and was asked to show itself
        Failed,         // the name could neither be reached nor held
    };

    explicit TSingleInstance(const QString &name, QObject *parent = nullptr);
    ~TSingleInstance() override;

    // Checks for a holder and listens, under a lock file so that two starts at the same
    // moment cannot both win. A socket left by a killed process is removed.
    Claim claim();
    bool isHeld() const { return FServer != nullptr; }

    // The socket's path: $XDG_RUNTIME_DIR/<name> (Qt's runtime folder when unset).
    static QString socketPath(const QString &name);
    // Whether a live process holds the name; the holder is not asked to do anything.
    static bool isRunning(const QString &name);
    // Asks the holder to show itself; false when no process holds the name.
    static bool notify(const QString &name);

signals:
    // Another start of this program asked this instance to come forward.
    void showRequested();

private:
    void onNewConnection();

    QString FName;
    QLocalServer *FServer = nullptr;
};

} // namespace exam
