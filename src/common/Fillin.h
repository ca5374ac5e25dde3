#pragma once
// Blanks and answers of fill-in questions. A blank is the marker "#id.width#" inside the
// question text; the answers are entries of a zero byte, the id, "." and the answer text,
// where ";" separates accepted alternatives. Shared by the editors, the controls and marking.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace exam
{

struct TBlank {
    int Id = 0;
    int Width = 0;        // characters (GBK bytes)
    qsizetype Pos = 0;    // byte offset of the opening "#"
    qsizetype Length = 0; // bytes of the whole marker
};

struct TFillInAnswer {
    int Id = 0;
    QByteArray Text;
};

// The marker of a blank: "#" id "." width "#".
QByteArray BlankMarker(int id, int width);
// Every well-formed marker in the question text, in text order.
QList<TBlank> FindBlanks(QByteArrayView subject);
// 1 for a text without blanks, else one more than the largest id present.
int NextBlankId(QByteArrayView subject);
// Inserts a new blank of the width at byte position pos; returns its id.
int InsertBlank(QByteArray &subject, qsizetype pos, int width);

// The entries of an answers text, in stored order.
QList<TFillInAnswer> ParseAnswers(QByteArrayView result);
// The answer text of an id; found=false (and empty) when there is no entry.
QByteArray AnswerOf(QByteArrayView result, int id, bool *found = nullptr);
// Sets the answer of an id: replaces an existing entry's text in place or appends one.
void SetAnswer(QByteArray &result, int id, QByteArrayView answer);
// Removes the entry of an id (no entry: nothing changes).
void RemoveAnswer(QByteArray &result, int id);
// The accepted alternatives of an answer text (split at ";", empty parts dropped).
QList<QByteArray> Alternatives(QByteArrayView answer);

} // namespace exam
