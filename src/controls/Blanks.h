#pragma once
// Blank markers in fill-in question texts and the fill-in answers text. Widget-free: the marking and
// authoring programs use the same functions.
//
// A blank marker is "#" id "." width "#" (both decimal, at least one digit each); anything else that
// starts with "#" is ordinary text. The answers text is one record per blank: a zero byte, the blank id
// in decimal, ".", the answer.
#include <QByteArray>

namespace exam {

struct TBlankMarker {
    int id = 0;
    int width = 0;
    qsizetype end = 0; // index just after the closing "#"
};

// Reads a marker starting at pos (which must hold "#"); false when the bytes there are no marker.
bool ReadBlankMarker(const QByteArray &stem, qsizetype pos, TBlankMarker *marker);

// The answer of one blank, or empty.
QByteArray BlankAnswer(const QByteArray &answers, int id);
// Replaces the text of the blank's record, or appends a record when there is none.
void SetBlankAnswer(QByteArray &answers, int id, const QByteArray &text);
// The next valid marker at or after cursor; cursor moves just past it. False at the end of the text.
bool NextBlankID(const QByteArray &stem, qsizetype &cursor, int *id);

} // namespace exam
