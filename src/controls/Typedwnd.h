#pragma once
// The typing test: the text to type (the mother text) in rows, a typing row under each, the counters of
// typed and correct bytes, the test's clock, and the completion report of a marked test.
#include "Qnbase.h"

#include <QStringList>
#include <QTimer>
#include <functional>

namespace exam
{

class TTypedWnd : public TQNBase
{
    Q_OBJECT
public:
    explicit TTypedWnd(QWidget *parent = nullptr);
    ~TTypedWnd() override;

    QColor MotherBackColor = QColor(229, 235, 244);
    QColor MotherLineColor = QColor(210, 216, 224);
    QColor TyppingBackColor = QColor(249, 250, 252);
    QColor TyppingLineColor = QColor(224, 231, 242);
    bool Report = false;

    // Milliseconds of a monotonic clock; tests put their own clock here.
    void SetClock(std::function<qint64()> now) { mNow = std::move(now); }

    // Loads a question with its saved state. Texts are GBK; lines may be null.
    void AddSubject(int nID, int number, int rightChars, int totalChars, int timeSecs, bool limitByTime,
                    int typingClock, int usedSecs, int targetChars, int caretCol, int caretRow, int topRow,
                    const QByteArray &mother, const QList<QByteArray> *lines, bool finished, int score);
    struct TResult {
        int nID = 0, RightChars = 0, TotalChars = 0, UsedSecs = 0, TypingClock = 0;
        int CaretCol = 0, CaretRow = 0, TopRow = 0;
        bool Finished = false;
    };
    // The state for saving; also pauses the clock.
    TResult GetResult(QList<QByteArray> *lines);
    void SetMother(const QByteArray &text);
    void TyppedOK();

    // One character message (a GBK byte; a double-byte character arrives as two).
    void WMChar(unsigned char code);
    // Typed Unicode text, converted to GBK; a character GBK cannot hold is refused (false).
    bool TypeText(const QString &text);
    // The clock's timer message (every second).
    void ClockTick();

    int RightChars() const { return mRight; }
    int TotalChars() const { return mTotal; }
    int CaretCol() const { return mCaretCol; }
    int CaretRow() const { return mCaretRow; }
    int TopRow() const { return mTopRow; }
    bool Finished() const { return mFinished; }
    bool Started() const { return mStarted; }
    const QList<QByteArray> &MotherRows();
    const QList<QByteArray> &TypedLines() const { return mTyped; }
    int BytesPerRow() const { return mN; }
    int PairsShown() const { return mP; }
    QRect CaretRect() const { return mCaret; }

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void OnDraw(QPainter &p, const QRect &content) override;
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void inputMethodEvent(QInputMethodEvent *) override;
    void focusInEvent(QFocusEvent *) override;
    void focusOutEvent(QFocusEvent *) override;
    void changeEvent(QEvent *) override;
    bool focusNextPrevChild(bool) override { return false; } // Tab is a key of the test

private:
    void Measure();
    void BuildMother();
    void MoveCaretTo(int row, int col);
    void NextRow();
    void DrawRows(QPainter &p, const QRect &content);
    void DrawReport(QPainter &p, const QRect &content);
    void DrawPair(QPainter &p, int k, int y0, int left, int width, bool mother, bool typing);
    QByteArray MotherRow(int row) const { return row >= 0 && row < mRows.size() ? mRows[row] : QByteArray(); }

    static bool sLeadFlag; // the next byte of 128 or more starts a double-byte character

    std::function<qint64()> mNow;
    QTimer mTimer;
    int mID = 0, mNumber = 0;
    QByteArray mMother;
    bool mBuilt = false;
    QList<QByteArray> mRows, mTyped;
    int mCaretCol = 0, mCaretRow = 0, mTopRow = 0;
    int mRight = 0, mTotal = 0;
    bool mLimitByTime = false;
    int mTimeSecs = 0, mTargetChars = 0, mScore = 0;
    qint64 mClock = 0, mElapsed = 0, mLastTick = 0;
    bool mStarted = false, mPaused = true, mFinished = false;
    int mCx = 8, mCy = 16, mH = 26, mN = 1, mP = 1;
    QRect mCaret;
};

} // namespace exam
