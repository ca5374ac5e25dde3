#pragma once
// Answer sheets the marking tests build themselves: questions added with their answers and
// the student's replies, and the sheet's image with its seat, grade and class.
#include "Fillin.h"
#include "Gbk.h"
#include "Marksubjects.h"

#include <memory>

namespace exam::test
{

// A choice of `points` whose answer is `answer`, replied with `reply`.
inline qint32 AddChoice(TSubjects &paper, qint32 points, const QByteArray &answer, const QByteArray &reply)
{
    const qint32 c = paper.NewGUID(qkChoice);
    paper.AddQuestion(qkChoice, c);
    paper.SetChoice(c, points, "?", "1", "2", "3", "4", answer);
    static_cast<TChoice *>(paper.FindQuestion(c))->Reply = reply;
    return c;
}

// A fill-in of `points` with one blank whose answer is "Word", replied with "word" (right:
// case does not count).
inline qint32 AddFillIn(TSubjects &paper, qint32 points)
{
    const qint32 f = paper.NewGUID(qkFillIn);
    paper.AddQuestion(qkFillIn, f);
    QByteArray subject = "x " + BlankMarker(1, 4), result, reply;
    SetAnswer(result, 1, "Word");
    SetAnswer(reply, 1, "word");
    paper.SetFillIn(f, points, subject, result);
    static_cast<TFillIn *>(paper.FindQuestion(f))->Reply = reply;
    return f;
}

// An operation question of `points` of the kind `opType` on `path`.
inline qint32 AddOperate(TSubjects &paper, qint32 points, const QByteArray &subject, qint32 opType,
                         const QByteArray &path)
{
    const qint32 o = paper.NewGUID(qkOperate);
    paper.AddQuestion(qkOperate, o);
    paper.SetOperate(o, points, subject, opType, QByteArray(), path, 0, QByteArray(), nullptr);
    return o;
}

// The student's seat, grade and class in the sheet's header.
inline void SetSheetHeader(TSubjects &paper, int seat, const QString &grade, const QString &cls)
{
    paper.SetSeat(seat);
    paper.SetHeaderText(htGradeName, ToGbk(grade));
    paper.SetHeaderText(htClassName, ToGbk(cls));
}

// A right choice (2 points), a right fill-in (4 points) and, with `manual`, an operation
// question of 10 points that only the teacher can mark; the caller owns the sheet.
inline TMarkSubjects *BuildMarkingSheet(int seat, const QString &grade, const QString &cls, bool manual)
{
    auto *paper = new TMarkSubjects;
    AddChoice(*paper, 2, "A", "A");
    AddFillIn(*paper, 4);
    if (manual)
        AddOperate(*paper, 10, "do", otManual, "Sub");
    SetSheetHeader(*paper, seat, grade, cls);
    return paper;
}

// The saved image of `paper`, cut to its length.
inline QByteArray SheetImage(TSubjects &paper)
{
    QByteArray image;
    image.truncate(paper.Save(image).Length);
    return image;
}

inline QByteArray MarkingSheet(int seat, const QString &grade, const QString &cls, bool manual)
{
    std::unique_ptr<TMarkSubjects> paper(BuildMarkingSheet(seat, grade, cls, manual));
    return SheetImage(*paper);
}

} // namespace exam::test
