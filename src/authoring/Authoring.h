#pragma once
// The authoring window without widgets: the open paper set, the edited paper, the window's
// state and every flow of the window as a call. Messages and Yes/No questions go to a
// TAuthorUi, a prompter that the window (the standard boxes) or a test (a script) answers.
#include "Messages.h"
#include "Papermuster.h"
#include "Questionfields.h"
#include "Subjects.h"

#include <QByteArray>
#include <QDateTime>
#include <QLockFile>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace exam
{

class TQuestionMenu;

class TAuthorUi : public TPrompter
{
public:
    // The question on screen goes into the paper (points box applied, editor stored) when
    // it has edits not yet stored; called before a save.
    virtual void FlushEditor() {}
};

// What the window selects, for the enabling of its actions.
struct TSelection {
    bool GradeNode = false; // a grade node of the tree
    bool ListItem = false;  // an item of the list
    bool Question = false;  // a question (not a group) of the question menu
};

struct TActions {
    bool Save = false, NewGrade = false, NewPaper = false, OpenPaper = false, Import = false;
    bool DeleteGrade = false, DeletePaper = false, SwitchView = false;
    bool Add = false, Insert = false, Modify = false, Delete = false;
};

// What a flow asks the window to start next.
enum class TNext { None, NewGrade, NewPaper, OpenPaper };

// Names, sizes and times of a folder's files (the marker file left out).
using TFolderListing = QMap<QString, QPair<qint64, qint64>>;
TFolderListing ListFolder(const QString &folder);

// The paper-set file name of the new-set dialog: ".TX" appended unless the name ends in
// ".tx" in any case; empty when the name is empty or not a valid name.
QString PaperSetFileName(const QString &name);
// The student-folder dialog's check of a chosen folder: empty when it may be used, else the
// message ("根目录不能作为临时文件夹！" or "请删除“folder”中的所有的文件及文件夹！").
QString StudentFolderRefusal(const QString &folder);
// The default student folder.
QString DefaultStudentDir();

// The window's state (paper view or paper-set view, the shown kind, editing, what is not yet
// saved) is read through functions; every public call that changes what Enabled() answers
// announces it with StateChanged, so the window sets its actions when, and only when, they may
// have changed.
class TAuthoring : public QObject
{
    Q_OBJECT
public:
    TAuthoring(TAuthorUi *ui, TPaperTree *tree = nullptr, TPaperList *list = nullptr,
               TQuestionMenu *menu = nullptr);
    ~TAuthoring() override;

    // Start: "TMPDIR" read from the settings. Close: the save check (false: the window stays),
    // the paper ended, "TMPDIR" written.
    void Start();
    bool Close();

    // Paper-set files.
    bool OpenFile(const QString &path);    // after the save check
    TNext CreateFile(const QString &path); // after the save check and the dialog
    TNext NewGrade(const QString &name);
    TNext NewPaper(const QString &gradeNode, const QString &name, const QStringList &listCaptions);
    bool DeleteGrade(const QString &grade, bool listHasItems);
    bool DeletePaper(const QString &grade, const QString &paper);
    bool RenamePaper(const QString &grade, const QString &oldName, const QString &newName);

    // The edited paper.
    bool OpenPaper(const QString &grade, const QString &paper);
    bool SaveCheck();
    bool Save();
    // Where the last save spent its time (the benchmark prints the parts).
    struct TSaveTimes {
        qint64 ListingNs = 0;   // the student folder listed for packing
        qint64 QuestionsNs = 0; // the questions written
        qint64 ReadingNs = 0;   // the folder's files read into the paper
        qint64 WritingNs = 0;   // the paper written into the set, durably
        qint64 RelistingNs = 0; // the folder listed again, to notice later changes
    };
    const TSaveTimes &LastSaveTimes() const { return FSaveTimes; }
    bool PaperCurrent() const { return !EditedPaper.isEmpty(); }
    QString EditedGrade() const { return FromGbkName(EditedGradeName); }
    QString EditedPaperName() const { return FromGbkName(EditedPaper); }
    QString EditedFile() const { return EditedFileName; }

    // The student folder: a new one takes the open paper's files along.
    bool SetStudentDir(const QString &folder);
    QString StudentDir() const { return FStudentDir; }
    // "更新考生文件夹内容": the caller opens the folder in the shell.
    void FolderOpened();
    // The folder's files differ from those listed at the paper's open or last save.
    bool FolderChanged() const;

    // Boxes of the window that go into the paper header.
    void SetTeacher(const QString &text);
    void SetExamTime(const QString &text);
    void SetOwnClock(bool on);
    QString Teacher() const { return FTeacher; }
    QString ExamTimeText() const { return FExamTime; }
    bool OwnClock() const { return FOwnClock; }

    // Questions.
    qint32 AddQuestion(qint32 beforeGuid = -1); // insert before a question; -1 appends
    void DeleteQuestion(qint32 guid);
    void StoreQuestion(qint32 guid, const TQuestionFields &fields);
    void SetPoints(qint32 guid, int points);

    // The window's state. The paper view shows the edited paper, else the paper set is shown.
    bool PaperView() const { return FPaperView; }
    void ToggleView();
    // The kind whose editor is shown (and whose questions Add and Insert make).
    int CurrentKind() const { return FCurrentKind; }
    void SetCurrentKind(int kind);
    // The shown question's editor takes edits (after Add, Insert or Modify).
    bool Editing() const { return FEditing; }
    void SetEditing(bool on);
    // Edits not yet in the paper (the shown question) and not yet saved (the paper).
    bool IsQuestionDirty() const { return QuestionDirty; }
    bool IsPaperDirty() const { return PaperDirty; }
    // An edit of the shown question: the question and the paper are changed.
    void Touch();
    // The shown question went into the paper: nothing of it is left to store.
    void QuestionStored();
    // Puts back what a refill of the editors found (the editors' own signals count no edit).
    void SetDirty(bool question, bool paper);
    TActions Enabled(const TSelection &sel) const;

    TPaperMuster &Muster() { return *FMuster; }
    TSubjects &Paper() { return *FPaper; }

signals:
    // What Enabled() answers for a selection may have changed.
    void StateChanged();

private:
    // Announces a change of the state when the call it guards ends (nested calls announce once).
    class TAnnounce;
    struct TState {
        bool PaperView, FileOpen, PaperCurrent, Editing, QuestionDirty, PaperDirty;
        int CurrentKind;
        bool operator==(const TState &) const = default;
    };
    TState State() const;

    static QString FromGbkName(const QByteArray &name);
    void EndPaper();
    bool ClaimFolder();
    void ReleaseFolder();
    // (Named as the save calls it.)
    TFolderListing listing() const;

    TAuthorUi *FUi;
    std::unique_ptr<TPaperMuster> FMuster;
    std::unique_ptr<TSubjects> FPaper;
    QString FStudentDir;
    std::unique_ptr<QLockFile> FFolderLock;
    TFolderListing FListed;
    TSaveTimes FSaveTimes;
    // Named as the save uses them.
    QString EditedFileName;
    QByteArray EditedGradeName;
    QByteArray EditedPaper;
    bool QuestionDirty = false;
    bool PaperDirty = false;
    QString FTeacher = QStringLiteral("老师");
    QString FExamTime = QStringLiteral("30");
    bool FOwnClock = true;
    bool FPaperView = false;
    int FCurrentKind = qkChoice;
    bool FEditing = false;
    int FAnnouncing = 0; // depth of the guarded calls under way
};

// The import dialog's source paper set and the copy of papers into the authoring window's set.
class TImporter
{
public:
    TImporter(TAuthorUi *ui, TPaperMuster &destination, TPaperTree *tree = nullptr,
              TPaperList *list = nullptr);
    // "打开文件": false with the message when the file is missing or cannot be opened.
    bool OpenSource(const QString &path);
    TPaperMuster &Source() { return FSource; }
    // The name a paper gets in the destination grade: name, name1, name2, ... name100000;
    // empty when all of them are taken.
    static QByteArray TargetName(const QByteArray &name,
                                 const std::function<bool(const QByteArray &)> &exists);
    // Copies the papers (in order) from the source grade into the destination grade; returns
    // the number copied. between(i) runs before each paper; false stops there.
    int Import(const QString &sourceGrade, const QStringList &papers, const QString &destinationGrade,
               const std::function<bool(int)> &between = {});

private:
    TAuthorUi *FUi;
    TPaperMuster &FDest;
    TPaperMuster FSource;
};

} // namespace exam
