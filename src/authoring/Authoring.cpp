/*
 * Drives the editing of exam papers kept in a paper-set file: a TPaperMuster opens the set, its
 * grades and its papers, while a TSubjects holds the one edited paper, loaded from and saved back
 * to the set, with its attached files released into a student folder. Before a paper loads, that
 * folder is claimed under a lock file keyed by its path, and its listing is taken after each open
 * and save so that outside changes count as edits. Every public action runs inside a TAnnounce
 * guard, and StateChanged is emitted once, when the outermost guard ends with a state different
 * from the one it started with. TImporter copies papers byte for byte from a second set and
 * renames them when a name clashes.
 */
#include "Authoring.h"

#include "Authoringdebug.h"
#include "Deldir.h"
#include "Enumfile.h"
#include "Examerror.h"
#include "Forcedirectories.h"
#include "Gbk.h"
#include "Installroot.h"
#include "Named.h"
#include "Settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace exam
{

using namespace Qt::StringLiterals;

namespace
{

const QString kPrompt = u"提示"_s;
const QString kError = u"错误"_s;
// Shown whenever the student folder cannot be claimed or moved.
const QString kFolderError = u"临时文件夹(考生文件夹)建立错误！"_s;

// Recreates the tree under `to`, creating `to` and its parents first, and stops at the first entry
// that fails, leaving what was already copied in place. A link to a folder is not walked but
// passed to QFile::copy, and a target file that already exists makes QFile::copy fail.
bool copyTree(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        const QString target = to + u'/' + fi.fileName();
        if (fi.isDir() && !fi.isSymLink()) {
            if (!copyTree(fi.filePath(), target))
                return false;
        } else if (!QFile::copy(fi.filePath(), target)) {
            return false;
        }
    }
    return true;
}

// A paper's bytes as stored, whatever its header says.
bool readRaw(TPaperMuster &m, QByteArray &out)
{
    // The first call, with no buffer, only reports the size; the second fills the buffer.
    qint64 size = 0;
    if (!m.ReadPaper(nullptr, size))
        return false;
    out.resize(qsizetype(size));
    // A TExamError from the filling read is swallowed and the buffer kept, so a paper whose header
    // names another version is still copied unchanged.
    try {
        if (!m.ReadPaper(out.data(), size))
            return false;
    } catch (const TExamError &) {
        // another version: copied byte for byte all the same
    }
    // The size is passed by reference, so this trims the buffer to the count the read reported.
    out.resize(qsizetype(size));
    return true;
}

} // namespace

#ifdef Q_OS_UNIX
namespace
{
// One folder's entries into `out`, each looked up from the open folder (no path walk per
// file, and the times taken as the file system keeps them, without a time-zone
// conversion); real sub-folders, not links to folders, are listed in turn. Takes dirFd.
void listInto(int dirFd, const QString &prefix, TFolderListing &out)
{
    // On success the DIR stream takes over dirFd and closedir releases it, and on failure it is
    // closed here, so every descriptor passed in is closed exactly once.
    DIR *d = ::fdopendir(dirFd);
    if (!d) {
        ::close(dirFd);
        return;
    }
    // All lookups below are relative to this descriptor, so no full path is resolved for each
    // file.
    const int fd = ::dirfd(d);
    while (const dirent *e = ::readdir(d)) {
        const char *n = e->d_name;
        // Skips "." and ".." only.
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        const QString rel = prefix + QFile::decodeName(n);
        // The marker is left out only at the top level; a file of that name deeper down has a
        // prefix and is listed.
        if (prefix.isEmpty() && rel == QLatin1String(kMarkerFileName))
            continue;
        struct stat st {};
        // A dangling link is not found and is recorded with size 0 and time 0.
        const bool found = ::fstatat(fd, n, &st, 0) == 0; // a link counts as what it points to
        const bool isDir = found && S_ISDIR(st.st_mode);
        // The time is in nanoseconds and is only compared, never shown: 2 s and 5 ns give
        // 2000000005.
        const qint64 time = found ? qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec : 0;
        out.insert(rel, {isDir ? -1 : (found ? qint64(st.st_size) : 0), time});
        // Whether to walk depends on the entry itself, not on what it points to; a file system
        // that reports DT_UNKNOWN falls back to a stat that does not follow links.
        bool walk = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            struct stat own {};
            walk = ::fstatat(fd, n, &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(own.st_mode);
        }
        if (walk) {
            // O_NOFOLLOW makes the open fail if the name has since become a link, and a folder
            // that cannot be opened is skipped without notice. The sub-folder's descriptor is
            // owned by the recursive call.
            const int sub = ::openat(fd, n, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0)
                listInto(sub, rel + u'/', out);
        }
    }
    ::closedir(d);
}
} // namespace

