/*
 * Runs one typing test without a window. Load takes a saved state, and Build cuts the mother text
 * into rows the first time they are needed. Char and Text feed keys that extend the typed lines
 * and move the counters and caret, Tick moves the clock, and Result hands back the state to save.
 * The clock starts on the first key after Load. After Finish, keys and ticks are ignored.
 */
#include "Typingtest.h"

#include "Dbcs.h"
#include "Gbk.h"

#include <QElapsedTimer>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace exam
{

TTypingTest::TTypingTest()
{
    // The timer is static, so every instance that keeps this default reads one clock, started by
    // the first call; only differences between readings are used.
    Now = [] {
        static QElapsedTimer timer;
        if (!timer.isValid())
            timer.start();
        return timer.elapsed();
    };
}

void TTypingTest::Load(const TState &s, const QByteArray &mother, const QList<QByteArray> *lines)
{
    FMother = mother;
    FRows.clear();
    FTyped.clear();
    FBuilt = false;
    FCaretCol = s.CaretCol, FCaretRow = s.CaretRow, FTopRow = s.TopRow;
    FRight = s.RightChars, FTotal = s.TotalChars;
    FLimitByTime = s.LimitByTime;
    FTargetChars = s.TargetChars;
    FClock = s.TypingClock;
    FTimeSecs = s.TimeSecs;
    FElapsed = qint64(s.UsedSecs) * 1000;
    if (lines)
        FTyped = *lines;
    FFinished = s.Finished;
    FStarted = false;
    FPaused = true;
    FLeadNext = true;
    // A fresh test resets the counters: a test by characters when no second was used, a test by
    // time when its clock is still at the full limit (TimeSecs 300 with TypingClock 300000).
    if ((!s.LimitByTime && s.UsedSecs == 0) || (s.LimitByTime && s.TypingClock == qint64(s.TimeSecs) * 1000))
        FRight = FTotal = 0;
}

void TTypingTest::SetMother(const QByteArray &text)
{
    FMother = text;
    FRows.clear();
    FBuilt = false;
}

void TTypingTest::SetLayout(int rowBytes, int pairsShown)
{
    // Both are kept at least 1, so a zero or negative width still cuts rows of one character.
    FRowBytes = std::max(1, rowBytes);
    FPairs = std::max(1, pairsShown);
}

QString TTypingTest::IdleTip() const
{
    return FFinished ? u"已经完成(或时间已到)"_s : u"按任意键开始计时"_s;
}

const QList<QByteArray> &TTypingTest::MotherRows()
{
    if (!FBuilt)
        Build();
    return FRows;
}

void TTypingTest::Build()
{
    FRows.clear();
    QByteArray row;
    // LF is dropped and CR ends a row. Otherwise whole characters fill the row until it reaches
    // FRowBytes, since CharLenAt keeps a double-byte pair together. A row can therefore pass the
    // width by one byte: with width 5, "abcd" plus a two-byte character closes at 6 bytes.
    for (qsizetype i = 0; i < FMother.size();) {
        const unsigned char b = static_cast<unsigned char>(FMother[i]);
        if (b == '\n') {
            ++i;
            continue;
        }
        if (b == '\r') {
            FRows.append(row);
            row.clear();
            ++i;
            continue;
        }
        const int len = CharLenAt(FMother, i);
        row.append(FMother.constData() + i, len);
        i += len;
        if (row.size() >= FRowBytes) {
            FRows.append(row);
            row.clear();
        }
    }
    FRows.append(row);
    // An empty text or one ending in CR leaves an empty last row, which is dropped. An empty text
    // thus has no rows, and its first key ends the test.
    if (FRows.last().isEmpty())
        FRows.removeLast();
    if (FTyped.isEmpty())
        FTyped.append(QByteArray());
    // The mother text is emptied here, so the rows are its only copy; building again needs
    // SetMother or Load first.
    FMother.clear();
    FBuilt = true;
    // A saved state that does not fit the typed lines is brought back to them: typing only
    // appends, so the caret is always at the end of its line.
    FCaretRow = std::clamp(FCaretRow, 0, static_cast<int>(FTyped.size()) - 1);
    FCaretCol = static_cast<int>(FTyped[FCaretRow].size());
    FTopRow = std::clamp(FTopRow, 0, FCaretRow);
}

void TTypingTest::Finish()
{
    FFinished = true;
}

TTypingTest::TResult TTypingTest::Result()
{
    TResult r;
    r.RightChars = FRight;
    r.TotalChars = FTotal;
    r.UsedSecs =
        FLimitByTime ? static_cast<int>(FTimeSecs - FClock / 1000) : static_cast<int>(FElapsed / 1000);
    r.TypingClock = static_cast<int>(FClock);
    r.CaretCol = FCaretCol;
    r.CaretRow = FCaretRow;
    r.TopRow = FTopRow;
    r.Finished = FFinished;
    // Tick does nothing while paused.
    FPaused = true;
    return r;
}

void TTypingTest::NextRow()
{
    FTyped.append(QByteArray());
    FCaretCol = 0;
    ++FCaretRow;
}

bool TTypingTest::Text(const QString &text, TStep *last)
{
    bool ok = true;
    // The whole text is converted before any byte is typed, so one unconvertible character types
    // nothing.
    const QByteArray bytes = ToGbk(text, &ok);
    if (!ok)
        return false;
    for (char c : bytes) {
        // Each byte goes through Char, so a double-byte character is Pending after its first byte.
        // last ends with the step of the final byte and is left untouched for empty text.
        const TStep step = Char(static_cast<unsigned char>(c));
        if (last)
            *last = step;
    }
    return true;
}

TTypingTest::TStep TTypingTest::Backspace()
{
    QByteArray &t = FTyped[FCaretRow];
    const QByteArray m = MotherRow(FCaretRow);
    if (FCaretCol > 0 && !t.isEmpty()) {
        // The whole last character goes, even when its second byte is below 128.
        const int len = CharLenBefore(t, t.size());
        const qsizetype at = t.size() - len;
        // The removed bytes count as right only when they lie within the mother row and match it
        // byte for byte.
        bool right = t.size() <= m.size();
        for (int i = 0; i < len && right; ++i)
            right = t[at + i] == m[at + i];
        t.chop(len);
        FCaretCol = std::max(0, FCaretCol - len);
        FTotal -= len;
        if (right)
            FRight -= len;
    } else if (FCaretCol == 0 && FTyped.size() >= 2 && t.isEmpty()) {
        FTyped.removeAt(FCaretRow);
        --FCaretRow;
        FCaretCol = static_cast<int>(FTyped[FCaretRow].size());
        if (FCaretRow < FTopRow)
            FTopRow = std::max(0, FTopRow - 1);
    }
    if (FTyped.isEmpty())
        FTyped.append(QByteArray());
    // Changed is returned even when nothing was removed.
    return TStep::Changed;
}

TTypingTest::TStep TTypingTest::Char(unsigned char code)
{
    if (FFinished)
        return TStep::Ignored;
    if (!FBuilt)
        Build();
    // The first key after Load starts the clock, and the time before it is not counted.
    if (!FStarted) {
        FStarted = true;
        FLastTick = Now();
        FPaused = false;
    }
    if (FCaretRow >= FRows.size()) {
        Finish();
        return TStep::Finished;
    }
    if (code == 8)
        return Backspace();
    // Control bytes 1 to 31 and 127 are dropped without counting.
    if (code >= 1 && code <= 127 && (code < 32 || code == 127))
        return TStep::Ignored;
    const int ml = static_cast<int>(MotherRow(FCaretRow).size());
    // Before a single-byte character, or the lead byte of a double-byte one, a caret at the row's
    // end moves to a new typed line while mother rows remain.
    if (((code >= 1 && code <= 127) || (code >= 128 && FLeadNext)) && FCaretCol >= ml &&
        FRows.size() > FTyped.size())
        NextRow();
    QByteArray &t = FTyped[FCaretRow];
    const QByteArray m = MotherRow(FCaretRow);
    if (code >= 1 && code <= 127) {
        ++FTotal;
        if (m.size() > FCaretCol && static_cast<unsigned char>(m[FCaretCol]) == code)
            ++FRight;
        t.append(static_cast<char>(code));
    } else {
        FLeadNext = !FLeadNext;
        // The lead byte is stored and advances the caret, but it is counted only together with its
        // second byte.
        if (!FLeadNext) {
            ++FCaretCol;
            t.append(static_cast<char>(code));
            return TStep::Pending;
        }
        FTotal += 2;
        // A pair counts right when both bytes match the mother. For mother bytes x y typed as x
        // then y, the caret is 1 here, m[0] equals the stored lead and m[1] equals the code, so
        // FRight grows by 2.
        if (m.size() > FCaretCol && FCaretCol >= 1 && m[FCaretCol - 1] == t.back() &&
            static_cast<unsigned char>(m[FCaretCol]) == code)
            FRight += 2;
        t.append(static_cast<char>(code));
    }
    ++FCaretCol;
    // At the row's end the caret moves to the next row. On the last row, once the typed line is as
    // long as the mother row, the test ends instead.
    if (FCaretCol >= m.size()) {
        if (FRows.size() > FTyped.size()) {
            NextRow();
        } else if (FTyped[FCaretRow].size() >= m.size()) {
            Finish();
            return TStep::Finished;
        }
    }
    // Scrolls one row once the caret is more than two rows below the top and rows remain below the
    // shown pairs. With FPairs 3, top 0, caret row 3 and 5 rows: 2 < 3 and 5 > 2, so the top
    // becomes 1.
    if (FTopRow + 2 < FCaretRow && FRows.size() > FPairs + FTopRow - 1)
        ++FTopRow;
    return TStep::Changed;
}

TTypingTest::TStep TTypingTest::Tick(QString *tip)
{
    if (FPaused || FFinished)
        return TStep::Ignored;
    const qint64 now = Now();
    if (FLimitByTime) {
        // The limit counts down by the real milliseconds since the last tick, so late ticks still
        // charge their time. FClock 125000 shows 2分 5秒.
        FClock -= now - FLastTick;
        FLastTick = now;
        if (FClock <= 0) {
            Finish();
            return TStep::Finished;
        }
        const qint64 s = FClock / 1000;
        if (tip)
            *tip = QString::asprintf("剩余时间:%2d分%2d秒  正确字数:%4d个", int(s / 60), int(s % 60), FRight);
        return TStep::Changed;
    }
    FElapsed += now - FLastTick;
    FLastTick = now;
    // A test by characters ends on the first tick at or past the target, so a target of 0 ends it
    // on the first tick after the first key.
    if (FRight >= FTargetChars) {
        Finish();
        return TStep::Finished;
    }
    const qint64 s = FElapsed / 1000;
    if (tip)
        *tip = QString::asprintf("时间已用%2d分%2d秒；还差%4d个字符", int(s / 60), int(s % 60),
                                 FTargetChars - FRight);
    return TStep::Changed;
}

} // namespace exam
