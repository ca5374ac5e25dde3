// The console's windows under load, each figure against a baseline of the same run:
// - an exam of 200 students (log in, fetch the paper, hand in) fed to the session's
//   message handling one message per event-loop turn, with the main window shown
//   (offscreen) against no window, the answer-sheet root in RAM so the view's cost shows;
//   the longest pause a 10 ms timer sees in either run;
// - a backup of 2,000 sheets of 128 KiB by the progress dialog (its event pump per sheet)
//   against `tar -cf` of the same root; the restore of that backup against 2,000 plain
//   durable writes of the same sheets; how long a cancel takes to act; the peak memory;
// - a paper-set import of 400 MiB by the import dialog against `cp` + `sync FILE`.
#include "Backupdlg.h"
#include "Backuping.h"
#include "Connection.h"
#include "Djfile.h"
#include "Durable.h"
#include "Examdb.h"
#include "Gbk.h"
#include "Importdlg.h"
#include "Managedlg.h"
#include "Papermuster.h"
#include "Stdbox.h"
#include "Serverdata.h"
#include "Session.h"
#include "Subject.h"
#include "Subjects.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

const QString kSchool = u"实验中学"_s;
const QString kGrade = u"初一"_s;

// Says nothing and answers Yes: the runs must not stop for a message box.
class TQuietPrompter : public TPrompter
{
public:
    void Show(QWidget *, const QString &text, const QString &, MsgIcon) override { said << text; }
    TButton Ask(QWidget *, const QString &, const QString &, TButton) override { return TButton::Yes; }
    QStringList said;
};

// The longest time between two ticks of a 10 ms timer: how long the window could not
// repaint or answer.
class TGapWatch
{
public:
    TGapWatch()
    {
        FTimer.setInterval(10);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { FMax = std::max(FMax, FClock.restart()); });
    }
    void Start()
    {
        FMax = 0;
        FClock.start();
        FTimer.start();
    }
    qint64 Stop()
    {
        FTimer.stop();
        return std::max(FMax, FClock.elapsed());
    }

private:
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FMax = 0;
};

