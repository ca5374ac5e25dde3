#pragma once
// The typing test's window: draws the text to type (the mother text) in rows with a typing row under
// each, or the completion report of a marked test, and forwards keys and clock ticks to its
// TTypingTest, which counts, keeps the rows and the clock.
#include "Qnbase.h"
#include "Typingtest.h"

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
    void SetClock(std::function<qint64()> now) { mTest.Now = std::move(now); }

    // Loads a question with its saved state. Texts are GBK; lines may be null.
    void AddSubject(int nID, int number, int rightChars, int totalChars, int timeSecs, bool limitByTime,
                    int typingClock, int usedSecs, int targetChars, int caretCol, int caretRow, int topRow,
                    const QByteArray &mother, const QList<QByteArray> *lines, bool finished, int score);
    // The test's state with the question's id.
    struct TResult : TTypingTest::TResult {
        int nID = 0;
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

    // The completion report's lines as report mode draws them (the last is the note).
    QStringList ReportLines() const;
    int RightChars() const { return mTest.RightChars(); }
    int TotalChars() const { return mTest.TotalChars(); }
    int CaretCol() const { return mTest.CaretCol(); }
    int CaretRow() const { return mTest.CaretRow(); }
    int TopRow() const { return mTest.TopRow(); }
    bool Finished() const { return mTest.Finished(); }
    bool Started() const { return mTest.Started(); }
    const QList<QByteArray> &MotherRows();
    const QList<QByteArray> &TypedLines() const { return mTest.Typed(); }
    TTypingTest &Test() { return mTest; }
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
    void EnsureBuilt();
    void MoveCaretTo(int row, int col);
    void Show(TTypingTest::TStep step);
    void DrawRows(QPainter &p, const QRect &content);
    void DrawReport(QPainter &p, const QRect &content);
    void DrawPair(QPainter &p, int k, int y0, int left, int width, bool mother, bool typing);

    TTypingTest mTest;
    QTimer mTimer;
    int mID = 0, mNumber = 0, mScore = 0;
    int mCx = 8, mCy = 16, mH = 26, mN = 1, mP = 1;
    QRect mCaret;
};

} // namespace exam
