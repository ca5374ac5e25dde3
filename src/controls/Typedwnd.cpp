/*
 * Runs the typing test's window. It measures the font into cell sizes and lays out pairs of rows,
 * a mother row with its typing row beneath. Keys, committed input-method text and one-second clock
 * ticks become GBK bytes and steps of its TTypingTest, and Show maps each step to a title tip, a
 * caret move or a repaint. The rows are built lazily by EnsureBuilt from the per-row byte count
 * and pair count that Measure hands to the test. In report mode keys are ignored and the
 * completion report is drawn instead of rows.
 */
#include "Typedwnd.h"

#include "Cellfont.h"
#include "Dbcs.h"
#include "Gbk.h"
#include "Keychar.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace exam
{

TTypedWnd::TTypedWnd(QWidget *parent) : TQNBase(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    Measure();
    // The one-second timer runs for the widget's whole life, and each tick is handed to the test's
    // Tick.
    mTimer.setInterval(1000);
    connect(&mTimer, &QTimer::timeout, this, &TTypedWnd::ClockTick);
    mTimer.start();
}

TTypedWnd::~TTypedWnd()
{
    mTimer.stop();
}

void TTypedWnd::changeEvent(QEvent *e)
{
    // A new font changes the cell size, so the layout is measured again.
    if (e->type() == QEvent::FontChange)
        Measure();
    TQNBase::changeEvent(e);
}

void TTypedWnd::Measure()
{
    const QFontMetrics fm(font());
    // One cell is the advance of 'A'; a character of two GBK bytes takes two cells' width.
    mCx = std::max(1, fm.horizontalAdvance(QLatin1Char('A')));
    mCy = std::max(1, fm.height());
    // Each band is the text height plus 10, and a pair (mother row and typing row) is two bands.
    mH = mCy + 10;
    const QRect c = ContentRect();
    // Bytes per row leave 14 pixels on each side and one cell spare: width 628 with 8-pixel cells
    // gives 600/8 - 1 = 74.
    mN = std::max(1, (c.width() - 28) / mCx - 1);
    // The pair count rounds up, so a partial last pair counts: height 300 with 26-pixel bands
    // gives (300+51)/52 = 6.
    mP = std::max(1, (c.height() + 2 * mH - 1) / (2 * mH));
    mTest.SetLayout(mN, mP);
}

void TTypedWnd::AddSubject(int nID, int number, int rightChars, int totalChars, int timeSecs,
                           bool limitByTime, int typingClock, int usedSecs, int targetChars, int caretCol,
                           int caretRow, int topRow, const QByteArray &mother, const QList<QByteArray> *lines,
                           bool finished, int score)
{
    mID = nID;
    mNumber = number;
    mScore = score;
    TTypingTest::TState s;
    s.RightChars = rightChars;
    s.TotalChars = totalChars;
    s.TimeSecs = timeSecs;
    s.LimitByTime = limitByTime;
    s.TypingClock = typingClock;
    s.UsedSecs = usedSecs;
    s.TargetChars = targetChars;
    s.CaretCol = caretCol;
    s.CaretRow = caretRow;
    s.TopRow = topRow;
    s.Finished = finished;
    mTest.Load(s, mother, lines);
    SetTitleTip(mTest.IdleTip());
    update();
}

TTypedWnd::TResult TTypedWnd::GetResult(QList<QByteArray> *lines)
{
    // The result carries the question's id; lines are filled only when a list is given.
    const TResult r{mTest.Result(), mID};
    if (lines)
        *lines = mTest.Typed();
    return r;
}

void TTypedWnd::SetMother(const QByteArray &text)
{
    mTest.SetMother(text);
    update();
}

const QList<QByteArray> &TTypedWnd::MotherRows()
{
    EnsureBuilt();
    return mTest.MotherRows();
}

// The rows are normally cut by the first paint, for the width shown; a key that comes
// first cuts them too.
void TTypedWnd::EnsureBuilt()
{
    // Once built, later calls return at once; the first build measures first so the rows match the
    // current width, then places the caret at the saved position.
    if (mTest.Built())
        return;
    Measure();
    mTest.Build();
    MoveCaretTo(mTest.CaretRow(), mTest.CaretCol());
}

void TTypedWnd::MoveCaretTo(int row, int col)
{
    const QRect c = ContentRect();
    const QRect old = mCaret;
    // A finished test parks the caret just outside the window at (-2,-2).
    if (mTest.Finished())
        mCaret = QRect(-2, -2, 2, mCy);
    else
        mCaret = QRect(col * mCx + c.left() + 14,
                       (row - mTest.TopRow()) * 2 * mH + c.top() + (mH - mCy) / 2 + mH, 2, mCy);
    CaretMoved(old, mCaret);
}

QVariant TTypedWnd::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImCursorRectangle)
        return QRectF(mCaret);
    if (query == Qt::ImEnabled)
        return !mTest.Finished() && !Report;
    return TQNBase::inputMethodQuery(query);
}

