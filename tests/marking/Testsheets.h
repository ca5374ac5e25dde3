#pragma once
// Answer sheets the marking tests build themselves: a right choice (2 points), a right
// fill-in (4 points) and, when asked, an operation question of 10 points that only the
// teacher can mark.
#include "Fillin.h"
#include "Gbk.h"
#include "Marksubjects.h"

namespace exam::test
{

inline QByteArray MarkingSheet(int seat, const QString &grade, const QString &cls, bool manual)
{
    TMarkSubjects paper;
    const qint32 c = paper.NewGUID(qkChoice);
    paper.AddQuestion(qkChoice, c);
    paper.SetChoice(c, 2, "?", "1", "2", "3", "4", "A");
    static_cast<TChoice *>(paper.FindQuestion(c))->Reply = "A";
    const qint32 f = paper.NewGUID(qkFillIn);
    paper.AddQuestion(qkFillIn, f);
    QByteArray subject = "x " + BlankMarker(1, 4), result, reply;
    SetAnswer(result, 1, "Word");
    SetAnswer(reply, 1, "word");
    paper.SetFillIn(f, 4, subject, result);
    static_cast<TFillIn *>(paper.FindQuestion(f))->Reply = reply;
    if (manual) {
        const qint32 o = paper.NewGUID(qkOperate);
        paper.AddQuestion(qkOperate, o);
        paper.SetOperate(o, 10, "do", otManual, QByteArray(), "Sub", 0, QByteArray(), nullptr);
    }
    paper.SetSeat(seat);
    paper.SetHeaderText(htGradeName, ToGbk(grade));
    paper.SetHeaderText(htClassName, ToGbk(cls));
    QByteArray image;
    image.truncate(paper.Save(image).Length);
    return image;
}

} // namespace exam::test
