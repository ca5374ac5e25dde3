/*
 * Shows one choice question and keeps its one-letter answer. AddSuject loads the texts, OnDraw
 * lays them out and records each option's rectangle, and OnLButtonDown and OnMouseMove hit-test
 * those rectangles. The answer lives both in mAnswer and in the base class's edit for mID, and a
 * click writes both.
 */
#include "Choicewnd.h"

#include "Cellfont.h"
#include "Dbcs.h"

#include <QPainter>

namespace exam
{

TChoiceWnd::TChoiceWnd(QWidget *parent) : TQNWnd(parent)
{
    SetChoice(true);
}

void TChoiceWnd::AddSuject(int nID, int number, const QByteArray &stem, const QByteArray &a,
                           const QByteArray &b, const QByteArray &c, const QByteArray &d,
                           const QByteArray &answer)
{
    ClearEdit();
    mID = nID;
    mNumber = number;
    mStem = stem;
    mOption[0] = a, mOption[1] = b, mOption[2] = c, mOption[3] = d;
    mAnswer = answer;
    // Old rectangles are dropped so clicks cannot hit the previous question's layout before the
    // next paint.
    for (QRect &r : mOptionRect)
        r = QRect();
    update();
}

void TChoiceWnd::GetResult(int &nID, QByteArray &answer) const
{
    nID = mID;
    answer = mAnswer;
}

void TChoiceWnd::OnChoice(char letter)
{
    mAnswer = QByteArray(1, letter);
}

void TChoiceWnd::OnDraw(QPainter &p, const QRect &area)
{
    if (mNumber > 0) {
        const int cx = CharWidth(), cy = CharHeight(), m = 3, h = cy + 3;
        const int left = area.left(), top = area.top(), right = area.left() + area.width();
        const int bottom = area.top() + area.height();
        p.setFont(font());
        p.setPen(Qt::black);
        const QByteArray label = QByteArray::number(mNumber) + '.';
        DrawCells(p, left + m, top + m, label, cx, cy);
        int line = 0;
        // Line k fits when its bottom, one pitch of cy + 3 below its top, stays above the area's
        // bottom.
        auto fits = [&](int k) { return top + m + k * h + h < bottom; };
        // The stem follows the number label: number 12 gives "12.", three cells, so with cx 7 and
        // margin 3 it starts at left + 24.
        const int stemLeft = left + static_cast<int>(label.size()) * cx + m;
        for (const QByteArray &text : WrapCells(mStem, (right - m - stemLeft) / cx - 1)) {
            if (!fits(line))
                break;
            DrawCells(p, stemLeft, top + m + line * h, text, cx, cy);
            ++line;
        }
        // Upper-casing the first byte lets an answer of "b" highlight option B.
        const char chosen = mAnswer.isEmpty() ? 0 : static_cast<char>(QChar::toUpper(uint(mAnswer[0])));
        for (int i = 0; i < 4; ++i) {
            mOptionRect[i] = QRect();
            if (mOption[i].isEmpty())
                continue;
            const QByteArray optLabel = QByteArray(1, char('A' + i)) + '.';
            const int labelWidth = static_cast<int>(optLabel.size()) * cx;
            p.setPen(chosen == 'A' + i ? OptionTextSelColor : OptionTextColor);
            const int first = line;
            const QList<QByteArray> lines =
                WrapCells(mOption[i], (area.width() - m - cy - labelWidth) / cx - 1);
            if (fits(line))
                DrawCells(p, left + cy, top + m + line * h, optLabel, cx, cy);
            for (const QByteArray &text : lines) {
                if (fits(line))
                    DrawCells(p, left + cy + m + labelWidth, top + m + line * h, text, cx, cy);
                ++line;
            }
            // If wrapping yields no line, the option still takes one line.
            if (lines.isEmpty())
                ++line;
            // The rectangle spans every line the option uses, including lines past the area that
            // were not drawn.
            mOptionRect[i] =
                QRect(QPoint(left, top + m + first * h), QPoint(right - m - 1, top + m + line * h - 1));
        }
        // The answer box on the next line, at the right.
        const int x = right - 11 * cx, y = top + m + line * h;
        p.setPen(Qt::black);
        // The box is placed only when its far corner lies in the area; otherwise the edit is still
        // registered with an empty rectangle, so the answer stays attached to mID.
        if (area.contains(x + 9 * cx, y + cy)) {
            DrawCells(p, x, y, QByteArray("\xb4\xf0:"), cx, cy); // "答:"
            AddEdit(mID, QRect(QPoint(x + 6 * cx, y - 1), QPoint(x + 9 * cx - 1, y + cy - 1)), mAnswer, true);
            p.drawLine(x + 4 * cx, y + cy, x + 8 * cx, y + cy);
        } else {
            AddEdit(mID, QRect(), mAnswer, true);
        }
    }
    TQNWnd::OnDraw(p, area);
}

void TChoiceWnd::OnLButtonDown(int x, int y)
{
    // Read-only controls ignore option clicks but still pass the click to the base class.
    if (!ReadOnly())
        for (int i = 0; i < 4; ++i)
            if (mOptionRect[i].contains(x, y)) {
                const char letter = static_cast<char>('A' + i);
                if (TQNEdit *e = Edit(mID)) {
                    e->text = QByteArray(1, letter);
                    e->SelStart = e->SelEnd = 1;
                }
                mAnswer = QByteArray(1, letter);
                update();
                break;
            }
    TQNWnd::OnLButtonDown(x, y);
}

Qt::CursorShape TChoiceWnd::OnMouseMove(int x, int y, Qt::CursorShape cursor)
{
    // The hand cursor shows over any option, read-only or not.
    for (const QRect &r : mOptionRect)
        if (r.contains(x, y))
            cursor = Qt::PointingHandCursor;
    return TQNWnd::OnMouseMove(x, y, cursor);
}

} // namespace exam
