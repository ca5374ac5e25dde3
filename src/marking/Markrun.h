#pragma once
// TMarkRun: machine marking over every class without a window. Each sheet still to mark
// is loaded, marked as far as the machine can (questions it cannot decide stay for the
// teacher), stored back and its scores written to the database. The operation questions
// are checked against the sheet's attached files in memory; the files are released into
// the student folder only for a sheet the in-memory view cannot answer for.
#include "Examdb.h"

#include <QString>

#include <functional>

namespace exam
{

class TDJFile;
class TPrompter;

struct TMarkCounts {
    int Sheets = 0;  // sheets loaded and marked
    int Marked = 0;  // questions the machine marked in this run
    int Left = 0;    // questions left for the teacher
    int Missing = 0; // students with a sheet to mark whose sheet is not in the store
    int Unreadable =
        0; // sheets not read, cut short, of another format or seat, or whose files could not be released
    int Failed = 0; // sheets whose marking could not be stored

    void Add(const TMarkCounts &o);
};

// Where the marking runs of this process spent their time, in nanoseconds (the benchmark
// prints them beside its ratio).
struct TMarkParts {
    qint64 Reading = 0; // loading the sheets (and any release of their files to disk)
    qint64 Marking = 0; // marking the questions
    qint64 Writing = 0; // building the marked sheets and writing their temporaries
    qint64 Storing = 0; // each class's flushes, renames and rows
};

class TMarkRun
{
public:
    TMarkRun(TExamDb &db, TDJFile &store, QString dirRoot, TPrompter *sink = nullptr);

    // The marker name written into the sheets (at most 19 bytes are kept).
    void SetMarker(const QString &name) { FMarker = name; }

    // Marks the sheets of one class. False on a database error.
    bool MarkClass(const TClassRow &cls, TMarkCounts &counts);
    // Every class; `perClass` is told about each class when it is done. False on a
    // database error (the classes before it are marked and stored).
    bool MarkAll(const std::function<void(const TClassRow &, const TMarkCounts &)> &perClass,
                 TMarkCounts &total);

    // The parts of the time of every run of this process so far.
    static const TMarkParts &Parts();

private:
    TExamDb &FDb;
    TDJFile &FStore;
    QString FDirRoot;
    QString FMarker;
    TPrompter *FSink;
};

} // namespace exam
