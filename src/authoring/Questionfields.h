#pragma once
// The four question editors of the authoring window as plain values: what each box shows for a
// question, how the boxes are stored back into the paper, and the key rules of the small boxes.
#include <QByteArray>
#include <QString>
#include <QValidator>

#include <optional>

namespace exam
{

class TSubject;
class TSubjects;

struct TChoiceFields {
    QString Subject, Option1, Option2, Option3, Option4, Result;
};

struct TFillInFields {
    QByteArray Subject, Result; // GBK, as the fill-in editor holds them
};

struct TTypingFields {
    QString Mother;
    bool LimitByTime = false;
    // "限制字数": 总字数, 满分 (seconds), 每多1秒钟减.
    QString CharsChars = QStringLiteral("200"), CharsSecs = QStringLiteral("1200"),
            CharsDeduct = QStringLiteral("0.5");
    // "限制时间": 总时间, 满分 (characters), 每少1个字符减.
    QString TimeSecs = QStringLiteral("1200"), TimeChars = QStringLiteral("200"),
            TimeDeduct = QStringLiteral("0.5");
};

struct TOperateFields {
    QString Subject;
    int OpType = 0;
    // The boxes of the type's field group: the first and (types 7 to 9) the second name.
    QString Name1, Name2;
    bool ReadOnly = false, Hidden = false, Archive = false;
    QString Result;
    std::optional<QByteArray> Picture;
};

struct TQuestionFields {
    int Kind = 1;
    QString Points = QStringLiteral("1");
    TChoiceFields Choice;
    TFillInFields FillIn;
    TTypingFields Typing;
    TOperateFields Operate;
};

// The number a box holds, or fallback when it holds none.
int NumberOr(const QString &text, int fallback);
// Points of the points box: 1 when it is not a number.
int PointsOf(const QString &text);
// The deduction of a typing test: 0.5 when it cannot be read.
float DeductOf(const QString &text);

// The characters a pupil types of a typing test's text: its GBK bytes (a Chinese character
// counts two), line breaks not counted.
int TypingTextChars(const QString &mother);
// A typing test asks for no more characters than its text holds: the character box of the
// ticked mode ("总字数", or "满分 … 个字符" by time) is cut to the text's length. The value
// it held when it was cut; nothing when it fits (or there is no text yet).
std::optional<int> FitTypingLimit(TTypingFields &t);

// Model to editor: the boxes for the question of the kind (nullptr: no question, empty boxes).
// The typing test keeps the boxes of the mode it does not show from previous.
TQuestionFields ShowQuestion(const TSubject *q, int kind, const TQuestionFields &previous = {});
// Editor to model: stores the boxes into the question guid (points first, so the sums follow).
void StoreQuestion(TSubjects &paper, qint32 guid, const TQuestionFields &fields);

// Which names the field group of an operation type shows: 0 none, 1 one, 2 two.
int NameBoxes(int opType);
bool HasAttribBoxes(int opType);

// Key rules. Digit boxes take digits (and the decimal point where allowed); control keys pass.
bool DigitKeyAccepted(QChar c, bool decimalPoint);
// "正确答案": "a" to "d" and "1" to "4" give "A" to "D"; any other key gives a null QChar.
QChar AnswerKey(QChar c);
// The exam-time box on leaving: a text that is 0 or not a number becomes "30".
QString ExamTimeOnLeave(const QString &text);
// The points box on leaving: 0 or not a number puts the remembered value back.
QString PointsOnLeave(const QString &text, int remembered);

// Validators so that a paste cannot bypass the key rules.
class TDigitValidator : public QValidator
{
public:
    explicit TDigitValidator(bool decimalPoint, QObject *parent = nullptr)
        : QValidator(parent), FPoint(decimalPoint)
    {
    }
    State validate(QString &input, int &pos) const override;

private:
    bool FPoint;
};

// "正确答案": empty or one of "A" to "D"; a single key of the rule is mapped.
class TAnswerValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};

} // namespace exam
