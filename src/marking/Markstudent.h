#pragma once
// What the marking program keeps per student besides the sheet: the name of the student
// folder the sheet's files are released into, the rule for a sheet still to mark, and the
// database write of a marked sheet.
#include "Examdb.h"

#include <QString>

#include <array>

namespace exam
{

class TExamDb;
class TMarkSubjects;

// States of the Students table that the marking program reads and writes.
enum TMarkingState : int { ssHandedIn = 5, ssMarked = 7, ssPartlyMarked = 8, ssNoSheet = 9 };

// dirRoot + grade "(" class less its last two bytes ")" last two bytes "." seat "." name;
// the lengths count GBK bytes (the school is no part of it). The folder name is one path
// element: separators in the names are replaced by "_", so the folder always lies inside
// dirRoot.
QString StudentFolder(const QString &dirRoot, const TSeatKey &key, const QString &name);

// A student has a sheet to mark when handed in (5) or partly marked (8).
constexpr bool HasSheetToMark(int state)
{
    return state == ssHandedIn || state == ssPartlyMarked;
}

// State after marking: 7 when no question is left unmarked, else 8.
int MarkedState(const TMarkSubjects &sheet);

// The student's row as the sheet's marking gives it: state, total and the four kind scores.
TStudentRow ScoreRow(int classId, int seat, const TMarkSubjects &sheet);
// Writes state, total and the four kind scores of the sheet to the student's row.
bool SaveStudentScores(TExamDb &db, int classId, int seat, const TMarkSubjects &sheet);

} // namespace exam