void TTypedWnd::TyppedOK()
{
    mTest.Finish();
    Show(TTypingTest::TStep::Finished);
}

void TTypedWnd::Show(TTypingTest::TStep step)
{
    switch (step) {
    case TTypingTest::TStep::Ignored:
    case TTypingTest::TStep::Pending:
        return;
    case TTypingTest::TStep::Finished:
        SetTitleTip(u"已经完成(或时间已到)"_s);
        MoveCaretTo(-2, -2);
        update();
        return;
    case TTypingTest::TStep::Changed:
        MoveCaretTo(mTest.CaretRow(), mTest.CaretCol());
        update();
        return;
    }
}

bool TTypedWnd::TypeText(const QString &text)
{
    bool ok = true;
    // Text that GBK cannot hold types nothing at all, not even its convertible part.
    const QByteArray bytes = ToGbk(text, &ok);
    if (!ok)
        return false;
    for (char c : bytes)
        WMChar(static_cast<unsigned char>(c));
    return true;
}

void TTypedWnd::keyPressEvent(QKeyEvent *e)
{
    if (Report)
        return;
    ForwardKey(
        e, [this](unsigned char code) { WMChar(code); }, [this](const QString &text) { TypeText(text); });
}

void TTypedWnd::inputMethodEvent(QInputMethodEvent *e)
{
    // Only committed text is typed; the event is accepted either way.
    if (!Report && !e->commitString().isEmpty())
        TypeText(e->commitString());
    e->accept();
}

void TTypedWnd::WMChar(unsigned char code)
{
    if (mTest.Finished())
        return;
    EnsureBuilt();
    Show(mTest.Char(code));
}

void TTypedWnd::ClockTick()
{
    QString tip;
    // From a tick, Changed is taken to mean only a new title tip, so the caret is not moved; any
    // other step, such as Finished, goes through Show.
    const TTypingTest::TStep step = mTest.Tick(&tip);
    if (step == TTypingTest::TStep::Changed)
        SetTitleTip(tip);
    else
        Show(step);
}

void TTypedWnd::paintEvent(QPaintEvent *e)
{
    TQNBase::paintEvent(e);
    // The caret is painted over the base's drawing, only with focus, while typing is still
    // possible and the column is valid.
    if (hasFocus() && !mTest.Finished() && !Report && mTest.CaretCol() >= 0) {
        QPainter p(this);
        p.fillRect(mCaret, Qt::black);
    }
}

void TTypedWnd::OnDraw(QPainter &p, const QRect &content)
{
    if (Report) {
        DrawReport(p, content);
        return;
    }
    EnsureBuilt();
    DrawRows(p, content);
}

void TTypedWnd::DrawPair(QPainter &p, int k, int y0, int left, int width, bool drawMother, bool drawTyping)
{
    // Pair k on screen shows row TopRow + k.
    const int row = mTest.TopRow() + k;
    const QList<QByteArray> &rows = mTest.MotherRows();
    const QList<QByteArray> &typed = mTest.Typed();
    const int caretCol = mTest.CaretCol();
    auto textBox = [&](int top) {
        return QRect(left + 14 - 4, top + (mH - mCy) / 2 - 1, width - 28 + 8, mCy + 2);
    };
    if (drawMother) {
        const QRect r(left, y0, width, mH);
        p.setPen(MotherLineColor);
        p.setBrush(MotherBackColor);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.drawRoundedRect(textBox(y0), 4.5, 4.5);
        if (row < rows.size()) {
            const QByteArray m = rows[row];
            const int ty = y0 + (mH - mCy) / 2;
            // A typed list of exactly row + 1 entries marks this row as the one being typed.
            if (typed.size() == row + 1) {
                // The row being typed: the character at the caret is highlighted.
                for (qsizetype i = 0; i < m.size();) {
                    // Walking by character keeps a double-byte character whole: with a character
                    // at bytes 2..3 and the caret at column 3, both of its cells are highlighted.
                    const int len = CharLenAt(m, i);
                    const int x = left + 14 + mCx * static_cast<int>(i);
                    const bool here = caretCol >= i && caretCol < i + len;
                    if (here) {
                        p.fillRect(QRect(x, ty, mCx * len, mCy), QColor(0, 78, 158));
                        p.setPen(Qt::white);
                    } else {
                        p.setPen(Qt::black);
                    }
                    DrawCells(p, x, ty, m.mid(i, len), mCx, mCy);
                    i += len;
                }
            } else {
                p.setPen(Qt::black);
                DrawCells(p, left + 14, ty, m, mCx, mCy);
            }
        }
    }
    if (drawTyping) {
        const int y = y0 + mH;
        const QRect r(left, y, width, mH);
        p.setPen(TyppingLineColor);
        p.setBrush(TyppingBackColor);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(textBox(y), 4.5, 4.5);
        // A typing row is drawn only once typing has reached it.
        if (row < rows.size() && row < typed.size()) {
            const QByteArray &m = rows[row], &t = typed[row];
            // Only bytes with a mother counterpart are drawn; each typed character is black where
            // it equals the mother bytes at the same offset and red where it differs.
            const qsizetype shorter = std::min(m.size(), t.size());
            const int ty = y + (mH - mCy) / 2;
            for (qsizetype i = 0; i < shorter;) {
                const int len = CharLenAt(t, i);
                const QByteArray ch = t.mid(i, len);
                p.setPen(m.mid(i, len) == ch ? Qt::black : Qt::red);
                DrawCells(p, left + 14 + mCx * static_cast<int>(i), ty, ch, mCx, mCy);
                i += len;
            }
        }
    }
}

