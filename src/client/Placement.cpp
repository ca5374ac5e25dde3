/*
 * Computes window positions from plain rectangles. The exam bar is placed against the work area,
 * and the answer window against the bar; both snap within 10 pixels.
 */
#include "Placement.h"

namespace exam
{

QPoint ExamBarPosition(const QRect &workArea, QSize size)
{
    // Work area (0,0,1920,1040) and bar 100x400 give (1820,320).
    return QPoint(workArea.left() + workArea.width() - size.width(),
                  workArea.top() + (workArea.height() - size.height()) / 2);
}

QPoint SnapToWorkArea(QPoint pos, QSize size, const QRect &workArea)
{
    const int right = workArea.left() + workArea.width();
    const int bottom = workArea.top() + workArea.height();
    // The test is strictly less than kSnapDistance, so a gap of exactly 10 pixels stays. The left
    // or top edge wins when both edges are near.
    if (qAbs(pos.x() - workArea.left()) < kSnapDistance)
        pos.setX(workArea.left());
    else if (qAbs(pos.x() + size.width() - right) < kSnapDistance)
        pos.setX(right - size.width());
    if (qAbs(pos.y() - workArea.top()) < kSnapDistance)
        pos.setY(workArea.top());
    else if (qAbs(pos.y() + size.height() - bottom) < kSnapDistance)
        pos.setY(bottom - size.height());
    return pos;
}

QPoint AnswerWindowPosition(const QRect &examBar, int answerWidth, int screenWidth)
{
    const int examRight = examBar.left() + examBar.width();
    // A bar at left 1820 with width 100 has its centre at 1870, past 960 on a 1920-wide screen, so
    // the answer window goes to 1820 minus answerWidth.
    if (screenWidth / 2 < examBar.left() + examBar.width() / 2)
        return QPoint(examBar.left() - answerWidth, examBar.top());
    return QPoint(examRight, examBar.top());
}

QPoint SnapToExamBar(QPoint pos, int answerWidth, const QRect &examBar)
{
    const int left = examBar.left();
    const int right = examBar.left() + examBar.width();
    bool snapped = false;
    if (left - kSnapDistance < pos.x() + answerWidth && pos.x() + answerWidth < left + kSnapDistance) {
        pos.setX(left - answerWidth);
        snapped = true;
    } else if (right - kSnapDistance < pos.x() && pos.x() < right + kSnapDistance) {
        pos.setX(right);
        snapped = true;
    }
    // The top snaps only after a side snap, so a window merely level with the bar keeps its y.
    if (snapped && examBar.top() - kSnapDistance < pos.y() && pos.y() < examBar.top() + kSnapDistance)
        pos.setY(examBar.top());
    return pos;
}

} // namespace exam