// A folder that cannot be opened yields an empty listing; keys are relative paths joined with '/',
// and folders carry -1 as their size.
TFolderListing ListFolder(const QString &folder)
{
    TFolderListing out;
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        listInto(fd, QString(), out);
    return out;
}
#else
// Same shape as the Unix listing, but the times are milliseconds since the epoch; the marker only
// matches at the top level because deeper paths contain a separator.
TFolderListing ListFolder(const QString &folder)
{
    TFolderListing out;
    const QDir root(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo fi = it.fileInfo();
        const QString rel = root.relativeFilePath(fi.filePath());
        if (rel == QLatin1String(kMarkerFileName))
            continue;
        out.insert(rel, {fi.isDir() ? -1 : fi.size(), fi.lastModified().toMSecsSinceEpoch()});
    }
    return out;
}
#endif

// Returns an empty string for an empty or invalid name; "math" becomes "math.TX", while "a.tx" in
// any letter case is kept as it is.
QString PaperSetFileName(const QString &name)
{
    if (name.isEmpty() || !IsValidName(name))
        return QString();
    if (name.endsWith(u".tx"_s, Qt::CaseInsensitive))
        return name;
    return name + u".TX"_s;
}

// An empty result means the folder is accepted. A trailing separator or a root path is refused, as
// is a folder holding any entry, hidden ones included, and that refusal names the folder.
QString StudentFolderRefusal(const QString &folder)
{
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (folder.endsWith(u'/') || folder.endsWith(u'\\') || QDir(clean).isRoot())
        return u"根目录不能作为临时文件夹！"_s;
    if (!QDir(clean).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        return u"请删除“"_s + folder + u"”中的所有的文件及文件夹！"_s;
    return QString();
}

QString DefaultStudentDir()
{
    return BaseFolder() + u"/临时文件夹"_s;
}

// Counts nesting in FAnnouncing and compares the full state taken at construction. For example,
// Close calls SaveCheck and EndPaper under guards of their own, yet only Close's guard emits, and
// only once.
class TAuthoring::TAnnounce
{
public:
    explicit TAnnounce(TAuthoring &a) : FAuthoring(a), FBefore(a.State()) { ++a.FAnnouncing; }
    ~TAnnounce()
    {
        if (--FAuthoring.FAnnouncing == 0 && FAuthoring.State() != FBefore)
            emit FAuthoring.StateChanged();
    }
    TAnnounce(const TAnnounce &) = delete;
    TAnnounce &operator=(const TAnnounce &) = delete;

private:
    TAuthoring &FAuthoring;
    const TState FBefore;
};

// Holds everything the action states are derived from, so two snapshots that compare equal mean
// nothing visible changed.
TAuthoring::TState TAuthoring::State() const
{
    return {FPaperView, FMuster->IsOpen(), PaperCurrent(), FEditing, QuestionDirty, PaperDirty, FCurrentKind};
}

TAuthoring::TAuthoring(TAuthorUi *ui, TPaperTree *tree, TPaperList *list, TQuestionMenu *menu)
    : FUi(ui), FMuster(std::make_unique<TPaperMuster>(tree, list)),
      FPaper(std::make_unique<TSubjects>(menu, QString(), ui))
{
    // Stays the default until Start reads the saved setting.
    FStudentDir = DefaultStudentDir();
}

TAuthoring::~TAuthoring()
{
    // Ending the paper also removes the marked folder and drops its lock.
    EndPaper();
}

QString TAuthoring::FromGbkName(const QByteArray &name)
{
    return FromGbk(name);
}

void TAuthoring::Start()
{
    const TAnnounce announce(*this);
    auto settings = OpenSettings();
    const QString dir = settings->value(u"TMPDIR"_s).toString();
    // A missing or empty setting falls back to the default folder.
    FStudentDir = dir.isEmpty() ? DefaultStudentDir() : dir;
}

bool TAuthoring::Close()
{
    const TAnnounce announce(*this);
    // SaveCheck only fails when a save the user asked for fails, and in that case everything stays
    // open.
    if (!SaveCheck())
        return false;
    EndPaper();
    FMuster->CloseFile();
    auto settings = OpenSettings();
    settings->setValue(u"TMPDIR"_s, FStudentDir);
    settings->sync(); // a failure to write is ignored
    return true;
}

// --- the student folder ---------------------------------------------------------------

bool TAuthoring::ClaimFolder()
{
    // Only a missing, empty or marked folder is prepared (preparing empties it), and only
    // by the one process that holds its lock.
    const QFileInfo fi(FStudentDir);
    // An existing plain file, or a folder that holds unmarked content, is never usable.
    bool usable =
        !fi.exists() ||
        (fi.isDir() &&
         (IsMarkedFolder(FStudentDir) ||
          QDir(FStudentDir).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)));
    if (usable && !IsProtectedFolder(FStudentDir)) {
        // The key is the SHA-1 hex of the cleaned absolute path, so "x/../work" and "work" share
        // one lock.
        const QString key =
            QString::fromLatin1(QCryptographicHash::hash(QDir::cleanPath(fi.absoluteFilePath()).toUtf8(),
                                                         QCryptographicHash::Sha1)
                                    .toHex());
        QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (base.isEmpty())
            base = QDir::tempPath();
        auto lock = std::make_unique<QLockFile>(base + u"/papersmith-"_s + key + u".lock"_s);
        lock->setStaleLockTime(0);
        // A timeout of 0 does not wait: if another process holds the lock, the claim fails at
        // once.
        if (lock->tryLock(0)) {
            FFolderLock = std::move(lock);
            // The paper is only given the folder once the lock is held.
            FPaper->StudentDir = FStudentDir;
            return true;
        }
    }
    // An unusable, protected or locked folder all produce the same message.
    qCWarning(lcAuthoring) << "no working folder could be claimed for the paper";
    FUi->Show(kFolderError, kError, MsgIcon::Error);
    return false;
}

