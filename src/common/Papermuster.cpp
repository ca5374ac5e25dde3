// Paper-set files: grades as storages, papers as streams of the compound-file store.
#include "Papermuster.h"

#include "Examerror.h"
#include "Gbk.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QtEndian>

namespace exam
{

QString SizeText(quint32 size)
{
    // Groups of three digits taken from the low end, high group first.
    QString out;
    quint32 rest = size;
    do {
        const QString group = QString::asprintf("%03u", rest % 1000);
        out = out.isEmpty() ? group : group + u',' + out;
        rest /= 1000;
    } while (rest > 0);
    // Each group is padded to three digits, so leading zeros are stripped afterwards, keeping one
    // digit: 1234567 gives "001,234,567" and then "1,234,567"; 0 gives "000" and then "0".
    qsizetype zeros = 0;
    while (zeros < out.size() - 1 && out[zeros] == u'0')
        ++zeros;
    return out.mid(zeros);
}

namespace
{

QDateTime fromFiletime(quint64 filetime)
{
    const qint64 ms = qint64(filetime / 10000) - 11644473600000LL;
    // Converted to local time, so DateText and DateTimeText show the local calendar date and
    // clock.
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
}

} // namespace

QString DateText(quint64 filetime)
{
    const QDate d = fromFiletime(filetime).date();
    return QString::asprintf("%d-%d-%d", d.year(), d.month(), d.day());
}

QString DateTimeText(quint64 filetime)
{
    // A value whose low 32 bits are all zero is treated as no time and shown as empty text.
    if ((filetime & 0xFFFFFFFFu) == 0)
        return QString();
    const QDateTime t = fromFiletime(filetime);
    return QString::asprintf("%d-%d-%d  %d:%d", t.date().year(), t.date().month(), t.date().day(),
                             t.time().hour(), t.time().minute());
}

TPaperMuster::TPaperMuster(TPaperTree *tree, TPaperList *list) : FTree(tree), FList(list) {}

TPaperMuster::~TPaperMuster()
{
    CloseFile();
}

void TPaperMuster::SetViews(TPaperTree *tree, TPaperList *list)
{
    FTree = tree;
    FList = list;
}

bool TPaperMuster::keep(CfbError e)
{
    // Every outcome is recorded as FLastError, success included, so a later success clears an
    // earlier error.
    FLastError = e;
    return e == CfbError::None;
}

template <class T, class Open>
bool TPaperMuster::selectInto(std::shared_ptr<T> &selected, QByteArray &selectedName, const QByteArray &name,
                              Open open)
{
    CfbError e = CfbError::None;
    selected = open(&e);
    if (!selected)
        return keep(e == CfbError::None ? CfbError::NotFound : e); // never a missing element as success
    selectedName = name;
    return keep(CfbError::None);
}

TNodeId TPaperMuster::showRoot(const QString &path)
{
    // Common tail of CreateFile and OpenFile: remembers the path, takes the root storage, clears
    // both views and makes the path the tree's only top node.
    FFileName = path;
    FRoot = FFile.Root();
    if (FList)
        FList->Clear();
    if (!FTree)
        return kNoNode;
    FTree->Clear();
    return FTree->AddNode(kNoNode, path, piRoot, piRoot);
}

bool TPaperMuster::CreateFile(const QString &path)
{
    // Closing first releases the paper and grade handles of any previous file before FFile is
    // reused.
    CloseFile();
    if (!keep(FFile.Create(path)))
        return false;
    if (const TNodeId root = showRoot(path); root != kNoNode)
        FTree->Select(root);
    return true;
}

bool TPaperMuster::OpenFile(const QString &path, bool forWriting)
{
    CloseFile();
    if (!keep(FFile.Open(path, forWriting ? TCompoundFile::Mode::ReadWrite : TCompoundFile::Mode::Read)))
        return false;
    // Only the grades go into the tree here; the list stays empty until RefreshList fills it.
    if (const TNodeId root = showRoot(path); root != kNoNode)
        listStorage(*FRoot, root, true, false);
    return true;
}

void TPaperMuster::CloseFile()
{
    // Handles are released from the innermost out: paper, grade, root, then the file itself.
    ClosePaper();
    CloseGrade();
    FRoot.reset();
    FFile.Close();
    FFileName.clear();
}

std::shared_ptr<TCfbStorage> TPaperMuster::CreateGrade(const QByteArray &name)
{
    // The comma operator records Closed and returns a null grade.
    if (!FRoot)
        return keep(CfbError::Closed), nullptr;
    CfbError e = CfbError::None;
    auto grade = FRoot->CreateStorage(FromGbk(name), &e);
    keep(e);
    if (grade && FTree) {
        TNodeId root = FTree->Selected();
        // Climbs from the selected node to its top node, so the new grade is added under the file
        // node wherever the selection was.
        while (root != kNoNode && FTree->Parent(root) != kNoNode)
            root = FTree->Parent(root);
        if (root != kNoNode) {
            const TNodeId node = FTree->AddNode(root, FromGbk(name), piGrade, piGrade);
            FTree->Select(node);
            FTree->Expand(root);
        }
    }
    return grade;
}

std::shared_ptr<TCfbStorage> TPaperMuster::OpenGrade(const QByteArray &name)
{
    // A selected grade of this name is returned as is; any other grade is opened for the caller
    // but not kept in FGrade.
    if (FGrade && FGradeName == name)
        return FGrade;
    if (!FRoot)
        return keep(CfbError::Closed), nullptr;
    CfbError e = CfbError::None;
    auto grade = FRoot->OpenStorage(FromGbk(name), &e);
    keep(e);
    return grade;
}

bool TPaperMuster::SelectGrade(const QByteArray &name)
{
    if (FGrade && FGradeName == name)
        return true;
    CloseGrade(); // the paper with it
    if (!FRoot)
        return keep(CfbError::Closed);
    return selectInto(FGrade, FGradeName, name,
                      [&](CfbError *e) { return FRoot->OpenStorage(FromGbk(name), e); });
}

void TPaperMuster::CloseGrade()
{
    ClosePaper();
    FGrade.reset();
    FGradeName.clear();
}

bool TPaperMuster::PaperExists(const QByteArray &name)
{
    // Unlike its siblings, this throws rather than returning false when no file or grade is
    // selected.
    if (!FRoot || !FGrade)
        throw TExamError(QStringLiteral("Stg Create Error"));
    TCfbElement info;
    // True only for a stream; a storage of that name is not counted as a paper.
    return FGrade->Element(FromGbk(name), info) && !info.isStorage;
}

bool TPaperMuster::CreatePaperIn(TCfbStorage *grade, const QByteArray &name)
{
    if (!grade)
        return keep(CfbError::NotFound);
    CfbError e = CfbError::None;
    // The created stream is only tested and then released; the grade need not be the selected one.
    const bool ok = grade->CreateStream(FromGbk(name), &e) != nullptr;
    keep(e);
    return ok;
}

bool TPaperMuster::CreatePaper(const QByteArray &name)
{
    ClosePaper();
    if (!FGrade)
        return keep(CfbError::NotFound);
    CfbError e = CfbError::None;
    // The new stream becomes the selected paper, but FPaperName stays empty, so SelectPaper with
    // its name reopens it.
    FPaper = FGrade->CreateStream(FromGbk(name), &e);
    return keep(e);
}

bool TPaperMuster::WritePaper(const char *data, qint64 length)
{
    if (!FPaper || length < 0)
        return keep(CfbError::NotFound);
    // The old paper stays whole until the new one is on disk (a kill leaves one or the other).
    const CfbError e = FPaper->Replace(data, length);
    if (e == CfbError::None)
        return keep(e);
    // Only reached after a failed replace: the path and names are copied, every handle is dropped,
    // and the file, grade and paper are reopened; each that cannot be reopened has its name
    // cleared.
    if (FFile.IsOpen() && !FFileName.isEmpty()) {
        // After a failed write the file is reopened from disk, so a later save works.
        const QString path = FFileName;
        const QByteArray grade = FGradeName, paper = FPaperName;
        FPaper.reset();
        FGrade.reset();
        FRoot.reset();
        FFile.Close();
        if (FFile.Open(path, TCompoundFile::Mode::ReadWrite) == CfbError::None) {
            FRoot = FFile.Root();
            CfbError ignored = CfbError::None;
            FGrade = FRoot ? FRoot->OpenStorage(FromGbk(grade), &ignored) : nullptr;
            FPaper = FGrade ? FGrade->OpenStream(FromGbk(paper), &ignored) : nullptr;
        }
        if (!FGrade)
            FGradeName.clear();
        if (!FPaper)
            FPaperName.clear();
        if (!FRoot)
            FFileName.clear();
    }
    // The original write error is returned even when reopening worked.
    return keep(e);
}

bool TPaperMuster::SelectPaper(const QByteArray &name)
{
    if (FPaper && !FPaperName.isEmpty() && FPaperName == name)
        return true;
    ClosePaper();
    if (!FGrade)
        return keep(CfbError::NotFound);
    return selectInto(FPaper, FPaperName, name,
                      [&](CfbError *e) { return FGrade->OpenStream(FromGbk(name), e); });
}

void TPaperMuster::ClosePaper()
{
    FPaper.reset();
    FPaperName.clear();
}

bool TPaperMuster::ReadPaper(char *buffer, qint64 &size)
{
    if (!FPaper)
        return keep(CfbError::NotFound);
    // A null buffer asks only for the size: size receives the stream's length and nothing is read.
    if (!buffer) {
        size = qint64(FPaper->Size());
        return true;
    }
    CfbError e = CfbError::None;
    // On entry size is the buffer's capacity; on success it becomes the number of bytes read.
    const qint64 got = FPaper->Read(0, buffer, size, &e);
    if (got < 0)
        return keep(e);
    size = got;
    // Only a read longer than the header is checked for tag and version, and a mismatch throws
    // instead of returning false.
    if (got > kPaperHeaderSize) {
        const quint32 tag = qFromLittleEndian<quint32>(buffer);
        const quint32 version = qFromLittleEndian<quint32>(buffer + 4);
        if (tag != kPaperTag || version != kPaperVersion)
            throw TExamError(QStringLiteral("试卷版本与当前程序不匹配，学生无法正常考试！"));
    }
    return true;
}

bool TPaperMuster::ReadPaper(QByteArray &out)
{
    qint64 size = 0;
    if (!ReadPaper(nullptr, size))
        return false;
    // Query the size, allocate, read, then shrink to the byte count actually read.
    out.resize(qsizetype(size));
    if (!ReadPaper(out.data(), size))
        return false;
    out.resize(qsizetype(size));
    return true;
}

void TPaperMuster::listStorage(TCfbStorage &storage, TNodeId parent, bool toTree, bool toList)
{
    // Storages are grades and may go to tree and list; streams are papers and go only to the list,
    // with their size and modified time.
    for (const TCfbElement &e : storage.Elements()) {
        if (e.isStorage) {
            if (toTree && FTree)
                FTree->AddNode(parent, e.name, piGrade, piGrade);
            if (toList && FList)
                FList->AddItem(e.name, QString(), DateText(e.modified), piGrade);
        } else if (toList && FList) {
            FList->AddItem(e.name, SizeText(quint32(e.size)), DateTimeText(e.modified), piPaper);
        }
    }
    if (toTree && FTree) {
        // Expanding and selecting the parent shows the grades just added.
        FTree->Expand(parent);
        FTree->Select(parent);
    }
}

void TPaperMuster::RefreshList(TCfbStorage *grade)
{
    if (FList)
        FList->Clear();
    if (!FTree || !FList || !FRoot)
        return;
    const TNodeId node = FTree->Selected();
    if (node == kNoNode)
        return;
    // A top-level node stands for the file itself, so the root's grades are listed; any other node
    // is a grade.
    if (FTree->Parent(node) == kNoNode) {
        listStorage(*FRoot, node, false, true);
        return;
    }
    if (grade) {
        listStorage(*grade, node, false, true);
        return;
    }
    // Without a grade handle, the node's text is converted back to GBK and opened by name.
    if (auto g = OpenGrade(ToGbk(FTree->Text(node))))
        listStorage(*g, node, false, true);
}

void TPaperMuster::GradeNames(QList<QByteArray> &list)
{
    if (!FRoot)
        return;
    // Every root element is appended, whatever its kind, after what the list already holds.
    for (const TCfbElement &e : FRoot->Elements())
        list.append(ToGbk(e.name));
}

void TPaperMuster::PaperNames(const QByteArray &grade, QList<QByteArray> &list)
{
    if (auto g = OpenGrade(grade))
        for (const TCfbElement &e : g->Elements())
            list.append(ToGbk(e.name));
}

QByteArray TPaperMuster::PickRandomPaper()
{
    QList<QByteArray> names;
    if (FGrade)
        for (const TCfbElement &e : FGrade->Elements())
            if (!e.isStorage) // only streams are papers
                names.append(ToGbk(e.name));
    if (names.isEmpty()) {
        ClosePaper();
        return QByteArray();
    }
    // bounded(n) yields 0 to n-1, so each stream of the grade is equally likely.
    const QByteArray name = names[qsizetype(QRandomGenerator::global()->bounded(quint32(names.size())))];
    // On failure no paper stays selected and an empty name tells the caller.
    if (!SelectPaper(name)) {
        ClosePaper();
        return QByteArray();
    }
    return name;
}

bool TPaperMuster::DeleteGrade(const QByteArray &name)
{
    if (!FRoot)
        return keep(CfbError::Closed);
    // The selected grade is closed first, so no open handle points into the storage being
    // destroyed.
    if (FGradeName == name)
        CloseGrade();
    return keep(FRoot->DestroyElement(FromGbk(name)));
}

bool TPaperMuster::DeletePaper(const QByteArray &name)
{
    if (!FGrade)
        return keep(CfbError::NotFound);
    // Matches by stored name or by the open stream's own name, which also covers a paper from
    // CreatePaper whose name was never stored.
    if (FPaperName == name || (FPaper && FPaper->Name() == FromGbk(name)))
        ClosePaper();
    return keep(FGrade->DestroyElement(FromGbk(name)));
}

bool TPaperMuster::RenameGrade(const QByteArray &oldName, const QByteArray &newName)
{
    if (!FRoot)
        return keep(CfbError::Closed);
    // Closing the selected grade first keeps FGradeName from naming an element that no longer
    // exists after the rename.
    if (FGradeName == oldName)
        CloseGrade();
    return keep(FRoot->RenameElement(FromGbk(oldName), FromGbk(newName)));
}

bool TPaperMuster::RenamePaper(const QByteArray &oldName, const QByteArray &newName)
{
    if (!FGrade)
        return keep(CfbError::NotFound);
    if (FPaperName == oldName || (FPaper && FPaper->Name() == FromGbk(oldName)))
        ClosePaper();
    return keep(FGrade->RenameElement(FromGbk(oldName), FromGbk(newName)));
}

} // namespace exam