void TTypedWnd::DrawRows(QPainter &p, const QRect &c)
{
    p.save();
    p.setClipRect(c);
    p.setFont(font());
    // Each pair is two bands tall; the clip keeps a partial last pair inside the content.
    for (int k = 0; k < mP; ++k)
        DrawPair(p, k, c.top() + 2 * k * mH, c.left(), c.width(), true, true);
    p.setBrush(Qt::NoBrush);
    if (mTest.Finished()) {
        const QString text = u"该题已完成(或时间已到)！"_s;
        // The width counts GBK bytes, so each Chinese character takes two cells.
        const int bytes = static_cast<int>(ToGbk(text).size());
        const int w = bytes * mCx + 30, h = mCy + 30;
        const int W = c.width(), H = c.height();
        // The box is centred horizontally on the text plus 15-pixel margins and lifted 30 pixels
        // above the vertical centre, with a raised bevel.
        const QRect box(c.left() + W / 2 - (bytes * mCx) / 2 - 15, c.top() + H / 2 - mCy / 2 - 30, w, h);
        p.fillRect(box, TitleBackColor());
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(box.topLeft(), box.topRight());
        p.drawLine(box.topLeft(), box.bottomLeft());
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(box.bottomLeft(), box.bottomRight());
        p.drawLine(box.topRight(), box.bottomRight());
        QFont bold = CellFont(12, true);
        p.setFont(bold);
        p.setPen(QColor(0, 0, 128));
        p.drawText(QRect(box.left() + 15, box.top() + 15, w, mCy + 4), Qt::AlignLeft | Qt::AlignTop, text);
    }
    p.restore();
}

void TTypedWnd::DrawReport(QPainter &p, const QRect &c)
{
    p.fillRect(c, Color());
    const int L = mCy + 3, x = c.left() + 10;
    p.setPen(Qt::black);
    p.setFont(font());
    auto line = [&](int y, const QString &text) {
        p.drawText(QRect(x, c.top() + y, c.width() - 10, L), Qt::AlignLeft | Qt::AlignTop, text);
    };
    const QStringList lines = ReportLines();
    line(L / 2, lines[0]);
    for (int k = 1; k <= 4; ++k)
        line((k + 1) * L, lines[k]);
    QFont small = font();
    small.setPixelSize(std::max(6, small.pixelSize() - 3));
    p.setFont(small);
    line(7 * L, lines[5]);
}

QStringList TTypedWnd::ReportLines() const
{
    // The time is split into minutes and seconds: 125 seconds reads 2分5秒.
    return {QString::number(mNumber) + u".学生打字测试完成报告:"_s,
            u"    总  字  符  数: "_s + QString::number(mTest.TotalChars()) + u"个"_s,
            u"    正 确 字 符 数: "_s + QString::number(mTest.RightChars()) + u"个"_s,
            u"    所  用  时  间: "_s + QString::number(mTest.TimeSecs() / 60) + u"分"_s +
                QString::number(mTest.TimeSecs() % 60) + u"秒"_s,
            u"    机  器  评  分: "_s + QString::number(mScore),
            u"注:1个汉字 = 2个字符"_s};
}

void TTypedWnd::focusInEvent(QFocusEvent *e)
{
    // The caret rectangle is recomputed on focus, since the caret is drawn only while focused.
    MoveCaretTo(mTest.CaretRow(), mTest.CaretCol());
    TQNBase::focusInEvent(e);
}

void TTypedWnd::focusOutEvent(QFocusEvent *e)
{
    // Repainting the caret area, grown by a pixel, erases the caret that paintEvent now skips.
    update(mCaret.adjusted(-1, -1, 1, 1));
    TQNBase::focusOutEvent(e);
}

} // namespace exam