void TAuthoring::ReleaseFolder()
{
    // The paper's folder is cleared before the lock is dropped.
    FPaper->StudentDir.clear();
    FFolderLock.reset();
}

TFolderListing TAuthoring::listing() const
{
    // With no current paper the listing is empty.
    return PaperCurrent() ? ListFolder(FStudentDir) : TFolderListing();
}

bool TAuthoring::FolderChanged() const
{
    // Any added, removed, resized or re-timed entry compared with the baseline taken at open or
    // save counts as a change.
    return PaperCurrent() && listing() != FListed;
}

void TAuthoring::FolderOpened()
{
    const TAnnounce announce(*this);
    // Both flags are set whatever changed in the folder.
    QuestionDirty = PaperDirty = true;
}

bool TAuthoring::SetStudentDir(const QString &folder)
{
    const TAnnounce announce(*this);
    if (folder.isEmpty())
        return false;
    // Differently spelled paths that clean to the same path are a no-op.
    if (QDir::cleanPath(folder) == QDir::cleanPath(FStudentDir))
        return true;
    if (!PaperCurrent()) {
        FStudentDir = folder;
        return true;
    }
    // The open paper's files move into the new (empty) folder; the old marked one goes.
    const QString old = FStudentDir;
    // The old lock is set aside so ClaimFolder can fill FFolderLock, and it is put back if the
    // claim fails.
    auto oldLock = std::move(FFolderLock);
    FPaper->StudentDir.clear();
    FStudentDir = folder;
    if (!ClaimFolder()) {
        FStudentDir = old;
        FFolderLock = std::move(oldLock);
        FPaper->StudentDir = old;
        return false;
    }
    bool moved = false;
    // An empty target is removed so the rename can take its name; rmdir leaves a non-empty folder
    // alone.
    if (QFileInfo(folder).isDir())
        QDir().rmdir(folder);
    if (QFileInfo(old).isDir()) {
        // When the rename fails, the tree is copied instead, and the old folder is emptied only if
        // the copy succeeds.
        moved = QDir().rename(old, folder);
        if (!moved) {
            moved = copyTree(old, folder);
            if (moved)
                ClearMarkedFolder(old);
        }
    } else {
        // With no old folder on disk, an empty new one is created.
        moved = ForceDirectories(folder);
    }
    if (!moved) {
        // On failure, the new folder and its lock go and the old folder, lock and paper setting
        // come back.
        DeleteFolder(folder);
        ReleaseFolder();
        FStudentDir = old;
        FFolderLock = std::move(oldLock);
        FPaper->StudentDir = old;
        qCWarning(lcAuthoring) << "the working folder could not be moved to" << folder;
        FUi->Show(kFolderError, kError, MsgIcon::Error);
        return false;
    }
    // The marker that came along with the files is replaced by one written for the new folder.
    QFile::remove(folder + u'/' + QLatin1String(kMarkerFileName));
    MarkFolder(folder);
    return true;
}

