#include "Typedwnd.h"

#include "Cellfont.h"
#include "Dbcs.h"
#include "Gbk.h"
#include "Keychar.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace exam
{

bool TTypedWnd::sLeadFlag = true;

TTypedWnd::TTypedWnd(QWidget *parent) : TQNBase(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    mNow = [] {
        static QElapsedTimer timer;
        if (!timer.isValid())
            timer.start();
        return timer.elapsed();
    };
    Measure();
    mTimer.setInterval(1000);
    connect(&mTimer, &QTimer::timeout, this, &TTypedWnd::ClockTick);
    mTimer.start();
    mPaused = true;
}

TTypedWnd::~TTypedWnd()
{
    mTimer.stop();
    mRows.clear();
    mTyped.clear();
}

void TTypedWnd::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::FontChange)
        Measure();
    TQNBase::changeEvent(e);
}

void TTypedWnd::Measure()
{
    const QFontMetrics fm(font());
    mCx = std::max(1, fm.horizontalAdvance(QLatin1Char('A')));
    mCy = std::max(1, fm.height());
    mH = mCy + 10;
    const QRect c = ContentRect();
    mN = std::max(1, (c.width() - 28) / mCx - 1);
    mP = std::max(1, (c.height() + 2 * mH - 1) / (2 * mH));
}

void TTypedWnd::AddSubject(int nID, int number, int rightChars, int totalChars, int timeSecs,
                           bool limitByTime, int typingClock, int usedSecs, int targetChars, int caretCol,
                           int caretRow, int topRow, const QByteArray &mother, const QList<QByteArray> *lines,
                           bool finished, int score)
{
    mID = nID;
    mNumber = number;
    mMother = mother;
    mRows.clear();
    mTyped.clear();
    mBuilt = false;
    mCaretCol = caretCol, mCaretRow = caretRow, mTopRow = topRow;
    mRight = rightChars, mTotal = totalChars;
    mLimitByTime = limitByTime;
    mTargetChars = targetChars;
    mClock = typingClock;
    mTimeSecs = timeSecs;
    mScore = score;
    mElapsed = qint64(usedSecs) * 1000;
    if (lines)
        mTyped = *lines;
    mFinished = finished;
    SetTitleTip(finished ? u"已经完成(或时间已到)"_s : u"按任意键开始计时"_s);
    mStarted = false;
    if ((!limitByTime && usedSecs == 0) || (limitByTime && typingClock == qint64(timeSecs) * 1000))
        mRight = mTotal = 0;
    update();
}

TTypedWnd::TResult TTypedWnd::GetResult(QList<QByteArray> *lines)
{
    TResult r;
    r.nID = mID;
    r.RightChars = mRight;
    r.TotalChars = mTotal;
    r.UsedSecs =
        mLimitByTime ? static_cast<int>(mTimeSecs - mClock / 1000) : static_cast<int>(mElapsed / 1000);
    r.TypingClock = static_cast<int>(mClock);
    r.CaretCol = mCaretCol;
    r.CaretRow = mCaretRow;
    r.TopRow = mTopRow;
    r.Finished = mFinished;
    if (lines)
        *lines = mTyped;
    mPaused = true;
    return r;
}

void TTypedWnd::SetMother(const QByteArray &text)
{
    mMother = text;
    mRows.clear();
    mBuilt = false;
    update();
}

const QList<QByteArray> &TTypedWnd::MotherRows()
{
    if (!mBuilt)
        BuildMother();
    return mRows;
}

void TTypedWnd::BuildMother()
{
    Measure();
    mRows.clear();
    QByteArray row;
    for (qsizetype i = 0; i < mMother.size();) {
        const unsigned char b = static_cast<unsigned char>(mMother[i]);
        if (b == '\n') {
            ++i;
            continue;
        }
        if (b == '\r') {
            mRows.append(row);
            row.clear();
            ++i;
            continue;
        }
        const int len = CharLenAt(mMother, i);
        row.append(mMother.constData() + i, len);
        i += len;
        if (row.size() >= mN) {
            mRows.append(row);
            row.clear();
        }
    }
    mRows.append(row);
    if (mRows.last().isEmpty())
        mRows.removeLast();
    if (mTyped.isEmpty())
        mTyped.append(QByteArray());
    mMother.clear();
    mBuilt = true;
    // A saved state that does not fit the typed lines is brought back to them: typing only appends, so
    // the caret is always at the end of its line.
    mCaretRow = std::clamp(mCaretRow, 0, static_cast<int>(mTyped.size()) - 1);
    mCaretCol = static_cast<int>(mTyped[mCaretRow].size());
    mTopRow = std::clamp(mTopRow, 0, mCaretRow);
    MoveCaretTo(mCaretRow, mCaretCol);
}

