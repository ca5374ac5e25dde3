#pragma once
// An exam played from an installed copy of the system: the installed examtool makes the
// database and a class, the installed roomdesk --headless runs the exam on the installed
// sample paper set and the installed examload plays the pupils. No EXAM_ROOT is set: the
// programs must find their root (the database, the answer sheets) above their bin folder.
#include "Childprocess.h"
#include "Consoleevents.h"
#include "Testports.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <csignal>

namespace exam::test
{

struct TInstalledExam {
    int sheets = -1;     // sheet events the console printed
    int sheetFiles = -1; // answer-sheet files below <root>/学生答卷
    bool databaseInRoot = false;
    QByteArray loadOut, consoleErr;
};

// Plays an exam of `pupils` pupils from the installation whose root is `root` (programs
// in <root>/bin, data in <root>/share/examsystem).
inline TInstalledExam PlayInstalledExam(const QString &root, const QString &scratch, int pupils)
{
    TInstalledExam r;
    const QString bin = root + QStringLiteral("/bin/");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("EXAM_ROOT"));
    env.remove(QStringLiteral("EXAM_TOOLS_DIR"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch + QStringLiteral("/config"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    TPortOffset ports;
    if (!ports.isValid())
        return r;
    env.insert(QStringLiteral("EXAM_PORT_OFFSET"), QString::number(ports.offset()));
    const QString school = QStringLiteral("实验中学"), grade = QStringLiteral("初一"),
                  klass = QStringLiteral("1班");
    if (RunProgram(bin + QStringLiteral("examtool"), {QStringLiteral("db"), QStringLiteral("init")}, env)
                .code != 0 ||
        RunProgram(
            bin + QStringLiteral("examtool"),
            {QStringLiteral("db"), QStringLiteral("addclass"), school, grade, klass, QString::number(pupils)},
            env)
                .code != 0)
        return r;
    r.databaseInRoot = QFileInfo::exists(root + QStringLiteral("/Exam.db"));

    // The console logs on with the initial account of a new database.
    QProcessEnvironment consoleEnv = env;
    consoleEnv.insert(QStringLiteral("ROOMDESK_PASSWORD"), QStringLiteral("mq7uplaxe"));
    QProcess console;
    console.setProcessEnvironment(consoleEnv);
    console.start(bin + QStringLiteral("roomdesk"),
                  {QStringLiteral("--headless"), QStringLiteral("--paper-set"),
                   root + QStringLiteral("/share/examsystem/试卷集/样本试卷集.TX"), QStringLiteral("--class"),
                   grade, klass, QStringLiteral("--school"), school, QStringLiteral("--paper"),
                   QStringLiteral("期中测试"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1")});
    QList<QJsonObject> events;
    if (AwaitReady(console, events, 60000)) {
        const TRunResult load = RunProgram(
            bin + QStringLiteral("examload"),
            {QStringLiteral("--clients"), QString::number(pupils), QStringLiteral("--console"),
             QStringLiteral("127.0.0.1"), QStringLiteral("--first-address"), QStringLiteral("127.0.0.10"),
             QStringLiteral("--class"), grade, klass, QStringLiteral("--first-seat"), QStringLiteral("1"),
             QStringLiteral("--school"), school, QStringLiteral("--folder-bytes"), QStringLiteral("4096"),
             QStringLiteral("--timeout"), QStringLiteral("60")},
            env);
        r.loadOut = load.out + load.err;
    }
    if (console.state() != QProcess::NotRunning) {
        ::kill(pid_t(console.processId()), SIGTERM);
        if (!console.waitForFinished(30000)) {
            console.kill();
            console.waitForFinished();
        }
    }
    ReadEvents(console, events);
    r.consoleErr = console.readAllStandardError();
    r.sheets = CountEvents(events, QStringLiteral("sheet"));
    r.sheetFiles = 0;
    for (QDirIterator it(root + QStringLiteral("/学生答卷"), {QStringLiteral("*.DJF")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext(); it.next())
        ++r.sheetFiles;
    return r;
}

} // namespace exam::test
