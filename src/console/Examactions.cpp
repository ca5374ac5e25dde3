// The main window's per-student actions and views on the exam session: the class label,
// forcing a hand-in, a re-exam, the records added during an exam, the answer-sheet root.
#include "Session.h"

#include <QLockFile>

#include "Consoledebug.h"
#include "Serverdata.h"
#include "Settings.h"

namespace exam
{

using namespace Qt::StringLiterals;

QString TExamSession::ClassLabel() const
{
    if (!FExamRunning)
        return u"请单击“开始考试”按钮"_s;
    if (!FParams.isOneClass || FParams.tk) {
        if (FGradeList.isEmpty())
            return u"该试卷集没有可用试卷"_s;
        return u"允许以下年级的考生参加考试："_s + FGradeList.join(u"；"_s);
    }
    return u"年级:"_s + FParams.grade + u"  班别:"_s + FParams.className;
}

namespace
{

int seatOf(const QString &text)
{
    bool ok = false;
    const int seat = text.toInt(&ok);
    return ok ? seat : -1;
}

} // namespace

QString TExamSession::ForceHandInQuestion(int row) const
{
    if (row < 0 || row >= FRoster.Count())
        return QString();
    const QStringList &c = FRoster.At(row).cells;
    if (FRoster.TK())
        return u"你真的要强迫准考证号为 "_s + c.value(0) + u" 的考生交卷吗？"_s;
    if (FRoster.IsOneClass())
        return u"你真的要强制“"_s + c.value(1) + u"”交卷吗？"_s;
    return u"你真的要强迫考生："_s + c.value(3) + u" 交卷吗？"_s;
}

bool TExamSession::CanForceHandIn(int row) const
{
    if (row < 0 || row >= FRoster.Count())
        return false;
    // The pupil is in the exam: his row reads "正在考试", or "答卷未收" after a hand-in
    // that was refused (forcing him again is then what the teacher wants).
    return IsInExamState(FRoster.At(row).state);
}

bool TExamSession::ForceHandIn(int row)
{
    if (row < 0 || row >= FRoster.Count())
        return false;
    const QStringList c = FRoster.At(row).cells;
    bool found = false;
    if (FRoster.TK())
        found = FRoster.FindByAllowID(c.value(0));
    else if (FRoster.IsOneClass())
        found = FRoster.FindBySeat(seatOf(c.value(0)));
    else
        found = FRoster.FindStudent({FParams.school, c.value(0), c.value(1), seatOf(c.value(2))});
    if (!found)
        return false;
    FNet->Send(FRoster.GetIP(), MSG_FORCE_HAND_IN, ForceHandInBody());
    return true;
}

QString TExamSession::ReExamKeepFolder(const QDateTime &when)
{
    return u"重考前/"_s + when.toString(u"yyyyMMdd-HHmmss"_s);
}

bool TExamSession::ReExam(const TSeatKey &key, int classId, const QString &keepFolder)
{
    // The old sheet is kept first: a re-exam that cannot keep it changes nothing, so the
    // next hand-in never replaces the only copy of the old work.
    const auto kept = FStore.KeepAside(key, keepFolder);
    if (!kept) {
        report(u"答卷无法转存，不能重考：%1 %2 %3 %4号"_s.arg(key.school, key.grade, key.className)
                   .arg(key.seat));
        return false;
    }
    if (!kept->isEmpty())
        qCInfo(lcConsole).noquote() << "re-exam of" << key.school << key.grade << key.className << "seat"
                                    << key.seat << "- the old sheet is kept in" << *kept;
    // The old scores go with the old sheet: a pupil to be examined again has none.
    TStudentRow reset;
    reset.classId = classId;
    reset.seat = key.seat;
    reset.state = ssNotLoggedIn; // the five score columns 0
    if (!FDb->SetScores(reset))
        report(FDb->LastError());
    bool found = false;
    if (!FParams.isOneClass)
        found = FRoster.FindStudent(key);
    // A seat alone names a student only in the roster of the one exam class: in any other
    // class it would reset someone else, who could then sit again over his own sheet.
    if (!found && FParams.isOneClass && FExamRunning && !FParams.tk && key.school == FParams.school &&
        key.grade == FParams.grade && key.className == FParams.className)
        found = FRoster.FindBySeat(key.seat);
    if (found)
        FRoster.SetState(ssNotLoggedIn);
    return true;
}

bool TExamSession::AddMissingClassStudents()
{
    if (!FExamRunning || !FParams.isOneClass || FParams.tk || FParams.classId == -1)
        return true;
    const auto rows = FDb->StudentsOfClass(FParams.classId);
    if (!rows) {
        report(FDb->LastError());
        return false;
    }
    for (const TStudentRow &r : *rows) {
        bool present = false;
        for (int i = 0; i < FRoster.Count() && !present; ++i)
            present = FRoster.At(i).seat == r.seat;
        if (present)
            continue;
        const int state = IsFinishedState(r.state) ? r.state : int(ssNotLoggedIn);
        FRoster.SetClassStudent(r.seat, r.name, QString(), QStringLiteral("..."), state, r.allowId);
    }
    return true;
}

bool TExamSession::SetAnswerSheetRoot(const QString &folder)
{
    const QString old = FStore.Root();
    if (!FStore.SetRoot(folder))
        return false;
    // A console that holds its store keeps holding it under the new root, or stays on the old.
    if (FStoreLock) {
        std::unique_ptr<QLockFile> held = std::move(FStoreLock);
        if (!LockStore()) {
            FStoreLock = std::move(held);
            FStore.SetRoot(old);
            return false;
        }
    }
    FSettings.DJFile = folder;
    return true;
}

} // namespace exam