// --- paper-set files ------------------------------------------------------------------

void TAuthoring::EndPaper()
{
    // This has to run before ReleaseFolder, which clears the paper's folder that Clear works on.
    FPaper->Clear(); // removes the marked student folder
    ReleaseFolder();
    FMuster->ClosePaper();
    EditedFileName.clear();
    EditedGradeName.clear();
    EditedPaper.clear();
    FListed.clear();
    FPaperView = false;
    // The edited paper is discarded here without any prompt to save.
    QuestionDirty = PaperDirty = FEditing = false;
}

bool TAuthoring::OpenFile(const QString &path)
{
    const TAnnounce announce(*this);
    FPaperView = false;
    // A missing path is refused before the current paper is ended.
    if (!QFileInfo::exists(path)) {
        FUi->Show(u"文件“"_s + path + u" ”不存在！"_s, kPrompt, MsgIcon::Error);
        return false;
    }
    EndPaper();
    if (!FMuster->OpenFile(path, true)) {
        qCWarning(lcAuthoring) << "paper set" << path << "could not be opened";
        FUi->Show(u"文件“"_s + path + u" ”打开失败，\r\n该文件可能是只读的，或已被其它程序打开！"_s, kPrompt,
                  MsgIcon::Error);
        return false;
    }
    return true;
}

TNext TAuthoring::CreateFile(const QString &path)
{
    const TAnnounce announce(*this);
    FPaperView = false;
    // An existing file is only replaced after a Yes.
    if (QFileInfo::exists(path) && FUi->Ask(u"文件“"_s + path + u" ”已存在，你要覆盖它吗?"_s, kPrompt) != TButton::Yes)
        return TNext::None;
    EndPaper();
    FMuster->CloseFile();
    if (!FMuster->CreateFile(path)) {
        qCWarning(lcAuthoring) << "paper set" << path << "could not be created";
        FUi->Show(u"无法创建试卷集文件("_s + path + u")！"_s, kPrompt, MsgIcon::Error);
        return TNext::None;
    }
    return FUi->Ask(u"试卷集("_s + path + u")已经新建立成功，你要新建年级吗？"_s, kPrompt) == TButton::Yes
               ? TNext::NewGrade
               : TNext::None;
}

TNext TAuthoring::NewGrade(const QString &name)
{
    const TAnnounce announce(*this);
    if (name.isEmpty()) {
        FUi->Show(u"年级说明不能为空，请重新输入！"_s, kPrompt, MsgIcon::Error);
        return TNext::None;
    }
    QList<QByteArray> grades;
    FMuster->GradeNames(grades);
    // Duplicates are found by comparing the GBK bytes exactly.
    if (grades.contains(ToGbk(name))) {
        FUi->Show(u"年级“"_s + name + u"”已经存在，不能再建立!"_s, kPrompt, MsgIcon::Error);
        return TNext::None;
    }
    if (!FMuster->CreateGrade(ToGbk(name)))
        return TNext::None;
    return FUi->Ask(u"年级("_s + name + u")建立成功，\r\n你要新建试卷吗？"_s, kPrompt) == TButton::Yes
               ? TNext::NewPaper
               : TNext::None;
}

