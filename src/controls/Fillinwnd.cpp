/*
 * Holds one fill-in question and lays it out at paint time: the stem's bytes are drawn in fixed
 * cells wrapped to the content width, and each blank marker that FindBlanks finds becomes an edit
 * field added through AddEdit. AddSubject only stores the stem and answers text and asks for a
 * repaint, so the fields exist only after OnDraw has run. That paint copies each blank's answer
 * from the stored text into its field and then empties the stored text, so the copy happens once
 * per AddSubject or SetResult. GetResult goes the other way, writing every field back into the
 * answers text by its id.
 */
#include "Fillinwnd.h"

#include "Cellfont.h"
#include "Dbcs.h"

#include <QPainter>

namespace exam
{

void TFillinWnd::ClearEdit()
{
    TQNWnd::ClearEdit();
    mStem.clear();
    mNumber = 0;
}

void TFillinWnd::AddSubject(int nID, int number, const QByteArray &stem, const QByteArray &answers)
{
    // Dropping the previous question's fields and stem first means the fields built at the next
    // paint belong to this stem only.
    ClearEdit();
    mID = nID;
    mNumber = number;
    mStem = stem;
    mAnswers = answers;
    update();
}

void TFillinWnd::GetResult(int &nID, QByteArray &answers)
{
    // After the first paint mAnswers is empty, so the result is built from the fields' texts plus
    // any SetResult made since.
    for (const auto &e : Edits())
        SetAnswer(mAnswers, e->nID, e->text);
    nID = mID;
    answers = mAnswers;
}

bool TFillinWnd::GetFirstID(const QByteArray &stem, int &id, qsizetype &from)
{
    from = 0;
    return GetNextID(stem, id, from);
}

bool TFillinWnd::GetNextID(const QByteArray &stem, int &id, qsizetype &from)
{
    // FindBlanks runs again on each call, and the first blank starting at or after `from` is
    // taken. Example: blanks at 4 (length 3) and 10; from 0 gives the first id and from 7, then
    // the second id and from past its marker.
    for (const TBlank &blank : FindBlanks(stem))
        if (blank.Pos >= from) {
            id = blank.Id;
            from = blank.Pos + blank.Length;
            return true;
        }
    // With no blank left, `from` moves to the stem's end, so further calls keep returning false.
    from = stem.size();
    return false;
}

void TFillinWnd::OnDraw(QPainter &p, const QRect &area)
{
    if (mNumber > 0) {
        const int cx = CharWidth(), cy = CharHeight(), m = 7, h = cy + 7;
        const int top = area.top(), bottom = area.top() + area.height();
        p.setFont(font());
        p.setPen(Qt::black);
        const QByteArray label = QByteArray::number(mNumber) + '.';
        DrawCells(p, area.left() + m, top + m, label, cx, cy);
        const int left = area.left() + static_cast<int>(label.size()) * cx + m;
        const int right = area.left() + area.width() - m;
        // n is the cells per line in the text column, one fewer than fit and at least 1. Example:
        // 300 px between left and right with cx 8 gives 37 - 1 = 36.
        const int n = std::max(1, (right - left) / cx - 1);
        int k = 0, c = 0, x = left;
        QByteArray pending;
        // A line is drawn only when its whole height h lies above bottom; blanks on lower lines
        // still get fields.
        auto fits = [&](int line) { return top + m + line * h + h <= bottom; };
        auto flush = [&] {
            if (fits(k) && !pending.isEmpty())
                DrawCells(p, x, top + m + k * h, pending, cx, cy);
            pending.clear();
        };
        // The last AddEdit argument is true only for the first blank, and only when no fields
        // existed before this paint.
        bool first = Edits().empty();
        const QList<TBlank> blanks = FindBlanks(mStem);
        qsizetype nextBlank = 0;
        for (qsizetype i = 0; i < mStem.size();) {
            while (nextBlank < blanks.size() && blanks[nextBlank].Pos < i)
                ++nextBlank;
            if (nextBlank < blanks.size() && blanks[nextBlank].Pos == i) {
                const TBlank &marker = blanks[nextBlank++];
                // A blank is at most one line wide. If it would pass cell n-1 it starts the next
                // line, clipped to n-1 cells. Example: n 36, c 30, width 8: 38 > 35, so it moves
                // down with width 8.
                int w = std::min(marker.Width, n);
                flush();
                if (w + c > n - 1) {
                    ++k, c = 0;
                    w = std::min(w, std::max(n - 1, 1));
                }
                QRect r(QPoint(left + c * cx, top + k * h + 3),
                        QPoint(left + (c + w) * cx - 1, top + (k + 1) * h - 1));
                // A field whose bottom-right corner lies outside the content area gets an empty
                // rect but is still added, so its id still takes an answer.
                if (!area.contains(r.bottomRight()))
                    r = QRect();
                AddEdit(marker.Id, r, QByteArray(), first);
                first = false;
                x = left + (c + w) * cx;
                c += w;
                i = marker.Pos + marker.Length;
                continue;
            }
            const unsigned char b = static_cast<unsigned char>(mStem[i]);
            // CharLenAt keeps a double-byte character whole; c counts bytes, so such a character
            // takes two cells.
            const int len = CharLenAt(mStem, i);
            if (b != '\r' && b != '\n')
                pending.append(mStem.constData() + i, len);
            i += len;
            c += b == '\r' || b == '\n' ? 0 : len;
            // A full line or a CR wraps; an LF is only dropped, so CR LF makes a single break.
            if (c >= n || b == '\r') {
                flush();
                ++k, c = 0, x = left;
            }
        }
        flush();
        // Each field gets its answer with the caret at the end, and the text is cleared so the
        // next paint does not copy it again.
        if (!mAnswers.isEmpty()) {
            for (const auto &e : Edits()) {
                e->text = AnswerOf(mAnswers, e->nID);
                e->SelStart = e->SelEnd = static_cast<int>(e->text.size());
            }
            mAnswers.clear();
            ShowCaret();
        }
    }
    TQNWnd::OnDraw(p, area);
}

} // namespace exam
