/*
 * Converts between a paper's questions and the editor boxes. ShowQuestion fills a TQuestionFields
 * from a question, and StoreQuestion writes the boxes back through the paper's setters, turning
 * text into numbers with the fallbacks of NumberOr, PointsOf and DeductOf. Both map an operation's
 * source and destination names onto the one or two name boxes in the same way. Both keep the
 * typing limits in two sets of boxes, one per limit mode. The remaining functions check keys and
 * box text for the digit and answer boxes and for the validators that use them.
 */
#include "Questionfields.h"

#include "Gbk.h"
#include "Subjects.h"

#include <limits>

namespace exam
{

using namespace Qt::StringLiterals;

int NumberOr(const QString &text, int fallback)
{
    bool ok = false;
    // Leading and trailing spaces are ignored; anything toInt refuses, such as "1.5" or an empty
    // box, gives the fallback.
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

int PointsOf(const QString &text)
{
    return NumberOr(text, 1);
}

float DeductOf(const QString &text)
{
    bool ok = false;
    const float v = text.trimmed().toFloat(&ok);
    // A box that is not a number deducts 0.5.
    return ok ? v : 0.5f;
}

int TypingTextChars(const QString &mother)
{
    // Counts GBK bytes with CR and LF removed, so a double-byte character counts two: "ab", a line
    // break and one Chinese character give 4. The size is capped at the int range.
    QByteArray text = ToGbk(mother);
    text.replace('\r', QByteArray()).replace('\n', QByteArray());
    return int(std::min<qsizetype>(text.size(), std::numeric_limits<int>::max()));
}

std::optional<int> FitTypingLimit(TTypingFields &t)
{
    const int length = TypingTextChars(t.Mother);
    // Only the box of the mode in use is checked; the other mode's box is left as it is.
    QString &box = t.LimitByTime ? t.TimeChars : t.CharsChars;
    const int limit = NumberOr(box, 1);
    // An empty text or a limit within the length changes nothing, and a box that is not a number
    // reads as 1, so it stays too. Otherwise the box is cut to the length: with a text of 4 and a
    // box of 10, the box becomes 4 and 10 is returned.
    if (length == 0 || limit <= length)
        return std::nullopt;
    box = QString::number(length);
    return limit;
}

int NameBoxes(int opType)
{
    // One name box for creating, deleting or setting attributes, two for copy and rename, and none
    // for the manual kind or anything else.
    switch (opType) {
    case otNewFile:
    case otNewFolder:
    case otDelFile:
    case otDelFolder:
    case otFileAttr:
    case otFolderAttr:
        return 1;
    case otCopyFile:
    case otRenameFile:
    case otRenameFolder:
        return 2;
    default:
        return 0;
    }
}

bool HasAttribBoxes(int opType)
{
    return opType == otFileAttr || opType == otFolderAttr;
}

TQuestionFields ShowQuestion(const TSubject *q, int kind, const TQuestionFields &previous)
{
    TQuestionFields f;
    // The kind comes from the caller, not from the question.
    f.Kind = kind;
    f.Typing = previous.Typing; // the mode not shown keeps its boxes
    f.Typing.Mother.clear();
    // Without a question, the points box is empty and the other boxes keep their defaults.
    if (!q) {
        f.Points.clear();
        return f;
    }
    f.Points = QString::number(q->Points);
    // Choice and operation texts are decoded from GBK; the fill-in text and answer stay as bytes,
    // because the fill-in editor works on bytes.
    if (auto *c = dynamic_cast<const TChoice *>(q)) {
        f.Choice = {FromGbk(c->Subject), FromGbk(c->Option1), FromGbk(c->Option2),
                    FromGbk(c->Option3), FromGbk(c->Option4), FromGbk(c->Result)};
    } else if (auto *fi = dynamic_cast<const TFillIn *>(q)) {
        f.FillIn = {fi->Subject, fi->Result};
    } else if (auto *o = dynamic_cast<const TOperate *>(q)) {
        TOperateFields &of = f.Operate;
        of.Subject = FromGbk(o->Subject);
        // An empty picture is shown as no picture.
        of.Picture = o->Picture && !o->Picture->isEmpty() ? o->Picture : std::nullopt;
        // An op type outside otManual to otRenameFolder is shown as manual.
        of.OpType = (o->OpType >= otManual && o->OpType <= otRenameFolder) ? o->OpType : otManual;
        // Create and attribute operations show the destination name, deletes show the source name,
        // and copy and rename show both; StoreQuestion maps the boxes back the same way.
        switch (of.OpType) {
        case otNewFile:
        case otNewFolder:
        case otFileAttr:
        case otFolderAttr:
            of.Name1 = FromGbk(o->DestName);
            break;
        case otDelFile:
        case otDelFolder:
            of.Name1 = FromGbk(o->SrcName);
            break;
        case otCopyFile:
        case otRenameFile:
        case otRenameFolder:
            of.Name1 = FromGbk(o->SrcName);
            of.Name2 = FromGbk(o->DestName);
            break;
        default:
            break;
        }
        // Bits 1, 2 and 0x20 feed the three attribute boxes; StoreQuestion adds them back up.
        of.ReadOnly = o->Attrib & 1;
        of.Hidden = o->Attrib & 2;
        of.Archive = o->Attrib & 0x20;
        of.Result = FromGbk(o->Result);
    } else if (auto *t = dynamic_cast<const TTypped *>(q)) {
        TTypingFields &tf = f.Typing;
        tf.Mother = FromGbk(t->Mother);
        tf.LimitByTime = t->LimitByTime != 0;
        // The deduction is shown with two decimals, so 0.5 shows as "0.50".
        const QString deduct = QString::asprintf("%0.2f", double(t->Deduct));
        // The limits fill only the boxes of the question's mode; the other mode's boxes keep what
        // previous held.
        if (tf.LimitByTime) {
            tf.TimeSecs = QString::number(t->LimitSecs);
            tf.TimeChars = QString::number(t->LimitChars);
            tf.TimeDeduct = deduct;
        } else {
            tf.CharsChars = QString::number(t->LimitChars);
            tf.CharsSecs = QString::number(t->LimitSecs);
            tf.CharsDeduct = deduct;
        }
    }
    return f;
}

void StoreQuestion(TSubjects &paper, qint32 guid, const TQuestionFields &f)
{
    TSubject *q = paper.FindQuestion(guid);
    // An unknown guid changes nothing.
    if (!q)
        return;
    // A points box that is not a number stores 1. The points are set first and then passed again
    // to the kind's setter.
    const qint32 points = PointsOf(f.Points);
    paper.SetPoints(guid, points);
    // The question's own kind picks the setter, so boxes of other kinds in f are ignored.
    switch (q->Kind) {
    case qkChoice:
        paper.SetChoice(guid, points, ToGbk(f.Choice.Subject), ToGbk(f.Choice.Option1),
                        ToGbk(f.Choice.Option2), ToGbk(f.Choice.Option3), ToGbk(f.Choice.Option4),
                        ToGbk(f.Choice.Result));
        break;
    case qkFillIn:
        paper.SetFillIn(guid, points, f.FillIn.Subject, f.FillIn.Result);
        break;
    case qkOperate: {
        const TOperateFields &o = f.Operate;
        QByteArray src, dest;
        switch (o.OpType) {
        case otNewFile:
        case otNewFolder:
        case otFileAttr:
        case otFolderAttr:
            dest = ToGbk(o.Name1);
            break;
        case otDelFile:
        case otDelFolder:
            src = ToGbk(o.Name1);
            break;
        case otCopyFile:
        case otRenameFile:
        case otRenameFolder:
            src = ToGbk(o.Name1);
            dest = ToGbk(o.Name2);
            break;
        default:
            break;
        }
        // Attribute bits are stored only for attribute operations; for all others they are 0,
        // whatever the boxes show.
        const qint32 attrib =
            HasAttribBoxes(o.OpType) ? (o.ReadOnly ? 1 : 0) + (o.Hidden ? 2 : 0) + (o.Archive ? 0x20 : 0) : 0;
        // No picture is passed as empty bytes.
        const QByteArray picture = o.Picture.value_or(QByteArray());
        paper.SetOperate(guid, points, ToGbk(o.Subject), o.OpType, src, dest, attrib, ToGbk(o.Result),
                         &picture);
        break;
    }
    case qkTyping: {
        // The fitting works on a copy, so the caller's boxes are not rewritten.
        TTypingFields t = f.Typing;
        FitTypingLimit(t); // never more characters than the text holds
        const bool byTime = t.LimitByTime;
        // Only the mode in use is stored. A box that is not a number gives 1 second or 1
        // character, and the deduction falls back to 0.5.
        const qint32 secs = NumberOr(byTime ? t.TimeSecs : t.CharsSecs, 1);
        const qint32 chars = NumberOr(byTime ? t.TimeChars : t.CharsChars, 1);
        const float deduct = DeductOf(byTime ? t.TimeDeduct : t.CharsDeduct);
        paper.SetTyping(guid, points, ToGbk(t.Mother), byTime ? 1 : 0, secs, chars, deduct);
        break;
    }
    default:
        break;
    }
}

// Checks keys for the digit boxes: control keys pass, any non-ASCII character is refused, and a
// point passes only when decimalPoint is set.
bool DigitKeyAccepted(QChar c, bool decimalPoint)
{
    if (c.unicode() < 0x20 || c.unicode() == 0x7F)
        return true; // control keys
    if (c.unicode() >= 0x80)
        return false;
    return (c >= u'0' && c <= u'9') || (decimalPoint && c == u'.');
}

QChar AnswerKey(QChar c)
{
    // Letters a to d and digits 1 to 4 both give A to D, so '3' gives 'C'; any other key gives a
    // null QChar.
    const char16_t u = c.unicode();
    if (u >= u'a' && u <= u'd')
        return QChar(u - u'a' + u'A');
    if (u >= u'1' && u <= u'4')
        return QChar(u - u'1' + u'A');
    return QChar();
}

QString ExamTimeOnLeave(const QString &text)
{
    // Zero or a box that is not a number restores 30, so "0" or "" gives "30"; a negative number
    // stays.
    return NumberOr(text, 0) == 0 ? u"30"_s : text;
}

QString PointsOnLeave(const QString &text, int remembered)
{
    // Zero or a box that is not a number restores the remembered points.
    return NumberOr(text, 0) == 0 ? QString::number(remembered) : text;
}

QValidator::State TDigitValidator::validate(QString &input, int &) const
{
    // The whole text is checked. Unlike a single key, any control character in it makes the text
    // Invalid, and an empty text is Acceptable.
    for (QChar c : std::as_const(input))
        if (c.unicode() < 0x20 || !DigitKeyAccepted(c, FPoint))
            return Invalid;
    return Acceptable;
}

QValidator::State TAnswerValidator::validate(QString &input, int &pos) const
{
    // An empty box is Acceptable.
    if (input.isEmpty())
        return Acceptable;
    if (input.size() == 1) {
        if (input[0] >= u'A' && input[0] <= u'D')
            return Acceptable; // an answer set by the window
        // A single key is mapped by AnswerKey and written back as the upper-case letter with the
        // cursor after it, so "b" becomes "B".
        const QChar a = AnswerKey(input[0]);
        if (a.isNull())
            return Invalid;
        input = QString(a);
        pos = 1;
        return Acceptable;
    }
    // Two or more characters are always Invalid.
    return Invalid;
}

} // namespace exam
