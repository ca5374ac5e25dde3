#pragma once
// The five programs as their help knows them: the program, its manual, the caption of its
// main window and the manual's page of that window. The help tests run a row per program.
#include <QList>
#include <QString>

namespace helptest
{

struct TProgramHelp {
    const char *part; // the program's part of the system, a row name of the tests
    QString program;
    QString helpFile;
    QString caption;
    QString mainPage;
    bool teacher; // a teacher's program: its manual carries the shared logon page
};

inline const QList<TProgramHelp> &Programs()
{
    static const QList<TProgramHelp> programs{
        {"console", QStringLiteral("roomdesk"), QStringLiteral("Manage.chm"),
         QStringLiteral("琦渊中小学《信息技息》考试系统-考试管理2.3"), QStringLiteral("考试管理：主窗口"), true},
        {"client", QStringLiteral("seatclient"), QStringLiteral("Exam.chm"), QStringLiteral("信息技术试卷"),
         QStringLiteral("学生：考试和交卷"), false},
        {"marking", QStringLiteral("markbench"), QStringLiteral("Inspector.chm"),
         QStringLiteral("琦渊中小学《信息技术》考试系统-阅卷程序2.3"), QStringLiteral("阅卷程序：主窗口"), true},
        {"tickets", QStringLiteral("ticketgen"), QStringLiteral("AllowID.chm"),
         QStringLiteral("琦渊中小学《信息技术》考试系统-准考证2.3"), QStringLiteral("准考证程序：主窗口"), true},
        {"authoring", QStringLiteral("papersmith"), QStringLiteral("Propesition.chm"),
         QStringLiteral("琦渊中小学《信息技术》考试系统-命题程序2.3"), QStringLiteral("命题程序：主窗口"), true},
    };
    return programs;
}

} // namespace helptest