qint64 vmHwmKiB()
{
    QFile f(u"/proc/self/status"_s);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Lowers the high-water mark to the current use, so a stage's peak is its own.
void resetHwm()
{
    QFile f(u"/proc/self/clear_refs"_s);
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

QByteArray randomBytes(qint64 size)
{
    QByteArray b(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(b.data()), b.size() / 4);
    return b;
}

bool run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

qint64 timed(const std::function<bool()> &work)
{
    QElapsedTimer t;
    t.start();
    return work() ? t.elapsed() : -1;
}

// Keeps the faster of the rounds; a failed round (-1) fails the figure.
void keepBest(qint64 &best, qint64 round, bool first)
{
    if (first || best < 0 || round < 0)
        best = first || best >= 0 ? round : best;
    else
        best = std::min(best, round);
}

// One round of a backup or restore with the parts of its time.
void printParts(const char *what, int round, qint64 ms)
{
    const TBackupParts &p = TBackuping::LastParts();
    std::printf("  %s, round %d: %lld ms = listing %.0f + reading %.0f + writing %.0f + closing %.0f + syncs "
                "%.0f + rows %.0f ms (the rest: the dialog)\n",
                what, round + 1, ms, p.Listing / 1e6, p.Reading / 1e6, p.Writing / 1e6, p.Closing / 1e6,
                p.Syncs / 1e6, p.Rows / 1e6);
}

void ratio(const char *what, qint64 measured, qint64 base, double goal)
{
    if (measured < 0 || base <= 0) {
        std::printf("%s: FAILED (measured %lld ms, baseline %lld ms)\n", what, measured, base);
        return;
    }
    const double r = double(measured) / double(base);
    std::printf("ratio %s: %.2f (%lld ms / %lld ms, goal <= %.1f%s)\n", what, r, measured, base, goal,
                r <= goal ? "" : ", MISSED");
}

QByteArray paper()
{
    TSubjects s;
    s.SetHeaderText(htTitle, ToGbk(u"期中"_s));
    const qint32 c = GroupGUID(qkChoice) + 1, t = GroupGUID(qkTyping) + 2;
    s.AddQuestion(qkChoice, c);
    s.AddQuestion(qkTyping, t);
    s.SetChoice(c, 2, ToGbk(u"计算机的核心部件是："_s), "CPU", "RAM", "ROM", "IO", "A");
    s.SetTyping(t, 10, "the quick brown fox", 0, 600, 19, 0.5f);
    QByteArray out;
    s.Save(out);
    return out;
}

// A database of `classes` classes of `perClass` students each, in `folder`.
std::unique_ptr<TDbConnection> world(const QString &folder, int classes, int perClass)
{
    TDbSettings db;
    db.database = folder + u"/Exam.db"_s;
    auto conn = TDbConnection::Open(db);
    if (!conn)
        return nullptr;
    TExamDb d(conn->Database());
    for (int c = 1; c <= classes; ++c) {
        const int id = d.AddClass(kSchool, kGrade, u"%1班"_s.arg(c)).value_or(0);
        QList<TStudentRow> rows;
        for (int seat = 1; seat <= perClass; ++seat)
            rows.append({id, seat, u"学生%1"_s.arg(seat), u"T%1"_s.arg(c * 1000 + seat), 1});
        if (id <= 0 || !d.AddStudents(rows))
            return nullptr;
    }
    return conn;
}

// One exam: every student logs in, fetches the paper and hands in, one message per
// event-loop turn as the network would deliver them. Returns the time and the longest
// pause; `shown` puts the main window up first.
struct TExamRun {
    qint64 ms = -1;
    qint64 gap = -1;
};

TExamRun runExam(const QString &folder, int students, bool shown)
{
    QDir().mkpath(folder);
    qputenv("EXAM_ROOT", folder.toUtf8());
    qputenv("XDG_CONFIG_HOME", (folder + u"/config"_s).toUtf8());
    auto conn = world(folder, 1, students);
    const QString set = folder + u"/papers.TX"_s;
    const QByteArray body = paper();
    {
        TPaperMuster m;
        if (!conn || !m.CreateFile(set) || !m.CreateGrade(ToGbk(kGrade)) || !m.SelectGrade(ToGbk(kGrade)) ||
            !m.CreatePaper(ToGbk(u"期中"_s)) || !m.WritePaper(body.constData(), body.size()))
            return {};
    }
    TExamSession session(std::move(conn));
    session.SetAnswerSheetRoot(folder + u"/学生答卷"_s);
    int acknowledged = 0;
    session.Net().SetSender([&](const QString &, qint32 code, const QByteArray &) {
        if (code == MSG_HAND_IN_OK)
            ++acknowledged;
    });
    TStartParams p;
    p.paperSet = set;
    p.school = kSchool;
    p.grade = kGrade;
    p.className = u"1班"_s;
    p.paper = u"期中"_s;
    if (!session.Start(p).Ok())
        return {};
    // What the clients send, made before the clock runs.
    QList<std::tuple<QString, qint32, QByteArray>> messages;
    for (int seat = 1; seat <= students; ++seat) {
        const QString peer = u"10.0.%1.%2"_s.arg(seat / 250).arg(seat % 250 + 1);
        STUDENT_RECORD r;
        r.grade = ToGbk(kGrade);
        r.klass = ToGbk(u"1班"_s);
        r.seat = seat;
        r.machine = "PC";
        messages.append({peer, MSG_LOGIN, r.Encode()});
        messages.append({peer, MSG_PAPER, PaperRequestBody(ToGbk(kGrade))});
        TSubjects s;
        s.Load(body);
        s.SetSeat(seat);
        s.SetHeaderText(htStudentName, ToGbk(u"学生%1"_s.arg(seat)));
        s.SetHeaderText(htClassName, ToGbk(u"1班"_s));
        s.SetHeaderText(htGradeName, ToGbk(kGrade));
        s.SetHeaderText(htSchoolName, ToGbk(kSchool));
        s.SetHeaderText(htAllowID, ToGbk(u"T%1"_s.arg(1000 + seat)));
        QByteArray sheet;
        s.Save(sheet);
        messages.append({peer, MSG_HAND_IN, sheet});
    }
    TQuietPrompter prompter;
    std::unique_ptr<TManageDlg> window;
    if (shown) {
        window = std::make_unique<TManageDlg>(session, &prompter);
        window->show();
        QCoreApplication::processEvents();
    }
    TGapWatch gaps;
    QEventLoop loop;
    qsizetype next = 0;
    QObject context;
    std::function<void()> step = [&] {
        if (next == messages.size()) {
            loop.quit();
            return;
        }
        const auto &[peer, code, data] = messages.at(next++);
        session.HandleClientMessage(peer, code, data);
        QMetaObject::invokeMethod(&context, step, Qt::QueuedConnection);
    };
    QElapsedTimer t;
    t.start();
    gaps.Start();
    QMetaObject::invokeMethod(&context, step, Qt::QueuedConnection);
    loop.exec();
    TExamRun out;
    out.ms = acknowledged == students ? t.elapsed() : -1;
    out.gap = gaps.Stop();
    if (acknowledged != students)
        std::printf("exam (%s): only %d of %d sheets acknowledged\n", shown ? "window" : "no window",
                    acknowledged, students);
    session.ForceStop();
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int students = 200, sheets = 2000;
    qint64 paperMiB = 400;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == u"--students")
            students = std::clamp(args[i + 1].toInt(), 1, 1000);
        else if (args[i] == u"--sheets")
            sheets = std::clamp(args[i + 1].toInt(), 10, 20000);
        else if (args[i] == u"--paper-mib")
            paperMiB = std::clamp(args[i + 1].toLongLong(), qint64(1), qint64(4096));
    }
    constexpr qint64 kSheet = 128 * 1024;
    QTemporaryDir ram(QDir(u"/dev/shm"_s).exists() ? u"/dev/shm/bench_roomdesk-XXXXXX"_s : QString());
    QTemporaryDir disk;
    if (!ram.isValid() || !disk.isValid())
        return 1;

    // ---- the exam, window shown against none ---------------------------------------------
    std::printf("exam: %d students, root in %s\n", students, qPrintable(ram.path()));
    // Two rounds each, alternating, the faster of each kept: the first run of a process
    // pays for loading the database and the fonts.
    TExamRun bare, shown;
    for (int round = 0; round < 2; ++round) {
        for (const bool window : {false, true}) {
            const TExamRun r = runExam(
                ram.filePath(u"%1-%2"_s.arg(window ? u"shown"_s : u"bare"_s).arg(round)), students, window);
            TExamRun &best = window ? shown : bare;
            if (best.ms < 0 || (r.ms >= 0 && r.ms < best.ms))
                best.ms = r.ms;
            best.gap = std::max(best.gap, r.gap);
        }
    }
    ratio("exam with the main window / without", shown.ms, bare.ms, 1.5);
    std::printf("longest pause of a 10 ms timer: %lld ms with the window, %lld ms without\n", shown.gap,
                bare.gap);

    // ---- backup, cancel, restore -----------------------------------------------------------
    const QString home = disk.filePath(u"backup"_s);
    QDir().mkpath(home);
    qputenv("EXAM_ROOT", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + u"/config"_s).toUtf8());
    const int perClass = 200, classes = (sheets + perClass - 1) / perClass;
    auto conn = world(home, classes, perClass);
    if (!conn)
        return 1;
    auto db = std::make_unique<TExamDb>(conn->Database());
    const QString root = home + u"/学生答卷"_s;
    TDJFile store;
    store.SetRoot(root);
    QList<QByteArray> contents;
    for (int i = 0; i < sheets; ++i) {
        const QString path =
            store.SheetPath({kSchool, kGrade, u"%1班"_s.arg(i / perClass + 1), i % perClass + 1});
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(randomBytes(kSheet)) != kSheet)
            return 1;
    }
    run(u"sync"_s, {});
    std::printf("backup: %d sheets of %lld KiB on %s\n", sheets, kSheet / 1024, qPrintable(disk.path()));
    // Every figure on the disk: two rounds, baseline and measured alternating, the faster
    // of each kept (the disk is shared with whatever else the machine does).
    constexpr int kRounds = 2;
    const QString tarFile = disk.filePath(u"plain.tar"_s);
    TQuietPrompter prompter;
    TGapWatch gaps;
    resetHwm();
    const qint64 hwmBefore = vmHwmKiB();
    const QString backupFile = disk.filePath(u"all.DJB"_s);
    qint64 backupGap = 0, tarMs = -1, backupMs = -1;
    for (int round = 0; round < kRounds; ++round) {
        QFile::remove(tarFile);
        run(u"sync"_s, {});
        const qint64 tarRound = timed([&] {
            return run(u"tar"_s, {u"-cf"_s, tarFile, u"-C"_s, root, u"."_s});
        });
        keepBest(tarMs, tarRound, round == 0);
        std::printf("  tar -cf, round %d: %lld ms\n", round + 1, tarRound);
        QFile::remove(tarFile);
        QFile::remove(backupFile);
        run(u"sync"_s, {});
        const qint64 backupRound = timed([&] {
            TBackupingDlg dlg(*db, root, TBackupingDlg::Mode::Backup, backupFile, 0, &prompter);
            dlg.show();
            gaps.Start();
            dlg.Run();
            backupGap = std::max(backupGap, gaps.Stop());
            return dlg.Succeeded();
        });
        keepBest(backupMs, backupRound, round == 0);
        printParts("backup", round, backupRound);
    }
    const qint64 backupHwm = vmHwmKiB();
    ratio("backup (dialog) / tar -cf", backupMs, tarMs, 1.3);
    std::printf("longest pause of a 10 ms timer during the backup: %lld ms\n", backupGap);

    // Cancel halfway through a second backup: from the click to the dialog's end.
    qint64 cancelMs = -1;
    {
        TBackupingDlg dlg(*db, root, TBackupingDlg::Mode::Backup, disk.filePath(u"cut.DJB"_s), 0, &prompter);
        dlg.show();
        QElapsedTimer clicked;
        QTimer::singleShot(std::max<qint64>(backupMs / 2, 1), &dlg, [&] {
            clicked.start();
            dlg.findChild<QPushButton *>(u"FCancel"_s)->click();
        });
        dlg.Run();
        if (clicked.isValid() && !dlg.Succeeded())
            cancelMs = clicked.elapsed();
    }
    QFile::remove(disk.filePath(u"cut.DJB"_s));
    const double perSheetMs = double(backupMs) / double(sheets);
    std::printf("cancel latency: %lld ms (one class of %d sheets takes %.0f ms; the run checks before each "
                "class)\n",
                cancelMs, perClass, perSheetMs * perClass);

    // Restore against the same sheets written durably one by one by a plain loop.
    const QString plain = disk.filePath(u"plain"_s);
    QDir().mkpath(plain);
    const QByteArray sample = randomBytes(kSheet);
    qint64 writesMs = -1, restoreMs = -1;
    resetHwm();
    for (int round = 0; round < kRounds; ++round) {
        run(u"sync"_s, {});
        qint64 writeNs = 0;
        QElapsedTimer part;
        const qint64 writesRound = timed([&] {
            for (int i = 0; i < sheets; ++i) {
                const QString path = plain + u"/%1.DJF"_s.arg(i);
                QFile f(path + u".tmp"_s);
                part.start();
                if (!f.open(QIODevice::WriteOnly) || f.write(sample) != sample.size())
                    return false;
                writeNs += part.nsecsElapsed();
                if (!SyncFile(f))
                    return false;
                f.close();
                if (!ReplaceFile(path + u".tmp"_s, path) || !SyncFolder(plain))
                    return false;
            }
            return true;
        });
        keepBest(writesMs, writesRound, round == 0);
        std::printf("  durable writes, round %d: %lld ms = writing %.0f + syncs and renames %.0f ms\n",
                    round + 1, writesRound, writeNs / 1e6, writesRound - writeNs / 1e6);
        run(u"sync"_s, {});
        const qint64 restoreRound = timed([&] {
            TBackupingDlg dlg(*db, root, TBackupingDlg::Mode::Restore, backupFile, 0, &prompter);
            dlg.show();
            dlg.Run();
            return dlg.Succeeded();
        });
        keepBest(restoreMs, restoreRound, round == 0);
        printParts("restore", round, restoreRound);
    }
    const qint64 restoreHwm = vmHwmKiB();
    ratio("restore (dialog) / durable writes", restoreMs, writesMs, 1.2);
    const double dataMiB = double(sheets) * double(kSheet) / 1048576.0;
    std::printf("peak memory: backup %.1f MiB, restore %.1f MiB (before %.1f MiB; sheets %.0f MiB in all; "
                "growth / data %.3f)\n",
                backupHwm / 1024.0, restoreHwm / 1024.0, hwmBefore / 1024.0, dataMiB,
                (std::max(backupHwm, restoreHwm) - hwmBefore) / 1024.0 / dataMiB);
    db.reset();
    conn.reset();
    QDir(home).removeRecursively();
    QFile::remove(backupFile);
    QDir(plain).removeRecursively();

    // ---- paper-set import ------------------------------------------------------------------
    const QString source = disk.filePath(u"big.TX"_s);
    {
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        for (qint64 i = 0; i < paperMiB; ++i)
            f.write(randomBytes(1 << 20));
    }
    const QString copied = disk.filePath(u"cp.TX"_s), imported = disk.filePath(u"试卷集/big.TX"_s);
    qputenv("EXAM_ROOT", disk.path().toUtf8());
    resetHwm();
    qint64 cpMs = -1, importMs = -1;
    for (int round = 0; round < kRounds; ++round) {
        QFile::remove(copied);
        run(u"sync"_s, {});
        keepBest(cpMs, timed([&] {
                     return run(u"cp"_s, {source, copied}) && run(u"sync"_s, {copied});
                 }),
                 round == 0);
        QFile::remove(copied);
        QFile::remove(imported);
        run(u"sync"_s, {});
        keepBest(importMs, timed([&] {
                     TImportDlg dlg(&prompter);
                     dlg.findChild<QLineEdit *>(u"FSource"_s)->setText(source);
                     dlg.findChild<QLineEdit *>(u"FTarget"_s)->setText(imported);
                     dlg.show();
                     dlg.findChild<QPushButton *>(u"FOk"_s)->click();
                     return dlg.result() == QDialog::Accepted;
                 }),
                 round == 0);
    }
    const qint64 importHwm = vmHwmKiB();
    std::printf("paper import: %lld MiB\n", paperMiB);
    ratio("paper import (dialog) / cp + sync", importMs, cpMs, 1.3);
    std::printf("peak memory during the import: %.1f MiB\n", importHwm / 1024.0);
    if (!prompter.said.isEmpty())
        std::printf("messages: %s\n", qPrintable(prompter.said.join(u" | "_s)));
    return 0;
}
