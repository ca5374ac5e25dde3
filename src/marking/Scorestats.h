#pragma once
// TScoreStats: how a group of pupils (a class, or every class of a grade) did. The totals
// come from the Students rows, the per-question figures from the marked sheets: for each
// question how many sheets got it right, and per kind what went wrong — the options chosen
// of a choice, each blank of a fill-in, the speed and accuracy of a typing test, each
// operation. No widgets: the statistics window and the export read it.
#include "Examdb.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace exam
{

class TDJFile;
class TSubjects;

// Totals of the pupils counted: marked (7) or partly marked (8). A group without any has
// Count 0 and every other figure 0.
struct TTotalsSummary {
    int Count = 0;      // pupils counted
    int NotCounted = 0; // pupils of the group without a marked sheet (absent, not handed in, unmarked)
    double Mean = 0;
    double Median = 0; // the mean of the middle two for an even count
    int Highest = 0;
    int Lowest = 0;
    int Passed = 0;       // totals at or above the pass mark
    double PassRate = 0;  // Passed / Count
};

// The low, middle and high value of a spread (all 0 when empty).
struct TSpread {
    int Count = 0;
    double Lowest = 0;
    double Median = 0;
    double Highest = 0;
};

double Median(QList<double> values);
TSpread SpreadOf(QList<double> values);

struct TQuestionStat {
    qint32 Guid = 0;
    int Kind = 0;   // TQuestionKind
    int Number = 0; // 1-based place within its kind, in the order of the first sheet holding it
    qint32 Points = 0;
    int Sheets = 0;     // sheets holding the question
    int Marked = 0;     // of those, marked
    int Right = 0;      // marked with full points
    qint64 ScoreSum = 0;
    double RightRate() const { return Sheets ? double(Right) / Sheets : 0; }
    double MeanScore() const { return Sheets ? double(ScoreSum) / Sheets : 0; }

    // Choice: how often each reply was given (an empty reply: not answered).
    QMap<QByteArray, int> Replies;
    QByteArray Answer; // the right reply
    // Fill-in: per blank id, how many got it right.
    QMap<int, int> BlankRight;
    // Typing: characters typed per minute, and right characters per typed character.
    QList<double> Speeds;
    QList<double> Accuracies;
};

class TScoreStats
{
public:
    // A pupil's row; counted when marked or partly marked.
    void AddPupil(const TStudentRow &row);
    // A marked sheet: its questions join the per-question figures, matched by GUID.
    void AddSheet(const TSubjects &sheet);

    TTotalsSummary Totals(int passMark) const;
    const QList<int> &CountedTotals() const { return FTotals; }
    // Pupils per band of totals [0, width), [width, 2*width), ... up to the highest total.
    QList<int> Histogram(int width) const;
    // In display order: choice, fill-in, typing, operation; within a kind as first met.
    QList<TQuestionStat> Questions() const;
    int SheetCount() const { return FSheets; }

private:
    QList<int> FTotals;
    int FNotCounted = 0;
    int FSheets = 0;
    QList<TQuestionStat> FQuestions;
};

// One group of the statistics: a class, or a whole grade of a school (ClassName empty).
struct TStatsGroup {
    QString School, Grade, ClassName;
    TScoreStats Stats;
    bool IsGrade() const { return ClassName.isEmpty(); }
    QString Caption() const; // "school grade class", or "school grade（全年级）"
};

struct TStatsLoad {
    QList<TStatsGroup> Groups; // per grade: its classes, then the grade
    int MissingSheets = 0;     // counted pupils whose sheet is not in the store or not readable
    bool Ok = true;            // false on a database error
};

// The statistics of every class and grade from the database and the sheet store (`store`
// null: totals only).
TStatsLoad GatherStats(TExamDb &db, const TDJFile *store);

} // namespace exam
