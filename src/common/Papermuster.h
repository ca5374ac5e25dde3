#pragma once
// TPaperMuster: access to a paper-set file (*.TX). The root storage holds one storage per
// grade, a grade one stream per paper; names are the system's GBK texts. At most one grade
// and one paper are open at a time; asking again for the open one hands back that object.
// The file's content can be mirrored in a tree and a list (Paperview.h).
#include "Compoundfile.h"
#include "Paperview.h"

#include "Paperheader.h"
#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace exam
{

// The texts of the list view.
QString SizeText(quint32 size);         // "1,234,567", "0"
QString DateText(quint64 filetime);     // "%d-%d-%d", local time
QString DateTimeText(quint64 filetime); // "%d-%d-%d  %d:%d", empty when the low half is 0

class TPaperMuster
{
public:
    explicit TPaperMuster(TPaperTree *tree = nullptr, TPaperList *list = nullptr);
    ~TPaperMuster();
    TPaperMuster(const TPaperMuster &) = delete;
    TPaperMuster &operator=(const TPaperMuster &) = delete;

    void SetViews(TPaperTree *tree, TPaperList *list);

    bool CreateFile(const QString &path);
    bool OpenFile(const QString &path, bool forWriting);
    void CloseFile();
    bool IsOpen() const { return FFile.IsOpen(); }
    bool IsWritable() const { return FFile.IsWritable(); }
    QString FileName() const { return FFileName; }
    CfbError LastError() const { return FLastError; }

    std::shared_ptr<TCfbStorage> CreateGrade(const QByteArray &name);
    // The current grade itself when its name is asked for, otherwise a newly opened one.
    std::shared_ptr<TCfbStorage> OpenGrade(const QByteArray &name);
    bool SelectGrade(const QByteArray &name);
    void CloseGrade();
    QByteArray GradeName() const { return FGradeName; }

    // Throws TExamError("Stg Create Error") when no file or no grade is open.
    bool PaperExists(const QByteArray &name);
    bool CreatePaperIn(TCfbStorage *grade, const QByteArray &name);
    bool CreatePaper(const QByteArray &name);
    bool WritePaper(const char *data, qint64 length);
    bool SelectPaper(const QByteArray &name);
    void ClosePaper();
    QByteArray PaperName() const { return FPaperName; }
    // With no buffer, size receives the paper's length. With a buffer, reads size bytes from
    // the start and stores the count read; throws TExamError when a paper longer than its
    // header does not carry the paper tag and version.
    bool ReadPaper(char *buffer, qint64 &size);
    bool ReadPaper(QByteArray &out);

    void RefreshList(TCfbStorage *grade = nullptr);
    void GradeNames(QList<QByteArray> &list);
    void PaperNames(const QByteArray &grade, QList<QByteArray> &list);
    // A uniformly drawn paper of the current grade made current; empty when there is none.
    QByteArray PickRandomPaper();

    // For the authoring window: an open element is closed first.
    bool DeleteGrade(const QByteArray &name);
    bool DeletePaper(const QByteArray &name);
    bool RenameGrade(const QByteArray &oldName, const QByteArray &newName);
    bool RenamePaper(const QByteArray &oldName, const QByteArray &newName);

private:
    void listStorage(TCfbStorage &storage, TNodeId parent, bool toTree, bool toList);
    // Takes the open file's root and shows it alone in the views; the root's node, if a tree
    // is attached.
    TNodeId showRoot(const QString &path);
    // Keeps `e` as the last error and answers whether it means success.
    bool keep(CfbError e);
    // Selects the grade or paper `name` that `open` opens (it takes a CfbError *).
    template <class T, class Open>
    bool selectInto(std::shared_ptr<T> &selected, QByteArray &selectedName, const QByteArray &name,
                    Open open);

    TCompoundFile FFile;
    QString FFileName;
    std::shared_ptr<TCfbStorage> FRoot;
    std::shared_ptr<TCfbStorage> FGrade;
    QByteArray FGradeName;
    std::shared_ptr<TCfbStream> FPaper;
    QByteArray FPaperName;
    TPaperTree *FTree = nullptr;
    TPaperList *FList = nullptr;
    CfbError FLastError = CfbError::None;
};

} // namespace exam