void TTypedWnd::MoveCaretTo(int row, int col)
{
    const QRect c = ContentRect();
    const QRect old = mCaret;
    if (mFinished)
        mCaret = QRect(-2, -2, 2, mCy);
    else
        mCaret = QRect(col * mCx + c.left() + 14, (row - mTopRow) * 2 * mH + c.top() + (mH - mCy) / 2 + mH, 2,
                       mCy);
    update(old.adjusted(-1, -1, 1, 1));
    update(mCaret.adjusted(-1, -1, 1, 1));
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

QVariant TTypedWnd::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImCursorRectangle)
        return QRectF(mCaret);
    if (query == Qt::ImEnabled)
        return !mFinished && !Report;
    return TQNBase::inputMethodQuery(query);
}

void TTypedWnd::TyppedOK()
{
    mFinished = true;
    SetTitleTip(u"已经完成(或时间已到)"_s);
    MoveCaretTo(-2, -2);
    update();
}

void TTypedWnd::NextRow()
{
    mTyped.append(QByteArray());
    mCaretCol = 0;
    ++mCaretRow;
    update();
}

bool TTypedWnd::TypeText(const QString &text)
{
    bool ok = true;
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
    QString text;
    if (const int code = KeyCharCode(e, &text))
        WMChar(static_cast<unsigned char>(code));
    else if (!text.isEmpty())
        TypeText(text);
}

void TTypedWnd::inputMethodEvent(QInputMethodEvent *e)
{
    if (!Report && !e->commitString().isEmpty())
        TypeText(e->commitString());
    e->accept();
}

void TTypedWnd::WMChar(unsigned char code)
{
    if (mFinished)
        return;
    // The rows are normally built by the first paint; a key that comes first builds them here.
    if (!mBuilt)
        BuildMother();
    if (!mStarted) {
        mStarted = true;
        mLastTick = mNow();
        mPaused = false;
    }
    if (mCaretRow >= mRows.size()) {
        TyppedOK();
        return;
    }
    if (code == 8) {
        QByteArray &t = mTyped[mCaretRow];
        const QByteArray m = MotherRow(mCaretRow);
        if (mCaretCol > 0 && !t.isEmpty()) {
            // The whole last character goes, even when its second byte is below 128.
            const int len = CharLenBefore(t, t.size());
            const qsizetype at = t.size() - len;
            bool right = t.size() <= m.size();
            for (int i = 0; i < len && right; ++i)
                right = t[at + i] == m[at + i];
            t.chop(len);
            mCaretCol = std::max(0, mCaretCol - len);
            mTotal -= len;
            if (right)
                mRight -= len;
        } else if (mCaretCol == 0 && mTyped.size() >= 2 && t.isEmpty()) {
            mTyped.removeAt(mCaretRow);
            --mCaretRow;
            mCaretCol = static_cast<int>(mTyped[mCaretRow].size());
            if (mCaretRow < mTopRow)
                mTopRow = std::max(0, mTopRow - 1);
        }
        if (mTyped.isEmpty())
            mTyped.append(QByteArray());
        MoveCaretTo(mCaretRow, mCaretCol);
        update();
        return;
    }
    if (code >= 1 && code <= 127 && (code < 32 || code == 127))
        return;
    const int ml = static_cast<int>(MotherRow(mCaretRow).size());
    if (((code >= 1 && code <= 127) || (code >= 128 && sLeadFlag)) && mCaretCol >= ml &&
        mRows.size() > mTyped.size())
        NextRow();
    QByteArray &t = mTyped[mCaretRow];
    const QByteArray m = MotherRow(mCaretRow);
    if (code >= 1 && code <= 127) {
        ++mTotal;
        if (m.size() > mCaretCol && static_cast<unsigned char>(m[mCaretCol]) == code)
            ++mRight;
        t.append(static_cast<char>(code));
    } else {
        sLeadFlag = !sLeadFlag;
        if (!sLeadFlag) {
            ++mCaretCol;
            t.append(static_cast<char>(code));
            return;
        }
        mTotal += 2;
        if (m.size() > mCaretCol && mCaretCol >= 1 && m[mCaretCol - 1] == t.back() &&
            static_cast<unsigned char>(m[mCaretCol]) == code)
            mRight += 2;
        t.append(static_cast<char>(code));
    }
    ++mCaretCol;
    if (mCaretCol >= m.size()) {
        if (mRows.size() > mTyped.size())
            NextRow();
        else if (mTyped[mCaretRow].size() >= m.size()) {
            TyppedOK();
            return;
        }
    }
    if (mTopRow + 2 < mCaretRow && mRows.size() > mP + mTopRow - 1)
        ++mTopRow;
    MoveCaretTo(mCaretRow, mCaretCol);
    update();
}