TNext TAuthoring::NewPaper(const QString &gradeNode, const QString &name, const QStringList &listCaptions)
{
    const TAnnounce announce(*this);
    if (name.isEmpty()) {
        FUi->Show(u"试卷说明不能为空，请重新输入！"_s, kPrompt, MsgIcon::Error);
        return TNext::None;
    }
    if (!IsValidName(name, FUi))
        return TNext::None;
    // An empty grade node, or one that cannot be opened, gives None without a message.
    auto grade = gradeNode.isEmpty() ? nullptr : FMuster->OpenGrade(ToGbk(gradeNode));
    if (!grade)
        return TNext::None;
    // The file compares names without case: "abc" would empty "ABC".
    TCfbElement existing;
    if (listCaptions.contains(name) || grade->Element(name, existing)) {
        FUi->Show(u"试卷“"_s + name + u"”已经存在，不能再建立!"_s, kPrompt, MsgIcon::Error);
        return TNext::None;
    }
    if (!FMuster->CreatePaperIn(grade.get(), ToGbk(name))) {
        FUi->Show(u"试卷“"_s + name + u"”建立失败，请重新建立!"_s, kPrompt, MsgIcon::Error);
        return TNext::None;
    }
    return FUi->Ask(u"试卷("_s + name + u")已经建立成功，\r\n你要打开吗？"_s, kPrompt) == TButton::Yes
               ? TNext::OpenPaper
               : TNext::None;
}

bool TAuthoring::DeleteGrade(const QString &grade, bool listHasItems)
{
    const TAnnounce announce(*this);
    if (listHasItems) {
        FUi->Show(u"删除错误：在年级“"_s + grade + u"”中存在试卷！"_s, kPrompt, MsgIcon::Error);
        return false;
    }
    if (FUi->Ask(u"你确实要删除以下年级吗？\r\n年级:"_s + grade, kPrompt) != TButton::Yes)
        return false;
    const QByteArray name = ToGbk(grade);
    // The edited paper ends only if it belongs to this grade of the same set.
    if (PaperCurrent() && EditedGradeName == name && EditedFileName == FMuster->FileName())
        EndPaper();
    FMuster->CloseGrade();
    return FMuster->DeleteGrade(name);
}

bool TAuthoring::DeletePaper(const QString &grade, const QString &paper)
{
    const TAnnounce announce(*this);
    if (FUi->Ask(u"你确实要删除以下试卷吗？\r\n年级:"_s + grade + u"   试卷名称:"_s + paper, kPrompt) !=
        TButton::Yes)
        return false;
    const QByteArray g = ToGbk(grade), p = ToGbk(paper);
    // The grade is matched by bytes, the paper by name without regard to letter case.
    if (PaperCurrent() && EditedFileName == FMuster->FileName() && EditedGradeName == g &&
        FromGbk(EditedPaper).compare(paper, Qt::CaseInsensitive) == 0)
        EndPaper(); // deleting the edited paper ends it
    if (!FMuster->SelectGrade(g))
        return false;
    FMuster->ClosePaper();
    return FMuster->DeletePaper(p);
}

bool TAuthoring::RenamePaper(const QString &grade, const QString &oldName, const QString &newName)
{
    const TAnnounce announce(*this);
    if (newName.isEmpty() || !IsValidName(newName, FUi))
        return false;
    const QByteArray g = ToGbk(grade);
    if (!FMuster->SelectGrade(g))
        return false;
    FMuster->ClosePaper();
    if (!FMuster->RenamePaper(ToGbk(oldName), ToGbk(newName)))
        return false;
    // The edited paper follows the rename only when its old name matches byte for byte.
    if (PaperCurrent() && EditedFileName == FMuster->FileName() && EditedGradeName == g &&
        EditedPaper == ToGbk(oldName))
        EditedPaper = ToGbk(newName); // the edited paper follows its name
    return true;
}

// --- the edited paper -----------------------------------------------------------------

