/*
 * Drives the marking screen. It keeps a cascade of school, grade, class and student lists read
 * from the database, one open sheet with its score box, and automatic marking runs across classes.
 * Every change of selection first passes through leaveSheet, which saves a changed sheet; the fill
 * functions then reload each list below the changed one and open the first student. Outside a run,
 * saving writes the sheet and then its scores directly. During MarkAll, a TClassBatch collects
 * sheets and rows, and commitRun stores them at each class's end, before any question is asked,
 * and when the run ends. FListOnly remembers, per class and seat, the no-sheet and passed-over
 * states, which the database rows do not hold.
 */
#include "Inspection.h"

#include "Classbatch.h"
#include "Gbk.h"
#include "Markingdebug.h"
#include "Markstudent.h"

#include <functional>

namespace exam
{

using namespace Qt::StringLiterals;

namespace
{

const QColor kTeal(0, 128, 128);
const QColor kNavy(0, 0, 128);
const QColor kFailTip(0x80, 0x00, 0x40);

// The score box's number; a text that is not a number counts as 0.
int boxValue(const QString &text, bool *isNumber = nullptr)
{
    bool ok = false;
    // Example: "abc" and an empty text both give 0 with isNumber false.
    const int v = text.toInt(&ok);
    if (isNumber)
        *isNumber = ok;
    return ok ? v : 0;
}

// Visits the `count` entries of a list from `start` on, going round to the first after the
// last (start < 0: from the first), the start itself passed over when skipStart, until
// `visit` returns true; false when none did.
bool goRound(int count, int start, bool skipStart, const std::function<bool(int)> &visit)
{
    // Runs count steps at most, so the start is never visited twice. Example: count 4, start 2,
    // skipStart visits 3, 0, 1; start -1 visits 0, 1, 2, 3.
    for (int k = 0; k < count; ++k) {
        if (skipStart && k == 0 && start >= 0)
            continue;
        if (visit(start < 0 ? k : (start + k) % count))
            return true;
    }
    return false;
}

QString classPart(const QString &className, bool number)
{
    // Cuts the GBK bytes two before the end: number gives all but the last two bytes, otherwise
    // the last two. A name under two bytes has cut 0, so its number part is empty and the other
    // part is the whole name.
    const QByteArray gbk = ToGbk(className);
    const qsizetype cut = std::max<qsizetype>(gbk.size() - 2, 0);
    return number ? FromGbk(gbk.first(cut)) : FromGbk(gbk.sliced(cut));
}

} // namespace

void TInspectorView::SelectQuestion(qint32 guid)
{
    // Forwards only while an inspection is attached; the TInspection constructor sets Owner and
    // its destructor clears it.
    if (Owner)
        Owner->ShowSubject(guid);
}

QString ListStateText(int state, bool saved)
{
    // saved changes the text only for ssPartlyMarked; any state not listed shows the default text.
    switch (state) {
    case ssHandedIn:
        return u"已完成考试"_s;
    case ssMarked:
        return u"已批阅"_s;
    case ssPartlyMarked:
        return saved ? u"部份批阅"_s : u"部分批阅"_s;
    case ssNoSheet:
        return u"试卷不存在"_s;
    case ssPassedOver:
        return u"试卷无法批阅"_s;
    default:
        return u"尚未完成考试"_s;
    }
}

QColor ListStateColor(int state)
{
    // ssNoSheet and ssPassedOver share the same colour; unknown states get grey.
    switch (state) {
    case ssHandedIn:
        return QColor(0, 0, 0);
    case ssMarked:
        return QColor(0x00, 0x40, 0x80);
    case ssPartlyMarked:
        return QColor(0xC4, 0x40, 0x40);
    case ssNoSheet:
    case ssPassedOver:
        return QColor(0xFF, 0x00, 0x00);
    default:
        return QColor(0x80, 0x80, 0x80);
    }
}

TInspection::TInspection(TExamDb &db, TInspectorView &view, QString sheetRoot, QString dirRoot,
                         TQuestionMenu *menu)
    : FDb(db), FView(view), FSheetRoot(std::move(sheetRoot)), FDirRoot(std::move(dirRoot)),
      FSheet(menu, QString(), &view)
{
    // Registers as the view's owner so that the view's question selection reaches ShowSubject. The
    // result of SetRoot is not checked here, unlike in SetSheetRoot.
    FView.Owner = this;
    FStore.SetRoot(FSheetRoot);
}

TInspection::~TInspection()
{
    FView.Owner = nullptr;
}

bool TInspection::SetSheetRoot(const QString &folder)
{
    // The folder is remembered even when the store rejects it; the return value reports the
    // store's answer.
    FSheetRoot = folder;
    return FStore.SetRoot(folder);
}

const TClassRow *TInspection::CurrentClass() const
{
    // Only ClassIndex is range-checked against Classes; the school and grade indices need only be
    // non-negative.
    if (SchoolIndex < 0 || GradeIndex < 0 || ClassIndex < 0 || ClassIndex >= Classes.size())
        return nullptr;
    return &Classes.at(ClassIndex);
}

const TListRow *TInspection::CurrentStudent() const
{
    return StudentIndex >= 0 && StudentIndex < Students.size() ? &Students.at(StudentIndex) : nullptr;
}

// --- the cascade -------------------------------------------------------------------------

namespace
{

// Takes a freshly read list (none when its parent is not chosen or the read failed) and
// points at its first entry, or at none when it is empty.
template <class L> void takeList(L &list, int &index, DbResult<L> read)
{
    // A list that was not read (nullopt) becomes empty with index -1, so the fills below it also
    // read nothing.
    list = read.value_or(L());
    index = list.isEmpty() ? -1 : 0;
}

} // namespace

void TInspection::fillGrades()
{
    // Each fill reads its own list and calls the next one, so choosing a school reloads grades,
    // classes and students, each pointing at its first entry.
    const bool school = SchoolIndex >= 0 && SchoolIndex < Schools.size();
    takeList(Grades, GradeIndex, school ? FDb.Grades(Schools.at(SchoolIndex)) : std::nullopt);
    fillClasses();
}

void TInspection::fillClasses()
{
    const bool grade = SchoolIndex >= 0 && GradeIndex >= 0 && GradeIndex < Grades.size();
    takeList(Classes, ClassIndex,
             grade ? FDb.ClassesOf(Schools.at(SchoolIndex), Grades.at(GradeIndex)) : std::nullopt);
    fillStudents();
}

void TInspection::fillStudents()
{
    Students.clear();
    StudentIndex = -1;
    // A database error leaves the list as far as it got (empty here).
    const auto rows = classStudents();
    if (!rows)
        return;
    const int classId = CurrentClass()->id;
    for (const TStudentRow &r : *rows) {
        TListRow row{r.seat, r.name, r.state, false};
        // A kept list-only state replaces the database state only while that state still has a
        // sheet to mark, so a no-sheet or passed-over mark survives a reload.
        const auto kept = FListOnly.constFind({classId, r.seat});
        if (kept != FListOnly.cend() && HasSheetToMark(r.state))
            row.state = *kept;
        Students.append(row);
    }
}

bool TInspection::leaveSheet()
{
    // RowGone counts as left: only a failed save keeps the teacher on the sheet.
    return !SheetChanged || SaveStudent() != TStudentSave::Failed;
}

void TInspection::selectFirstStudent()
{
    if (!Students.isEmpty()) {
        StudentIndex = 0;
        // openSelected clears the sheet when the first row has none to open; the view is told
        // either way.
        openSelected();
    }
    FView.Changed();
}

void TInspection::fillSchools()
{
    Schools = FDb.Schools().value_or(QStringList());
    // A failed read gives an empty list, index -1, and empty lists all the way down.
    SchoolIndex = Schools.isEmpty() ? -1 : 0;
    fillGrades();
}

bool TInspection::FillSchools()
{
    return refill(&TInspection::fillSchools);
}

bool TInspection::refill(void (TInspection::*fill)())
{
    // The sheet is left before ClearSheet, because clearing drops any unsaved marking.
    if (!leaveSheet())
        return false;
    ClearSheet();
    (this->*fill)();
    selectFirstStudent();
    return true;
}

bool TInspection::reselect(int &index, int value, void (TInspection::*fill)())
{
    // Picking the entry already chosen does nothing, not even a reload.
    if (value == index)
        return true;
    if (!leaveSheet())
        return false;
    ClearSheet();
    index = value;
    (this->*fill)();
    selectFirstStudent();
    return true;
}

bool TInspection::FillGrades()
{
    return refill(&TInspection::fillGrades);
}

bool TInspection::FillClasses()
{
    return refill(&TInspection::fillClasses);
}

bool TInspection::FillStudents()
{
    return refill(&TInspection::fillStudents);
}

bool TInspection::SelectSchool(int index)
{
    return reselect(SchoolIndex, index, &TInspection::fillGrades);
}

bool TInspection::SelectGrade(int index)
{
    return reselect(GradeIndex, index, &TInspection::fillClasses);
}

bool TInspection::SelectClass(int index)
{
    return reselect(ClassIndex, index, &TInspection::fillStudents);
}

bool TInspection::SelectStudent(int row)
{
    if (row == StudentIndex)
        return true;
    if (!leaveSheet())
        return false;
    // An out-of-range row selects nothing, and openSelected then clears the sheet.
    StudentIndex = row >= 0 && row < Students.size() ? row : -1;
    openSelected();
    FView.Changed();
    return true;
}

void TInspection::openSelected()
{
    const TListRow *st = CurrentStudent();
    // Only handed-in, marked and partly marked rows have a sheet to open; any other state clears
    // it.
    if (st && (st->state == ssHandedIn || st->state == ssMarked || st->state == ssPartlyMarked)) {
        MarkingEnabled = true;
        OpenStudent();
    } else {
        ClearSheet();
    }
}

// --- the open sheet --------------------------------------------------------------------------

bool TInspection::ask(const QString &text, const QString &caption)
{
    if (FRunning) // what the run marked so far is stored before the teacher is asked
        commitRun();
    // The progress window is closed while the dialog is up and reopened only while a run goes on.
    FView.ProgressClose();
    const bool yes = FView.Ask(text, caption) == TButton::Yes;
    if (FRunning)
        FView.ProgressOpen();
    return yes;
}

void TInspection::setRowState(int state, bool saved)
{
    if (StudentIndex < 0 || StudentIndex >= Students.size())
        return;
    TListRow &row = Students[StudentIndex];
    row.state = state;
    row.saved = saved;
    // FListOnly is keyed by class id and seat. Any other state removes the entry, so the database
    // state shows again on the next reload.
    if (const TClassRow *cls = CurrentClass()) {
        if (state == ssNoSheet || state == ssPassedOver)
            FListOnly.insert({cls->id, row.seat}, state);
        else
            FListOnly.remove({cls->id, row.seat});
    }
}

void TInspection::passOver()
{
    setRowState(ssPassedOver, false);
    // Counted so that runEnded can report how many sheets a run passed over.
    ++FPassedInRun;
    ClearSheet();
}

TOpenResult TInspection::OpenStudent()
{
    const TClassRow *cls = CurrentClass();
    const TListRow *st = CurrentStudent();
    if (!cls || !st) {
        ClearSheet();
        return TOpenResult::Unusable;
    }
    const TSeatKey key = cls->SeatKey(st->seat);
    StudentFolderPath = StudentFolder(FDirRoot, key, st->name);
    // The loop ends only by return; continue reloads the same student after the teacher picks a
    // new sheet root.
    for (;;) {
        FSheetOpen = false;
        QString error;
        const TSheetLoad loaded = FSheet.LoadSheet(FStore, key, StudentFolderPath, &error);
        if (loaded == TSheetLoad::Missing) {
            ClearSheet();
            if (ask(u"该生(年级:"_s + key.grade + u" 班级:"_s + key.className + u" 座号:"_s +
                        QString::number(key.seat) + u")\r\n的试卷不存在，你要重新指定考生答卷位置吗？"_s,
                    u"提示"_s)) {
                QString folder = FSheetRoot;
                if (FView.ChooseSheetFolder(folder) && SetSheetRoot(folder)) {
                    FView.Changed();
                    continue;
                }
            }
            // A missing sheet is marked ssNoSheet in the list only and counted like a passed-over
            // one.
            setRowState(ssNoSheet, false);
            ++FPassedInRun;
            ClearSheet();
            return TOpenResult::Missing;
        }
        if (loaded == TSheetLoad::WrongFormat) {
            ClearSheet();
            FView.Show(error, u"错误"_s, MsgIcon::Error);
            passOver();
            return TOpenResult::Unusable;
        }
        if (loaded == TSheetLoad::Damaged || loaded == TSheetLoad::Unreadable) {
            ClearSheet();
            FView.Show(u"该生的试卷已损坏，不能批阅！"_s, u"错误"_s, MsgIcon::Error);
            passOver();
            return TOpenResult::Unusable;
        }
        if (loaded == TSheetLoad::FolderError) { // the release reported why
            passOver();
            return TOpenResult::Unusable;
        }
        const QString sheetGrade = FromGbk(FSheet.HeaderText(htGradeName));
        const QString sheetClass = FromGbk(FSheet.HeaderText(htClassName));
        const int sheetSeat = FSheet.Seat();
        // The header's grade, class and seat must all match the selected student, or the sheet is
        // not opened for marking.
        if (sheetSeat != key.seat || sheetGrade != key.grade || sheetClass != key.className) {
            ClearSheet();
            if (ask(u"试卷匹配错误，"_s + u"\r\n\r\n当前试卷  年级:"_s + sheetGrade + u" 班级:"_s +
                        sheetClass + u" 座号:"_s + QString::number(sheetSeat) + u"\r\n当前学生  年级:"_s +
                        key.grade + u" 班级:"_s + key.className + u" 座号:"_s + QString::number(key.seat) +
                        u"\r\n\r\n请要重新指定答卷的位置吗？"_s,
                    u"提示"_s)) {
                QString folder = FSheetRoot;
                if (FView.ChooseSheetFolder(folder) && SetSheetRoot(folder)) {
                    FView.Changed();
                    continue;
                }
            }
            passOver();
            return TOpenResult::Mismatch;
        }
        FSheetOpen = true;
        MarkingEnabled = true;
        SheetChanged = ScoreChanged = false;
        // Each kind's questions are numbered from 1 as the pupil saw them (the question
        // windows draw a question with its number).
        for (const quint8 kind : kDisplayOrder) {
            qint32 number = 0;
            // Example: a kind with three questions numbers them 1, 2, 3, whatever their GUIDs.
            for (TSubject *q = FSheet.First(kind); q; q = q->Next)
                q->Number = ++number;
        }
        // The sheet's marker, when it has one; a fresh sheet keeps the title typed last.
        if (const QByteArray marker = FSheet.HeaderText(htMarker); !marker.isEmpty())
            Teacher = FromGbk(marker);
        // 0 when the sheet has no question, in which case nothing is selected.
        CurrentGUID = FSheet.FirstGUID();
        if (CurrentGUID != 0)
            FView.SelectQuestion(CurrentGUID);
        FView.Changed();
        return TOpenResult::Opened;
    }
}

void TInspection::ClearSheet()
{
    // Resets every piece of the open-sheet state, including the score box and tip, so no score of
    // the old sheet can be stored into the next.
    FSheet.Clear();
    FSheetOpen = false;
    CurrentGUID = 0;
    SheetChanged = ScoreChanged = false;
    ScoreText = u"0"_s;
    RememberedScore = 0;
    TipText.clear();
    MarkingEnabled = false;
    ButtonsEnabled = false;
    FView.Changed();
}

TStudentSave TInspection::SaveStudent()
{
    // A pending score in the box is written into its question first, so the saved sheet holds it.
    if (ScoreChanged)
        StoreScore();
    const TClassRow *cls = CurrentClass();
    const TListRow *st = CurrentStudent();
    if (!cls || !st || !FSheetOpen || st->state == ssNoSheet || st->state == ssPassedOver)
        return TStudentSave::Saved;
    const int state = MarkedState(FSheet);
    if (!SheetChanged) {
        // Nothing changed: only the list state is refreshed from the sheet, keeping its saved
        // flag.
        setRowState(state, st->saved);
        FView.Changed();
        return TStudentSave::Saved;
    }
    // The student's row must still be there: a write to a row deleted meanwhile would
    // be lost (or, located by number, land on another student).
    const auto row = FDb.Student(cls->id, st->seat);
    // row is empty on a database error and holds no student when the row is gone; both cases are
    // checked in that order.
    if (!row) {
        FView.Show(u"阅卷结果没有保存：数据库错误！\r\n"_s + FDb.LastError(), u"错误"_s, MsgIcon::Error);
        return TStudentSave::Failed;
    }
    if (!*row) {
        FView.Show(u"该生的记录已不存在(座号:"_s + QString::number(st->seat) + u")，阅卷结果没有保存！"_s,
                   u"错误"_s, MsgIcon::Error);
        // The marking is dropped and the row is passed over, so leaving the sheet no longer tries
        // to save it.
        SheetChanged = false;
        setRowState(ssPassedOver, false);
        FView.Changed();
        return TStudentSave::RowGone;
    }
    // The sheet first: the row only ever tells what a stored sheet holds. A run's sheets
    // go into its class batch and are stored with their rows at the class's end.
    FSheet.SetHeaderText(htMarker, ToGbk(Teacher));
    if (FBatch ? !FBatch->Stage(*cls, st->seat, FSheet) : !FSheet.SaveSheet(FStore, cls->SeatKey(st->seat))) {
        if (!FBatch) // a run's batch tells the log itself
            qCWarning(lcMarking).noquote()
                << "the marked sheet of" << SeatText(cls->SeatKey(st->seat)) << "could not be stored";
        FView.Show(u"答卷保存错误，阅卷结果没有保存！"_s, u"错误"_s, MsgIcon::Error);
        return TStudentSave::Failed;
    }
    // Outside a run the scores are written right after the sheet; in a run they are written by the
    // batch at the class's end.
    if (!FBatch && !SaveStudentScores(FDb, cls->id, st->seat, FSheet)) {
        qCWarning(lcMarking).noquote() << "the scores of" << SeatText(cls->SeatKey(st->seat))
                                       << "could not be written:" << FDb.LastError();
        FView.Show(u"阅卷结果没有保存：数据库错误！\r\n"_s + FDb.LastError(), u"错误"_s, MsgIcon::Error);
        return TStudentSave::Failed;
    }
    SheetChanged = false;
    setRowState(state, true);
    FView.Changed();
    return TStudentSave::Saved;
}

// --- the question shown and the score box ---------------------------------------------------

qint32 TInspection::Points() const
{
    // 0 when no question is shown or the GUID is not on the sheet.
    const TSubject *q = CurrentGUID > 0 ? FSheet.FindQuestion(CurrentGUID) : nullptr;
    return q ? q->Points : 0;
}

bool TInspection::commitRun()
{
    // Outside a run, or with nothing staged, there is nothing to store, and this counts as
    // success.
    if (!FBatch || FBatch->IsEmpty())
        return true;
    const TClassBatch::TResult stored = FBatch->Commit();
    if (stored.Sheets && stored.Rows)
        return true;
    if (!stored.Sheets)
        FView.Show(u"答卷保存错误，阅卷结果没有保存！"_s, u"错误"_s, MsgIcon::Error);
    else
        FView.Show(u"阅卷结果没有保存：数据库错误！\r\n"_s + FDb.LastError(), u"错误"_s, MsgIcon::Error);
    // FStopped makes MarkClass, markEveryClass and runEnded stop without further messages.
    FStopped = true;
    // The list shows again what the database holds; a sheet still open keeps its marking
    // and is saved once more when left.
    if (FSheetOpen)
        SheetChanged = true;
    refreshStates();
    FView.Changed();
    return false;
}

DbResult<QList<TStudentRow>> TInspection::classStudents()
{
    const TClassRow *cls = CurrentClass();
    if (!cls)
        return std::nullopt;
    return FDb.StudentsOfClass(cls->id);
}

void TInspection::refreshStates()
{
    // On a database error the list stays as it was.
    const auto rows = classStudents();
    if (!rows)
        return;
    for (TListRow &row : Students) {
        // List-only states are kept. Other rows take the database state, and saved is cleared
        // because that state is not this session's save.
        if (row.state == ssNoSheet || row.state == ssPassedOver)
            continue;
        for (const TStudentRow &r : *rows) {
            if (r.seat == row.seat) {
                row.state = r.state;
                row.saved = false;
            }
        }
    }
}

void TInspection::ShowSubject(qint32 guid)
{
    // The previous question's box value is stored into it before CurrentGUID moves on.
    if (ScoreChanged)
        StoreScore();
    CurrentGUID = guid;
    TSubject *q = guid > 0 ? FSheet.FindQuestion(guid) : nullptr;
    if (!q) {
        ButtonsEnabled = false;
        ScoreText = u"0"_s;
        RememberedScore = 0;
        TipText.clear();
        FView.Changed();
        return;
    }
    // Typing questions show their score but cannot be scored through the box or the buttons.
    ButtonsEnabled = q->Kind != qkTyping;
    ScoreText = QString::number(q->Score);
    RememberedScore = q->Score;
    if (q->State == msByTeacher || q->State == msByMachine) {
        TipText = q->State == msByTeacher ? u"教师批阅"_s : u"机器批阅"_s;
        TipColor = kTeal;
    } else if (!PendingTip.isEmpty()) {
        TipText = PendingTip;
        TipColor = kFailTip;
        PendingTip.clear();
    } else {
        TipText = u"尚未批阅"_s;
        TipColor = kNavy;
    }
    FView.Changed();
}

void TInspection::ScoreEnter()
{
    // RememberedScore is the box value already counted in TotalScore; rememberScore adds only the
    // difference from it.
    RememberedScore = boxValue(ScoreText);
}

void TInspection::ScoreEdited(const QString &text)
{
    TSubject *q = CurrentGUID > 0 ? FSheet.FindQuestion(CurrentGUID) : nullptr;
    if (!q || !ButtonsEnabled)
        return;
    ScoreText = text;
    ScoreChanged = SheetChanged = true;
    bool number = false;
    const int v = boxValue(text, &number);
    // A non-number text is shown as 0 and counts as 0; an empty text counts as 0 but stays empty.
    if (!text.isEmpty() && !number)
        ScoreText = u"0"_s;
    rememberScore(v);
    markedByTeacher(q);
}

void TInspection::ScoreLeave()
{
    TSubject *q = CurrentGUID > 0 ? FSheet.FindQuestion(CurrentGUID) : nullptr;
    if (!q)
        return;
    bool number = false;
    int v = boxValue(ScoreText, &number);
    if (!number)
        ScoreText = u"0"_s;
    // Example: Points 5 and a box of 8 give 5, and TotalScore changes by 5 minus the remembered
    // score.
    if (v > q->Points) {
        v = q->Points;
        ScoreText = QString::number(v);
    }
    rememberScore(v);
    FView.Changed();
}

void TInspection::MarkRight()
{
    markWhole(true);
}

void TInspection::MarkWrong()
{
    markWhole(false);
}

void TInspection::markWhole(bool right)
{
    TSubject *q = CurrentGUID > 0 ? FSheet.FindQuestion(CurrentGUID) : nullptr;
    if (!q || !ButtonsEnabled)
        return;
    // Syncs the remembered score with the box first. Example: box 2, Points 5, right: remembered
    // 2, box 5, TotalScore rises by 3.
    ScoreEnter();
    ScoreText = right ? QString::number(q->Points) : u"0"_s;
    ScoreChanged = SheetChanged = true;
    ScoreLeave();
    markedByTeacher(q);
}

void TInspection::rememberScore(int v)
{
    if (v != RememberedScore) {
        // Summed as unsigned, so an overflow wraps. Example: total 10, remembered 2, new 5 gives
        // 13.
        FSheet.TotalScore = qint32(quint32(FSheet.TotalScore) + quint32(v - RememberedScore));
        RememberedScore = v;
    }
}

void TInspection::markedByTeacher(TSubject *q)
{
    q->State = msByTeacher;
    TipText = u"教师批阅"_s;
    TipColor = kTeal;
    FView.Changed();
    // With AutoNext or AutoInspector, each teacher mark moves straight to the next question.
    if (AutoNext || AutoInspector)
        NextQuestion();
}

void TInspection::StoreScore()
{
    // Leaving the box's rule first, so that TotalScore stays the sum of the scores even
    // when the question is left without the box losing the focus.
    ScoreLeave();
    ScoreChanged = false;
    if (TSubject *q = CurrentGUID > 0 ? FSheet.FindQuestion(CurrentGUID) : nullptr)
        q->Score = std::min(boxValue(ScoreText), q->Points);
}

void TInspection::NextQuestion()
{
    const bool skip = JumpIfInspectored || AutoInspector;
    if (AutoInspector) {
        if (ScoreChanged)
            StoreScore();
        CurrentGUID = 0;
        // In AutoInspector mode a whole run starts here. 0 means it stopped or had nothing to
        // show; a positive GUID is the question it stopped at, selected before moving past it.
        const qint32 a = MarkAll();
        if (a == 0)
            return;
        if (a > 0)
            FView.SelectQuestion(a);
    }
    if (CurrentGUID < 1)
        return;
    // At the end of the sheet it wraps to the first unmarked question; 0 from both means nothing
    // is left, and showQuestionOrNext offers the next student.
    const qint32 g = FSheet.NextSubject(CurrentGUID, skip);
    showQuestionOrNext(g != 0 ? g : FSheet.FirstUnmarked());
}

void TInspection::showQuestionOrNext(qint32 g)
{
    // Asks whether to open the next student; when the class has none left, it goes to the next
    // class.
    if (g == 0) {
        if (ask(u"试卷已批阅完成，你要打开下一份吗？"_s, u"提示"_s)) {
            if (!leaveSheet())
                return;
            if (!NextStudent())
                NextClass();
        }
        return;
    }
    FView.SelectQuestion(g);
}

void TInspection::PriorQuestion()
{
    const bool skip = JumpIfInspectored || AutoInspector;
    if (CurrentGUID < 1)
        return;
    const qint32 g = FSheet.PriorSubject(CurrentGUID, skip);
    // The backward mirror of NextQuestion, wrapping to the last unmarked question.
    showQuestionOrNext(g != 0 ? g : FSheet.LastUnmarked());
}

// --- runs and moves -------------------------------------------------------------------------

bool TInspection::rowHasSheet(int row) const
{
    return row >= 0 && row < Students.size() && HasSheetToMark(Students.at(row).state);
}

int TInspection::findSheetRow(int after) const
{
    const int n = int(Students.size());
    for (int i = 1; i <= n; ++i) {
        // Starts after `after` and ends on it. Example: 5 rows, after 3, checks 4, 0, 1, 2, 3;
        // after -1 checks 0 to 4.
        const int r = after < 0 ? i - 1 : (after + i) % n;
        if (rowHasSheet(r))
            return r;
    }
    return -1;
}

qint32 TInspection::MarkSheet()
{
    const TListRow *st = CurrentStudent();
    // 0 means nothing to mark here, -1 a sheet with no questions, and a positive GUID the question
    // where machine marking stopped.
    if (!st || !HasSheetToMark(st->state) || !FSheetOpen) {
        CurrentGUID = 0;
        return 0;
    }
    qint32 g = CurrentGUID;
    if (g == 0)
        g = FSheet.FirstGUID();
    if (g == 0) {
        CurrentGUID = -1;
        return -1;
    }
    if (g > 0) {
        // Machine marking continues from g, skipping marked questions, until MarkSubject declines
        // a question (left for the teacher), the sheet ends or the run is cancelled.
        while (FSheet.MarkSubject(g, StudentFolderPath)) {
            SheetChanged = true;
            g = FSheet.NextSubject(g, true);
            if (g <= 0 || FCancelled)
                break;
        }
    }
    CurrentGUID = g;
    FView.Changed();
    return g;
}

qint32 TInspection::MarkClass()
{
    // One more than the rows, so that the progress reaches its maximum only when the class is
    // done.
    const int maximum = int(Students.size()) + 1;
    FView.ProgressStudents(0, maximum);
    FView.Pump();
    // A nonzero GUID means the open sheet is taken up again from its current question.
    qint32 r = CurrentGUID;
    int n = 0;
    int lastRow = -1, visits = 0;
    for (;;) {
        if (r == 0) {
            if (CurrentStudent() && SheetChanged && SaveStudent() == TStudentSave::Failed) {
                FStopped = true;
                return 0;
            }
            CurrentGUID = 0;
            if (FCancelled)
                return 0;
            // NextStudent stays on the current row while that row still has a sheet to mark, so a
            // sheet whose state did not change comes back; visits counts this.
            if (!NextStudent()) { // the class is done: its sheets and rows are stored
                commitRun();
                FView.ProgressStudents(maximum, maximum);
                return 0;
            }
            if (FStopped)
                return 0;
            // A sheet is taken again at most once (a run started in its middle marks the
            // questions before that point then); a row whose state cannot change is passed
            // over instead of being marked for ever.
            visits = StudentIndex == lastRow ? visits + 1 : 0;
            // Example: the same row three times in a row gives visits 0, 1, 2; at 2 it is passed
            // over.
            if (visits > 1) {
                passOver();
                continue;
            }
        }
        ++n;
        FView.ProgressStudents(n, maximum);
        if (const TClassRow *cls = CurrentClass(); cls && CurrentStudent())
            FView.ProgressInfo(cls->grade + u'(' + classPart(cls->name, true) + u")班 "_s +
                               CurrentStudent()->name);
        FView.Pump();
        lastRow = StudentIndex;
        r = MarkSheet();
        if (r == -1) { // a sheet without questions: nothing to mark, passed over
            passOver();
            r = 0;
        }
        if (CurrentStudent() && SheetChanged && SaveStudent() == TStudentSave::Failed) {
            FStopped = true;
            return 0;
        }
        if (FStopped)
            return 0;
        // A positive GUID ends the class run at a question for the teacher.
        if (r != 0 || FCancelled)
            return r;
    }
}

qint32 TInspection::MarkAll()
{
    // The sheet open now may hold the teacher's own marking: it is stored on its own first.
    if (CurrentStudent() && SheetChanged && SaveStudent() == TStudentSave::Failed)
        return 0;
    // A fresh batch for the run. It is reset after the final commit, so saves after the run write
    // directly.
    FBatch = std::make_unique<TClassBatch>(FDb, FStore);
    FRunning = true;
    FCancelled = false;
    FStopped = false;
    FPassedInRun = 0;
    FView.ProgressOpen();
    const qint32 a = markEveryClass();
    FView.Pump();
    // Stopped, cancelled or at a question: what the run marked is stored before anything
    // is shown.
    commitRun();
    FBatch.reset();
    const bool cancelled = FCancelled;
    FView.ProgressClose();
    FRunning = false;
    FView.Changed();
    return runEnded(a, cancelled);
}

bool TInspection::moveOn()
{
    // The previous class's batch is stored before the lists move on, so each batch holds one
    // class.
    if (!leaveSheet() || !commitRun()) {
        FStopped = true;
        return false;
    }
    ClearSheet();
    return true;
}

qint32 TInspection::markEveryClass()
{
    // The class count only sizes the progress bar; the walk itself follows the Schools, Grades and
    // Classes lists.
    const int classCount = int(FDb.AllClasses().value_or(QList<TClassRow>()).size());
    const int maximum = classCount + 1;
    int step = 0;
    qint32 a = 0;
    bool done = false;
    auto visit = [&]() {
        ++step;
        FView.ProgressClasses(step, maximum);
        FView.Pump();
        if (FCancelled)
            return true;
        a = MarkClass();
        // True stops the walk: a question needs the teacher, or the run was cancelled or stopped.
        return a != 0 || FCancelled || FStopped;
    };
    // From the class shown on, going round each list; every class after the first is
    // reached through moveOn.
    const int schools = int(Schools.size());
    // Only the first school and grade start at the shown index; later ones start at 0. Example: 3
    // classes, ClassIndex 1: visits 1, 2, 0.
    const int s0 = std::max(SchoolIndex, 0);
    const int g0 = std::max(GradeIndex, 0);
    const int c0 = std::max(ClassIndex, 0);
    for (int i = 0; i < schools && !done; ++i) {
        if (i > 0) {
            if (!moveOn())
                break;
            SchoolIndex = (s0 + i) % schools;
            fillGrades();
        }
        const int grades = int(Grades.size());
        const int gs = i == 0 ? g0 : 0;
        for (int j = 0; j < grades && !done; ++j) {
            if (i > 0 || j > 0) {
                if (!moveOn()) {
                    done = true;
                    break;
                }
                GradeIndex = (gs + j) % grades;
                fillClasses();
            }
            const int classes = int(Classes.size());
            const int cs = i == 0 && j == 0 ? c0 : 0;
            for (int k = 0; k < classes && !done; ++k) {
                if (i > 0 || j > 0 || k > 0) {
                    if (!moveOn()) {
                        done = true;
                        break;
                    }
                    ClassIndex = (cs + k) % classes;
                    fillStudents();
                    FView.Changed();
                }
                done = visit();
            }
        }
        FView.ProgressClasses(maximum, maximum);
    }
    return a;
}

qint32 TInspection::runEnded(qint32 a, bool cancelled)
{
    // FStopped: the error was already shown and the open sheet keeps its marking.
    if (FStopped)
        return 0; // the error was shown; the open sheet keeps its marking
    if (cancelled) {
        FView.Show(u"自动阅卷尚未完成：被用户取消！"_s, u"提示"_s, MsgIcon::Information);
        return a > 0 ? a : 0;
    }
    if (a > 0) {
        // The tip is kept for ShowSubject. For choice, fill-in and operate questions it is also
        // shown at once.
        PendingTip = u"机器阅卷失败"_s;
        const int kind = KindOfGUID(a);
        if (kind == qkChoice || kind == qkFillIn || kind == qkOperate) {
            TipText = PendingTip;
            TipColor = kFailTip;
        }
    } else if (a == 0) {
        // The end message reports the number of sheets passed over or missing during the run, if
        // any.
        if (FPassedInRun == 0)
            FView.Show(u"试卷已全部批阅完成！"_s, u"提示"_s, MsgIcon::Information);
        else
            FView.Show(u"自动阅卷已结束，有 "_s + QString::number(FPassedInRun) +
                           u" 份试卷不存在或无法批阅，已在列表中标出。"_s,
                       u"提示"_s, MsgIcon::Information);
    }
    return a;
}

bool TInspection::NextStudent()
{
    if (Students.isEmpty())
        return false;
    // With no row selected, the first row is tried first.
    if (StudentIndex < 0 && !SelectStudent(0))
        return false;
    if (rowHasSheet(StudentIndex))
        return true;
    // Wraps round the class, ending on the current row; -1 when no row has a sheet to mark.
    const int r = findSheetRow(StudentIndex);
    if (r < 0)
        return false;
    return SelectStudent(r);
}

bool TInspection::findInClasses(int startClass, bool skipStart)
{
    // Each class tried is loaded into the lists. When none has a sheet, the lists are left at the
    // last one tried, and callers put the selection back with restore.
    return goRound(int(Classes.size()), startClass, skipStart, [this](int c) {
        ClassIndex = c;
        fillStudents();
        const int r = findSheetRow(-1);
        if (r < 0)
            return false;
        StudentIndex = r;
        openSelected();
        FView.Changed();
        return true;
    });
}

bool TInspection::findInGrades(int startGrade, bool skipStart)
{
    return goRound(int(Grades.size()), startGrade, skipStart, [this](int g) {
        GradeIndex = g;
        fillClasses();
        return findInClasses(-1, false);
    });
}

bool TInspection::scanGrades()
{
    // Tries the other grades of the current school, the current grade last among none (it is
    // skipped).
    return GradeIndex >= 0 && findInGrades(GradeIndex, true);
}

bool TInspection::scanSchools()
{
    // Tries every other school, each from its first grade and class.
    return SchoolIndex >= 0 && goRound(int(Schools.size()), SchoolIndex, true, [this](int s) {
               SchoolIndex = s;
               fillGrades();
               return findInGrades(-1, false);
           });
}

void TInspection::restore(int school, int grade, int cls)
{
    SchoolIndex = school;
    fillGrades();
    // Out-of-range indices keep the first entries that the fills chose.
    if (grade >= 0 && grade < Grades.size()) {
        GradeIndex = grade;
        fillClasses();
        if (cls >= 0 && cls < Classes.size()) {
            ClassIndex = cls;
            fillStudents();
        }
    }
    selectFirstStudent();
}

bool TInspection::NextClass()
{
    if (!leaveSheet())
        return false;
    ClearSheet();
    const int s = SchoolIndex, g = GradeIndex, c = ClassIndex;
    // The search order is the later classes of this grade, then the other grades, then the other
    // schools; when all fail, the old selection is restored.
    if ((c >= 0 && findInClasses(c, true)) || scanGrades() || scanSchools())
        return true;
    restore(s, g, c);
    return false;
}

bool TInspection::NextGrade()
{
    if (!leaveSheet())
        return false;
    ClearSheet();
    const int s = SchoolIndex, g = GradeIndex;
    if (scanGrades() || scanSchools())
        return true;
    restore(s, g, 0);
    return false;
}

bool TInspection::NextSchool()
{
    if (!leaveSheet())
        return false;
    ClearSheet();
    const int s = SchoolIndex;
    if (scanSchools())
        return true;
    restore(s, 0, 0);
    return false;
}

void TInspection::NextStudentButton()
{
    if (!leaveSheet())
        return;
    // The next class is offered only when no row of this class has a sheet left.
    if (!NextStudent() && ask(u"本班的试卷已批阅完成，你要打开下一班的吗？"_s, u"提示"_s))
        NextClass();
}

void TInspection::AutoInspectorAll()
{
    if (ScoreChanged)
        StoreScore();
    const qint32 a = MarkAll();
    // A positive GUID shows the question where the run stopped.
    if (a > 0)
        FView.SelectQuestion(a);
}

} // namespace exam