void TTypedWnd::ClockTick()
{
    if (mPaused || mFinished)
        return;
    const qint64 now = mNow();
    if (mLimitByTime) {
        mClock -= now - mLastTick;
        mLastTick = now;
        if (mClock > 0) {
            const qint64 s = mClock / 1000;
            SetTitleTip(
                QString::asprintf("剩余时间:%2d分%2d秒  正确字数:%4d个", int(s / 60), int(s % 60), mRight));
        } else {
            TyppedOK();
        }
    } else {
        mElapsed += now - mLastTick;
        mLastTick = now;
        if (mRight < mTargetChars) {
            const qint64 s = mElapsed / 1000;
            SetTitleTip(QString::asprintf("时间已用%2d分%2d秒；还差%4d个字符", int(s / 60), int(s % 60),
                                          mTargetChars - mRight));
        } else {
            TyppedOK();
        }
    }
}

void TTypedWnd::paintEvent(QPaintEvent *e)
{
    TQNBase::paintEvent(e);
    if (hasFocus() && !mFinished && !Report && mCaretCol >= 0) {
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
    if (!mBuilt)
        BuildMother();
    DrawRows(p, content);
}

void TTypedWnd::DrawPair(QPainter &p, int k, int y0, int left, int width, bool drawMother, bool drawTyping)
{
    const int row = mTopRow + k;
    auto textBox = [&](int top) {
        return QRect(left + 14 - 4, top + (mH - mCy) / 2 - 1, width - 28 + 8, mCy + 2);
    };
    if (drawMother) {
        const QRect r(left, y0, width, mH);
        p.setPen(MotherLineColor);
        p.setBrush(MotherBackColor);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.drawRoundedRect(textBox(y0), 4.5, 4.5);
        if (row < mRows.size()) {
            const QByteArray m = mRows[row];
            const int ty = y0 + (mH - mCy) / 2;
            if (mTyped.size() == row + 1) {
                // The row being typed: the character at the caret is highlighted.
                for (qsizetype i = 0; i < m.size();) {
                    const int len = CharLenAt(m, i);
                    const int x = left + 14 + mCx * static_cast<int>(i);
                    const bool here = mCaretCol >= i && mCaretCol < i + len;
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
        if (row < mRows.size() && row < mTyped.size()) {
            const QByteArray &m = mRows[row], &t = mTyped[row];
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
    for (int k = 0; k < mP; ++k)
        DrawPair(p, k, c.top() + 2 * k * mH, c.left(), c.width(), true, true);
    p.setBrush(Qt::NoBrush);
    if (mFinished) {
        const QString text = u"该题已完成(或时间已到)！"_s;
        const int bytes = static_cast<int>(ToGbk(text).size());
        const int w = bytes * mCx + 30, h = mCy + 30;
        const int W = c.width(), H = c.height();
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
    line(L / 2, QString::number(mNumber) + u".学生打字测试完成报告:"_s);
    line(2 * L, u"    总  字  符  数: "_s + QString::number(mTotal) + u"个"_s);
    line(3 * L, u"    正 确 字 符 数: "_s + QString::number(mRight) + u"个"_s);
    line(4 * L, u"    所  用  时  间: "_s + QString::number(mTimeSecs / 60) + u"分"_s +
                    QString::number(mTimeSecs % 60) + u"秒"_s);
    line(5 * L, u"    机  器  评  分: "_s + QString::number(mScore));
    QFont small = font();
    small.setPixelSize(std::max(6, small.pixelSize() - 3));
    p.setFont(small);
    line(7 * L, u"注:1个汉字 = 2个字符"_s);
}

void TTypedWnd::focusInEvent(QFocusEvent *e)
{
    MoveCaretTo(mCaretRow, mCaretCol);
    TQNBase::focusInEvent(e);
}

void TTypedWnd::focusOutEvent(QFocusEvent *e)
{
    update(mCaret.adjusted(-1, -1, 1, 1));
    TQNBase::focusOutEvent(e);
}

} // namespace exam
