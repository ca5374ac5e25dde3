#pragma once
// TSeatKey: the four values that name one student's seat in the system (school, grade,
// class, seat number), in the one order every lookup takes them. Before it, the roster,
// the database and the answer-sheet store each took the four as separate values in an
// order of their own, and two swapped strings compiled silently.
#include <QString>

namespace exam
{

struct TSeatKey {
    QString school;
    QString grade;
    QString className;
    int seat = 0;

    bool operator==(const TSeatKey &) const = default;
};

} // namespace exam
