#pragma once
// End-to-end tests of the window programs on a private X display. TXSession starts Xvfb on
// a free display number and gives the programs a world of their own below one temporary
// folder: XDG_RUNTIME_DIR (mode 0700), XDG_CONFIG_HOME, XDG_DATA_HOME, HOME and EXAM_ROOT.
// The windows are found by their exact titles and driven with xdotool, as a person or a
// classroom script would. xdotool types ASCII only; Chinese text goes through the
// clipboard (`paste`, xclip).
#include "Childprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace exam::test
{

class TXSession
{
public:
    TXSession() = default;
    TXSession(const TXSession &) = delete;
    TXSession &operator=(const TXSession &) = delete;
    ~TXSession() { stop(); }

    // False when Xvfb or xdotool is missing or the display does not come up.
    bool start()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() || !FDir.isValid())
            return false;
        for (const char *sub : {"runtime", "config", "data", "home", "root"})
            QDir().mkpath(path(QString::fromLatin1(sub)));
        QFile::setPermissions(path(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        FXvfb.setProgram(QStringLiteral("Xvfb"));
        FXvfb.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                            QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp"), QStringLiteral("-noreset")});
        // -noreset: without it the server resets when its last client goes (a program
        // killed, an xdotool call ending), and a program connecting meanwhile is refused.
        FXvfb.setProcessChannelMode(QProcess::SeparateChannels);
        FXvfb.setStandardErrorFile(QProcess::nullDevice());
        FXvfb.start();
        if (!FXvfb.waitForStarted(5000))
            return false;
        // The display's number, on a line of its own.
        const QByteArray number = ReadUntil(FXvfb, "\n", 10000);
        if (!number.contains('\n'))
            return false;
        FDisplay = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
        return true;
    }

    void stop()
    {
        if (FXvfb.state() != QProcess::NotRunning) {
            FXvfb.terminate();
            if (!FXvfb.waitForFinished(3000))
                FXvfb.kill();
            FXvfb.waitForFinished(1000);
        }
    }

    QString display() const { return FDisplay; }
    // A folder of the private world: "runtime", "config", "data", "home", "root" or any other.
    QString path(const QString &sub) const { return FDir.filePath(sub); }

    // The environment for a program under test (the caller adds its own knobs).
    QProcessEnvironment env() const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("DISPLAY"), FDisplay);
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        e.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        e.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        e.insert(QStringLiteral("EXAM_ROOT"), path(QStringLiteral("root")));
        e.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return e;
    }

    // This test process reads and writes the programs' installation root, settings and
    // runtime folder too (the database, a stand-in console's single-instance name).
    void share() const
    {
        const QProcessEnvironment e = env();
        for (const char *name : {"EXAM_ROOT", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
            qputenv(name, e.value(QString::fromLatin1(name)).toUtf8());
    }

    // Starts the program `tool` of the build on the display; true once it runs.
    bool launch(QProcess &p, const QString &tool, const QStringList &args = {}) const
    {
        return StartProgram(p, ToolPath(tool), env(), args);
    }

    // Logs on in the program's "用户登录" window with `password` and Enter.
    bool logon(const QString &password) const
    {
        const QString win = waitWindow(QStringLiteral("用户登录"));
        return !win.isEmpty() && focus(win) && type(win, password) && key(win, QStringLiteral("Return"));
    }

    // Answers the box `win` with `keys` until the program `p` has ended: a box may take a
    // moment after it is mapped before it takes keys. True once `p` has ended.
    bool answerUntilEnded(QProcess &p, const QString &win, const QString &keys) const
    {
        for (int i = 0; i < 5 && p.state() != QProcess::NotRunning; ++i) {
            QTest::qWait(400);
            key(win, keys);
            p.waitForFinished(2000);
        }
        return p.state() == QProcess::NotRunning;
    }

    // Starts the program `tool`, waits up to `ms` for it to end; its exit code, or -1 when it
    // did not end (a second start that hands over to the first).
    int runToEnd(const QString &tool, int ms = 20000) const
    {
        QProcess p;
        if (!launch(p, tool) || !WaitEnded(p, ms) || p.exitStatus() != QProcess::NormalExit)
            return -1;
        return p.exitCode();
    }

    // Starts the program `tool`, answers the box titled `box` with `keys` until the program
    // ends; its exit code, or -1 when the box did not show or the program did not end.
    int runAnswering(const QString &tool, const QString &box, const QString &keys) const
    {
        QProcess p;
        launch(p, tool);
        const QString win = waitWindow(box);
        if (win.isEmpty() || !answerUntilEnded(p, win, keys) || p.exitStatus() != QProcess::NormalExit)
            return -1;
        return p.exitCode();
    }

    // Runs xdotool on the display; its standard output, trimmed. `ok` tells whether it
    // exited with 0.
    QString xdotool(const QStringList &args, bool *ok = nullptr) const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("DISPLAY"), FDisplay);
        const TRunResult r = RunProgram(QStringLiteral("xdotool"), args, e, 10000);
        if (ok)
            *ok = r.code == 0;
        return QString::fromUtf8(r.out).trimmed();
    }

    // The id of a visible window whose title is exactly `title`; empty after `ms`.
    QString findWindow(const QString &title) const
    {
        const QString pattern = u'^' + QRegularExpression::escape(title) + u'$';
        const QString out = xdotool(
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern});
        return out.section(u'\n', 0, 0).trimmed();
    }

    // A program's first window may take long on a loaded machine: the wait is generous, and
    // costs nothing when the window comes.
    QString waitWindow(const QString &title, int ms = 60000) const
    {
        QElapsedTimer t;
        t.start();
        do {
            const QString id = findWindow(title);
            if (!id.isEmpty())
                return id;
            QTest::qWait(100);
        } while (t.elapsed() < ms);
        return {};
    }

    bool waitGone(const QString &title, int ms = 20000) const
    {
        QElapsedTimer t;
        t.start();
        do {
            if (findWindow(title).isEmpty())
                return true;
            QTest::qWait(100);
        } while (t.elapsed() < ms);
        return false;
    }

    // Gives `win` the keyboard focus (no window manager runs, so focus is set directly).
    bool focus(const QString &win) const
    {
        bool ok = false;
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), win}, &ok);
        QTest::qWait(50);
        return ok;
    }

    // Keys as xdotool names them: "alt+l", "Return", "Escape", "Tab", "ctrl+v".
    bool key(const QString &win, const QString &keys) const
    {
        if (!focus(win))
            return false;
        bool ok = false;
        QStringList args{QStringLiteral("key"), QStringLiteral("--clearmodifiers")};
        args += keys.split(u' ', Qt::SkipEmptyParts);
        xdotool(args, &ok);
        QTest::qWait(100);
        return ok;
    }

    // Waits for the window `title` and gives it `keys` (a box answered, a dialog confirmed).
    bool answer(const QString &title, const QString &keys, int ms = 20000) const
    {
        const QString win = waitWindow(title, ms);
        return !win.isEmpty() && key(win, keys);
    }

    // A menu item by keys: the menu's accelerator (`open`, "alt+f"), a pause of `ms` for the
    // menu to show, then the item's key (`item`, "s").
    bool menu(const QString &win, const QString &open, const QString &item, int ms = 300) const
    {
        if (!key(win, open))
            return false;
        QTest::qWait(ms);
        return key(win, item);
    }

    // ASCII text into the focused control of `win`.
    bool type(const QString &win, const QString &text) const
    {
        if (!focus(win))
            return false;
        bool ok = false;
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text}, &ok);
        QTest::qWait(100);
        return ok;
    }

    // Any text (Chinese too) into the focused control of `win`, through the clipboard.
    bool paste(const QString &win, const QString &text) const
    {
        QProcess clip;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("DISPLAY"), FDisplay);
        clip.setProcessEnvironment(e);
        clip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard")});
        if (!clip.waitForStarted(5000))
            return false;
        clip.write(text.toUtf8());
        clip.closeWriteChannel();
        clip.waitForFinished(5000); // xclip forks and serves the selection from the background
        QTest::qWait(100);
        return key(win, QStringLiteral("ctrl+v"));
    }

    // A click at (x, y) inside `win`.
    bool click(const QString &win, int x, int y) const
    {
        bool ok = false;
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), win, QString::number(x),
                 QString::number(y), QStringLiteral("click"), QStringLiteral("1")},
                &ok);
        QTest::qWait(100);
        return ok;
    }

    // The title of the window that has the focus.
    QString activeTitle() const
    {
        const QString id = xdotool({QStringLiteral("getwindowfocus")});
        return id.isEmpty() ? QString() : xdotool({QStringLiteral("getwindowname"), id});
    }

private:
    QTemporaryDir FDir;
    QProcess FXvfb;
    QString FDisplay;
};

} // namespace exam::test