bool TAuthoring::OpenPaper(const QString &grade, const QString &paper)
{
    const TAnnounce announce(*this);
    if (grade.isEmpty() || paper.isEmpty())
        return false;
    // Declining to save continues; a failed save aborts the open.
    if (!SaveCheck())
        return false;
    EndPaper();
    bool ok = false;
    bool empty = false;
    // The folder is claimed before Load, so the released files land in the locked folder.
    if (ClaimFolder()) {
        try {
            QByteArray bytes;
            if (FMuster->SelectGrade(ToGbk(grade)) && FMuster->SelectPaper(ToGbk(paper)) &&
                FMuster->ReadPaper(bytes)) {
                FPaper->Clear();
                const TLoadResult r = FPaper->Load(bytes);
                // A paper that loaded only in part, or whose files or folder failed, is not
                // opened.
                ok = !r.Truncated && r.FilesReleased && r.FolderPrepared;
                empty = bytes.isEmpty();
            }
        } catch (const TExamError &e) {
            qCWarning(lcAuthoring).noquote()
                << "paper" << paper << "of grade" << grade << "could not be read:" << e.Text;
            FUi->Show(e.Text, kError, MsgIcon::Error);
        }
    }
    if (ok) {
        EditedFileName = FMuster->FileName();
        EditedGradeName = ToGbk(grade);
        EditedPaper = ToGbk(paper);
        // An empty paper is a newly created one and gets default header values.
        if (empty) {
            FTeacher = u"命题老师"_s;
            FExamTime = u"30"_s;
            FOwnClock = true;
        } else {
            FTeacher = FromGbk(FPaper->HeaderText(htAuthor));
            FExamTime = QString::number(FPaper->ExamTime());
            FOwnClock = FPaper->TypingOwnClock();
        }
        FPaperView = true;
        const qint32 first = FPaper->FirstGUID();
        // A first GUID of 0 means the paper has no questions yet, so choice questions are the
        // default kind.
        FCurrentKind = first ? KindOfGUID(first) : qkChoice;
        // This listing is the baseline that FolderChanged compares against.
        FListed = listing();
    } else {
        qCWarning(lcAuthoring) << "paper" << paper << "of grade" << grade << "in" << FMuster->FileName()
                               << "could not be opened";
        FUi->Show(u"试卷打开失败！"_s, kPrompt, MsgIcon::Error);
        // Nothing stays current: no later save can write over this paper or pack a folder
        // it never filled.
        EndPaper();
    }
    QuestionDirty = PaperDirty = FEditing = false;
    return ok;
}

bool TAuthoring::SaveCheck()
{
    const TAnnounce announce(*this);
    // Returns true when nothing is current, nothing changed or the user declines; only a failed
    // Save gives false.
    if (!PaperCurrent())
        return true;
    if (!PaperDirty && !QuestionDirty && !FolderChanged())
        return true;
    if (FUi->Ask(u"文件为“"_s + EditedFileName + u"”，试卷名为“"_s + FromGbk(EditedPaper) +
                      u"”的内容已经被更改，你要保存吗?"_s,
                  kPrompt) != TButton::Yes)
        return true;
    return Save();
}

bool TAuthoring::Save()
{
    if (!PaperCurrent())
        return false;
    FUi->FlushEditor(); // the question on screen and its points go in first
    FPaper->SetHeaderText(htTitle, EditedPaper);
    FPaper->SetHeaderText(htAuthor, ToGbk(FTeacher));
    FPaper->SetExamTime(NumberOr(FExamTime, 30));
    FPaper->SetTypingOwnClock(FOwnClock);
    // The timings are reset so that steps which never ran report zero.
    FSaveTimes = {};
    QByteArray bytes;
    const TSaveResult r = FPaper->Save(bytes);
    FSaveTimes.ListingNs = r.ListingNs;
    FSaveTimes.QuestionsNs = r.QuestionsNs;
    FSaveTimes.ReadingNs = r.ReadingNs;
    if (!r.Ok) {
        qCWarning(lcAuthoring) << "paper" << FromGbk(EditedPaper) << "could not be packed; nothing written";
        return false; // the packer has said why; nothing is written
    }
    QElapsedTimer clock;
    clock.start();
    // Writes only while the same set is still open, selecting the grade and then the paper; any
    // step that fails stops the chain.
    const bool written = EditedFileName == FMuster->FileName() && FMuster->SelectGrade(EditedGradeName) &&
                         FMuster->SelectPaper(EditedPaper) &&
                         FMuster->WritePaper(bytes.constData(), bytes.size());
    FSaveTimes.WritingNs = clock.nsecsElapsed();
    bytes = QByteArray(); // the paper is in the set; the listing below needs no copy of it
    if (!written) {
        qCWarning(lcAuthoring) << "paper" << FromGbk(EditedPaper) << "could not be saved to"
                               << EditedFileName;
        FUi->Show(u"试卷保存失败！"_s, kError, MsgIcon::Error);
        return false;
    }
    // The dirty flags clear only after a successful write, and the folder is listed again as the
    // new baseline.
    PaperDirty = QuestionDirty = false;
    clock.restart();
    FListed = listing();
    FSaveTimes.RelistingNs = clock.nsecsElapsed();
    return true;
}

