#pragma once
// TInspection: everything the marking window holds and decides, without a widget. The
// school, grade and class lists and the student list of the selected class; the open
// answer sheet with its marking flags; the score box of the question shown; the moves
// between questions, students, classes, grades and schools; the machine runs over a
// sheet, a class or everything. The window shows what it holds and passes user input to
// it; it asks its questions, shows its messages and its run's progress through a
// TInspectorView.
#include "Djfile.h"
#include "Examdb.h"
#include "Marksubjects.h"
#include "Messages.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace exam
{

class TClassBatch;

// List-only state of a sheet passed over for this program run: it could not be marked
// (mismatch answered No, another format, damaged, no questions). The database keeps the
// student's own state.
constexpr int ssPassedOver = 10;

// What the marking state needs from the window: its prompter, and more.
class TInspectorView : public TPrompter
{
public:
    // The answer-folder dialog on `folder`; true with the chosen folder on OK.
    virtual bool ChooseSheetFolder(QString &folder) = 0;
    // Expands the question's group in the menu and selects it; the menu's change then
    // reaches TInspection::ShowSubject. The default shows it directly.
    virtual void SelectQuestion(qint32 guid);
    // The run's progress dialog. ProgressOpen creates and shows it; ProgressClose hides and
    // frees it (also to ask a question: that is no cancel).
    virtual void ProgressOpen() {}
    virtual void ProgressClasses(int position, int maximum)
    {
        Q_UNUSED(position)
        Q_UNUSED(maximum)
    }
    virtual void ProgressStudents(int position, int maximum)
    {
        Q_UNUSED(position)
        Q_UNUSED(maximum)
    }
    virtual void ProgressInfo(const QString &text) { Q_UNUSED(text) }
    virtual void ProgressClose() {}
    // Lets pending window messages run (repaint, the cancel button); a cancel arrives as
    // TInspection::Cancel.
    virtual void Pump() {}
    // The lists, the fields or the sheet changed: show them again.
    virtual void Changed() {}

    class TInspection *Owner = nullptr;
};

struct TListRow {
    int seat = 0;
    QString name;
    int state = 0;      // as shown: the database's, or 9 / ssPassedOver in this run
    bool saved = false; // state set by saving ("部份批阅")
};

// Text and colour of a student list row.
QString ListStateText(int state, bool saved = false);
QColor ListStateColor(int state);

enum class TOpenResult {
    Opened,
    Missing,  // "试卷不存在" (state 9 in the list)
    Mismatch, // another student's sheet, not re-pointed
    Unusable, // another format, damaged, files not released
};

enum class TStudentSave {
    Saved,   // nothing to save, or sheet and row written
    Failed,  // shown; SheetChanged kept: the marking stays
    RowGone, // the student's row is gone: nothing written, the teacher was told
};

class TInspection
{
public:
    // `menu` (may be null) mirrors the open sheet's questions.
    TInspection(TExamDb &db, TInspectorView &view, QString sheetRoot, QString dirRoot,
                TQuestionMenu *menu = nullptr);
    ~TInspection();

    TDJFile &Store() { return FStore; }
    QString SheetRoot() const { return FSheetRoot; }
    // Points the store at another folder (made when missing); false when it cannot be made.
    bool SetSheetRoot(const QString &folder);
    QString DirRoot() const { return FDirRoot; }
    void SetDirRoot(const QString &folder) { FDirRoot = folder; }
    TMarkSubjects &Sheet() { return FSheet; }

    // Options (all checked at start).
    bool JumpIfInspectored = true;
    bool AutoNext = true;
    bool AutoInspector = true;
    QString Teacher; // the marking teacher's title, written as Marker

    // --- the cascade -----------------------------------------------------------------
    QStringList Schools, Grades;
    QList<TClassRow> Classes;
    QList<TListRow> Students;
    int SchoolIndex = -1, GradeIndex = -1, ClassIndex = -1, StudentIndex = -1;

    // Each empties its list, fills it, selects the first entry and fills the lists below.
    // The open sheet is saved first; false (nothing changed) when that save failed.
    bool FillSchools();
    bool FillGrades();
    bool FillClasses();
    bool FillStudents();
    bool SelectSchool(int index);
    bool SelectGrade(int index);
    bool SelectClass(int index);
    // Selecting a student: the open sheet is saved first (false, selection kept, when
    // that failed); the same row again changes nothing; states 5, 7 and 8 open the sheet,
    // others clear the display.
    bool SelectStudent(int row);
    const TClassRow *CurrentClass() const;
    const TListRow *CurrentStudent() const;

    // --- the open sheet ----------------------------------------------------------------
    qint32 CurrentGUID = 0;
    bool SheetChanged = false;
    bool ScoreChanged = false;
    bool MarkingEnabled = false;
    QString StudentFolderPath;
    QString PendingTip;

    TOpenResult OpenStudent();
    void ClearSheet();
    TStudentSave SaveStudent();

    // --- the question shown and the score box -----------------------------------------
    QString ScoreText; // the score box
    int RememberedScore = 0;
    QString TipText; // title tip of the question window
    QColor TipColor;
    bool ButtonsEnabled = false; // "正确(&R)"/"错误(&E)" (off for a typing test)
    qint32 Points() const;       // "小题总分"

    void ShowSubject(qint32 guid); // the menu selected a question (the one left keeps its score)
    void ScoreEnter();
    void ScoreEdited(const QString &text);
    void ScoreLeave();
    void MarkRight();
    void MarkWrong();
    void StoreScore(); // the score box into the question shown (when leaving it, when saving)

    void NextQuestion();
    void PriorQuestion();

    // --- runs and moves ----------------------------------------------------------------
    bool Running() const { return FRunning; }
    bool Cancelled() const { return FCancelled; }
    void Cancel() { FCancelled = true; }
    qint32 MarkSheet();
    qint32 MarkClass();
    qint32 MarkAll();
    bool NextStudent();
    bool NextClass();
    bool NextGrade();
    bool NextSchool();
    // The "下一个" button under the list.
    void NextStudentButton();
    // "自动阅卷": MarkAll, then the question it stopped at is shown.
    void AutoInspectorAll();

    bool SheetOpen() const { return FSheetOpen; }

private:
    bool leaveSheet();
    // The score buttons' rule: the question's points or 0 as the teacher's score.
    void markWhole(bool right);
    // A new score in the box goes into the sheet's total (the box's old value leaves it).
    void rememberScore(int v);
    // The question shown is marked by the teacher: its tip, and on to the next question
    // when the options say so.
    void markedByTeacher(TSubject *q);
    // MarkAll's stages: the run over the classes (the question it stopped at, 0 or -1), the
    // move to the next class of a run (the sheet left and the batch stored; false, the run
    // stopped, when that failed), and what the end of the run shows.
    qint32 markEveryClass();
    bool moveOn();
    qint32 runEnded(qint32 a, bool cancelled);
    // Shows question `g`; none left (0): offers the next sheet.
    void showQuestionOrNext(qint32 g);
    // The open sheet saved and closed, the lists below refilled by `fill`, the first student
    // selected; false (nothing changed) when the save failed. reselect first sets `index`
    // and does nothing when it is already `value`.
    bool refill(void (TInspection::*fill)());
    bool reselect(int &index, int value, void (TInspection::*fill)());
    bool commitRun();
    void refreshStates();
    // The chosen class's students as the database holds them; none without a class or on a
    // database error.
    DbResult<QList<TStudentRow>> classStudents();
    void openSelected();
    void selectFirstStudent();
    bool ask(const QString &text, const QString &caption);
    void setRowState(int state, bool saved);
    // Each looks for a sheet to mark and opens it: in the classes of the grade shown, in
    // the grades of the school shown (from a start, going round, the start passed over
    // when skipStart), in the grades after the one shown, in the schools after the one shown.
    bool findInClasses(int startClass, bool skipStart);
    bool findInGrades(int startGrade, bool skipStart);
    bool scanGrades();
    bool scanSchools();
    void restore(int school, int grade, int cls);
    void fillSchools();
    void fillGrades();
    void fillClasses();
    void fillStudents();
    void passOver();
    bool rowHasSheet(int row) const;
    int findSheetRow(int after) const;

    TExamDb &FDb;
    TInspectorView &FView;
    QString FSheetRoot;
    QString FDirRoot;
    TDJFile FStore;
    TMarkSubjects FSheet;
    bool FSheetOpen = false;
    // Students whose sheet is missing (9) or passed over in this run of the program, by
    // (class number, seat): the list keeps showing it after a refill.
    QHash<QPair<int, int>, int> FListOnly;
    bool FRunning = false;
    bool FCancelled = false;
    bool FStopped = false; // a save failed during a run
    int FPassedInRun = 0;
    // During a run the sheets it changed and their rows, stored at each class's end, before
    // any question and when the run ends (a teacher's own save stays one durable save).
    std::unique_ptr<TClassBatch> FBatch;
};

} // namespace exam
