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

    // Class functions on texts (no window needed).
    static QByteArray GetResult(const QByteArray &answers, int id) { return AnswerOf(answers, id); }
    static bool GetFirstID(const QByteArray &stem, int &id);
    static bool GetNextID(const QByteArray &stem, int &id);

protected:
    void OnDraw(QPainter &p, const QRect &content) override;

private:
    static qsizetype sFnGetIDIdx;
    int mID = 0, mNumber = 0;
    QByteArray mStem, mAnswers;
};

} // namespace exam
