#pragma once
// One fill-in question: the stem with an edit field in each blank marker, and the answers text.
#include "Fillin.h"
#include "Qnwnd.h"

namespace exam
{

class TFillinWnd : public TQNWnd
{
    Q_OBJECT
public:
    explicit TFillinWnd(QWidget *parent = nullptr) : TQNWnd(parent) {}

    // The fields are created at the next paint.
    void AddSubject(int nID, int number, const QByteArray &stem, const QByteArray &answers);
    // Writes every field into the answers text first.
    void GetResult(int &nID, QByteArray &answers);
    void SetResult(int id, const QByteArray &text) { SetAnswer(mAnswers, id, text); }
    void ClearEdit() override;
    // What the control shows: its number (nothing is drawn below 1) and stem; the blanks'
    // fields hold the answers (Edits()) once it has been painted.
    int Number() const { return mNumber; }
    QByteArray Stem() const { return mStem; }

    // Class functions on texts (no window needed).
    static QByteArray GetResult(const QByteArray &answers, int id) { return AnswerOf(answers, id); }
    // The blanks' ids in stem order: `from` is the caller's place in the stem, so two walks
    // over different stems never disturb each other.
    static bool GetFirstID(const QByteArray &stem, int &id, qsizetype &from);
    static bool GetNextID(const QByteArray &stem, int &id, qsizetype &from);

protected:
    void OnDraw(QPainter &p, const QRect &content) override;

private:
    int mID = 0, mNumber = 0;
    QByteArray mStem, mAnswers;
};

} // namespace exam
