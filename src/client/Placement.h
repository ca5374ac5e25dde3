#pragma once
// Where the exam bar and the answer window stand: pure functions on rectangles, so the
// windows only pass their geometry (work area = the screen's available geometry).
#include <QPoint>
#include <QRect>

namespace exam
{

constexpr int kSnapDistance = 10;

// The exam bar at creation: at the right edge of the work area, centred vertically.
QPoint ExamBarPosition(const QRect &workArea, QSize size);

// The exam bar while dragged: each edge within 10 pixels of the work area's edge snaps to it.
QPoint SnapToWorkArea(QPoint pos, QSize size, const QRect &workArea);

// The answer window when a question is shown: left of the exam bar when the bar's centre lies
// right of the screen's centre, else right of it; top at the bar's top.
QPoint AnswerWindowPosition(const QRect &examBar, int answerWidth, int screenWidth);

// The answer window while dragged: its right edge snaps to the bar's left edge or its left edge
// to the bar's right edge, and only then its top to the bar's top.
QPoint SnapToExamBar(QPoint pos, int answerWidth, const QRect &examBar);

} // namespace exam
