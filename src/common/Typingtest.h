#pragma once
// One typing test without a window: the text to type (the mother text) cut into rows of a
// given width, the typed lines, the caret, the counters of typed and correct bytes (a
// Chinese character counts two), the test's clock (down from a limit, or up until enough
// correct characters) and the state a saved answer resumes from. The window draws it and
// forwards keys and clock ticks; one instance per question, no state shared between them.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

namespace exam
{

class TTypingTest
{
public:
    // Milliseconds of a monotonic clock; tests put their own clock here.
    std::function<qint64()> Now;

    struct TState {
        int RightChars = 0, TotalChars = 0;
        int TimeSecs = 0; // the limit of a test by time
        bool LimitByTime = false;
        int TypingClock = 0; // milliseconds left of a test by time
        int UsedSecs = 0;    // seconds used of a test by characters
        int TargetChars = 0; // correct characters that end a test by characters
        int CaretCol = 0, CaretRow = 0, TopRow = 0;
        bool Finished = false;
    };
    struct TResult {
        int RightChars = 0, TotalChars = 0, UsedSecs = 0, TypingClock = 0;
        int CaretCol = 0, CaretRow = 0, TopRow = 0;
        bool Finished = false;
    };
    // What a key or a clock tick did, for the window to redraw.
    enum class TStep {
        Ignored,  // nothing changed
        Pending,  // the first byte of a double-byte character, kept until its second byte
        Changed,  // lines, counters or caret changed
        Finished, // the test has just ended
    };

    TTypingTest();

    // Loads a question with its saved state. Texts are GBK; `lines` may be null. A fresh test
    // (nothing used of its time or characters) starts its counters at zero.
    void Load(const TState &state, const QByteArray &mother, const QList<QByteArray> *lines);
    void SetMother(const QByteArray &text);

    // The rows are cut for `rowBytes` bytes a row the first time they are needed; the window
    // shows `pairsShown` mother/typing pairs, which decides when the rows scroll.
    void SetLayout(int rowBytes, int pairsShown);
    bool Built() const { return FBuilt; }
    void Build();

    // One character message: a GBK byte (a double-byte character arrives as two), 8 is
    // Backspace, other control bytes are ignored.
    TStep Char(unsigned char code);
    // Unicode text converted to GBK; false (nothing typed) when GBK cannot hold a character.
    bool Text(const QString &text, TStep *last = nullptr);
    // The clock's tick (every second): the title tip to show, or Finished.
    TStep Tick(QString *tip);
    // Ends the test (time up, text typed or the paper handed in).
    void Finish();

    // The state for saving; also pauses the clock until the next key.
    TResult Result();
    QList<QByteArray> TypedLines() const { return FTyped; }

    // The title tip of a test not yet running: finished or waiting for the first key.
    QString IdleTip() const;

    int RightChars() const { return FRight; }
    int TotalChars() const { return FTotal; }
    int CaretCol() const { return FCaretCol; }
    int CaretRow() const { return FCaretRow; }
    int TopRow() const { return FTopRow; }
    bool Finished() const { return FFinished; }
    bool Started() const { return FStarted; }
    int TimeSecs() const { return FTimeSecs; }
    const QList<QByteArray> &MotherRows();
    const QList<QByteArray> &Typed() const { return FTyped; }
    QByteArray MotherRow(int row) const { return row >= 0 && row < FRows.size() ? FRows[row] : QByteArray(); }

private:
    TStep Backspace();
    void NextRow();

    QByteArray FMother;
    bool FBuilt = false;
    QList<QByteArray> FRows, FTyped;
    int FRowBytes = 1, FPairs = 1;
    int FCaretCol = 0, FCaretRow = 0, FTopRow = 0;
    int FRight = 0, FTotal = 0;
    bool FLimitByTime = false;
    int FTimeSecs = 0, FTargetChars = 0;
    qint64 FClock = 0, FElapsed = 0, FLastTick = 0;
    bool FStarted = false, FPaused = true, FFinished = false;
    bool FLeadNext = true; // the next byte of 128 or more starts a double-byte character
};

} // namespace exam