void TAuthoring::SetTeacher(const QString &text)
{
    const TAnnounce announce(*this);
    if (text != FTeacher) {
        FTeacher = text;
        // The author only marks the paper dirty; exam time and clock below mark the question as
        // well.
        PaperDirty = true;
    }
}

void TAuthoring::SetExamTime(const QString &text)
{
    const TAnnounce announce(*this);
    if (text != FExamTime) {
        FExamTime = text;
        QuestionDirty = PaperDirty = true;
    }
}

void TAuthoring::SetOwnClock(bool on)
{
    const TAnnounce announce(*this);
    if (on != FOwnClock) {
        FOwnClock = on;
        QuestionDirty = PaperDirty = true;
    }
}

// --- questions ------------------------------------------------------------------------

qint32 TAuthoring::AddQuestion(qint32 beforeGuid)
{
    const TAnnounce announce(*this);
    // 0 signals that no question was added.
    if (!PaperCurrent())
        return 0;
    const qint32 guid = FPaper->NewGUID(FCurrentKind);
    // The new question goes before beforeGuid and switches on editing.
    if (!FPaper->AddQuestion(FCurrentKind, guid, beforeGuid))
        return 0;
    PaperDirty = true;
    FEditing = true;
    return guid;
}

void TAuthoring::DeleteQuestion(qint32 guid)
{
    const TAnnounce announce(*this);
    FPaper->DeleteQuestion(guid);
    QuestionDirty = PaperDirty = true;
}

void TAuthoring::StoreQuestion(qint32 guid, const TQuestionFields &fields)
{
    const TAnnounce announce(*this);
    // The dirty flags are left untouched here.
    exam::StoreQuestion(*FPaper, guid, fields);
}

void TAuthoring::SetPoints(qint32 guid, int points)
{
    const TAnnounce announce(*this);
    FPaper->SetPoints(guid, points);
}

void TAuthoring::ToggleView()
{
    const TAnnounce announce(*this);
    FPaperView = !FPaperView;
}

void TAuthoring::SetCurrentKind(int kind)
{
    const TAnnounce announce(*this);
    FCurrentKind = kind;
}

void TAuthoring::SetEditing(bool on)
{
    const TAnnounce announce(*this);
    FEditing = on;
}

void TAuthoring::Touch()
{
    SetDirty(true, true);
}

void TAuthoring::QuestionStored()
{
    // Clears only the question flag; the paper flag keeps its value.
    SetDirty(false, PaperDirty);
}

void TAuthoring::SetDirty(bool question, bool paper)
{
    const TAnnounce announce(*this);
    QuestionDirty = question;
    PaperDirty = paper;
}

TActions TAuthoring::Enabled(const TSelection &sel) const
{
    TActions a;
    const bool fileOpen = FMuster->IsOpen();
    a.Save = PaperDirty && PaperCurrent();
    a.NewGrade = !FPaperView && fileOpen;
    // The actions chain: NewPaper requires NewGrade, and OpenPaper requires NewPaper. In paper
    // view NewGrade is false, so all three are off.
    a.NewPaper = a.NewGrade && sel.GradeNode;
    a.OpenPaper = a.NewPaper && sel.ListItem;
    a.Import = !FPaperView && sel.GradeNode;
    a.DeleteGrade = sel.GradeNode;
    a.DeletePaper = sel.GradeNode && sel.ListItem;
    a.SwitchView = PaperCurrent();
    a.Add = a.Insert = FPaperView && PaperCurrent();
    a.Modify = a.Add && !FEditing && sel.Question;
    a.Delete = a.Add && sel.Question;
    return a;
}

