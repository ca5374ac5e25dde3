#pragma once
// The re-exam dialog's list: the students of one class with their stored state, in the
// dialog's own texts and colours (the marking states keep their names here), and which
// of them may sit again.
#include "Examdb.h"

#include <QColor>
#include <QString>

namespace exam
{

struct TReExamRow {
    int seat = 0;
    QString name;
    int state = 0;
    QString ticket;
};

// 3, 4 "正在考试"; 5 "完成考试"; 6 "注册成功"; 7 "已批阅"; 8 "部分批阅"; else "尚未登录".
QString ReExamStateText(int state);
// 0 not logged in, 1 registered, 2 in the exam, 3 finished or marked.
int ReExamStateImage(int state);
QColor ReExamColour(int image);
// A re-exam is for a student who handed in (5) or has been marked (7, 8).
bool ReExamAllowed(int state);

// The class's students by seat.
DbResult<QList<TReExamRow>> ReExamRows(TExamDb &db, int classId);

} // namespace exam