// --- import ---------------------------------------------------------------------------

TImporter::TImporter(TAuthorUi *ui, TPaperMuster &destination, TPaperTree *tree, TPaperList *list)
    : FUi(ui), FDest(destination), FSource(tree, list)
{
}

bool TImporter::OpenSource(const QString &path)
{
    // The previous source is closed first, so a failed open leaves none open.
    FSource.CloseFile();
    if (!QFileInfo::exists(path)) {
        FUi->Show(u"文件“"_s + path + u" ”不存在?"_s, kPrompt, MsgIcon::Error);
        return false;
    }
    if (!FSource.OpenFile(path, true)) {
        qCWarning(lcAuthoring) << "paper set" << path << "could not be opened for import";
        FUi->Show(u"文件“"_s + path + u" ”打开失败?"_s, kPrompt, MsgIcon::Error);
        return false;
    }
    return true;
}

QByteArray TImporter::TargetName(const QByteArray &name,
                                 const std::function<bool(const QByteArray &)> &exists)
{
    if (!exists(name))
        return name;
    // With "exam" and "exam1" both taken, this returns "exam2"; after 100000 taken names it gives
    // up with an empty name.
    for (int i = 1; i <= 100000; ++i) {
        const QByteArray candidate = name + QByteArray::number(i);
        if (!exists(candidate))
            return candidate;
    }
    return QByteArray();
}

int TImporter::Import(const QString &sourceGrade, const QStringList &papers, const QString &destinationGrade,
                      const std::function<bool(int)> &between)
{
    if (destinationGrade.isEmpty())
        return 0;
    if (!FDest.SelectGrade(ToGbk(destinationGrade)) || !FSource.SelectGrade(ToGbk(sourceGrade)))
        return 0;
    int copied = 0;
    for (int i = 0; i < papers.size(); ++i) {
        // `between` is called with each index before that paper, and false stops the loop.
        if (between && !between(i))
            break;
        const QByteArray name = ToGbk(papers[i]);
        const QByteArray target = TargetName(name, [&](const QByteArray &n) { return FDest.PaperExists(n); });
        bool created = false;
        bool ok = false;
        if (!target.isEmpty()) {
            created = FDest.CreatePaper(target);
            QByteArray bytes;
            // The raw read copies the paper even when its header names another version.
            ok = created && FSource.SelectPaper(name) && readRaw(FSource, bytes) &&
                 FDest.WritePaper(bytes.constData(), bytes.size());
        }
        if (ok) {
            ++copied;
            FUi->Show(u"已将\r\n\r\n"_s + u"试卷集文件:"_s + FSource.FileName() + u"   年级:"_s +
                          sourceGrade + u"   试卷:"_s + papers[i] + u"\r\n\r\n导入到 \r\n\r\n"_s +
                          u"试卷集文件:"_s + FDest.FileName() + u"   年级:"_s + destinationGrade +
                          u"   试卷:"_s + FromGbk(target),
                      kPrompt, MsgIcon::Information);
        } else {
            if (created) {
                FDest.ClosePaper();
                // A paper created here but not filled is closed and deleted.
                FDest.DeletePaper(target); // no half-written paper stays
            }
            qCWarning(lcAuthoring) << "paper" << papers[i] << "of" << FSource.FileName()
                                   << "could not be imported into" << FDest.FileName();
            FUi->Show(u"试卷“"_s + (target.isEmpty() ? papers[i] : FromGbk(target)) +
                          u"”建立失败，请重新建立!"_s,
                      kPrompt, MsgIcon::Error);
        }
        // Both papers are closed after every attempt, whether it succeeded or failed.
        FDest.ClosePaper();
        FSource.ClosePaper();
    }
    return copied;
}

} // namespace exam
