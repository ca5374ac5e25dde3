#include "Marksubjects.h"

#include "Djfile.h"
#include "Enumfile.h"
#include "Examerror.h"
#include "Fileattrib.h"
#include "Fillin.h"
#include "Gbk.h"
#include "Messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace exam
{

namespace
{

constexpr int kHeaderSubjectOffset = 8;
constexpr int kHeaderSubjectSize = 12;
constexpr int kHeaderFileOffset = 16;
constexpr int kHeaderFileSize = 20;

// Scores are added the way the sheet's 32-bit total wraps.
void addScore(qint32 &sum, qint32 value)
{
    sum = qint32(quint32(sum) + quint32(value));
}

// A name relative to the student folder: one leading "\" dropped, "\" read as a
// separator. Empty when the name is empty or would leave the folder.
QString relativeName(const QByteArray &gbk)
{
    QString name = FromGbk(gbk);
    if (name.startsWith(u'\\'))
        name.remove(0, 1);
    name.replace(u'\\', u'/');
    if (name.isEmpty() || name.startsWith(u'/') || QDir::isAbsolutePath(name))
        return QString();
    const QStringList parts = name.split(u'/');
    for (const QString &p : parts)
        if (p == u".."_s)
            return QString();
    return name;
}

bool isFile(const QString &path)
{
    const QFileInfo fi(path);
    return fi.exists() && !fi.isDir();
}

bool isFolder(const QString &path)
{
    return QFileInfo(path).isDir();
}

bool attributesMatch(const QString &path, bool folder, qint32 attrib)
{
    if (folder ? !isFolder(path) : !isFile(path))
        return false;
    const AttribResult a = ReadAttributes(path);
    if (!a.ok)
        return false;
    return qint32(a.bits & (faReadOnly | faHidden | faArchive)) == attrib;
}

// 1 equal, 0 different, -1 a file could not be opened or read.
int sameContent(const QString &a, const QString &b)
{
    if (!isFile(a) || !isFile(b))
        return 0;
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return -1;
    if (fa.size() != fb.size())
        return 0;
    constexpr qint64 kChunk = 1 << 20;
    while (true) {
        const QByteArray ca = fa.read(kChunk);
        const QByteArray cb = fb.read(kChunk);
        if ((ca.isEmpty() && fa.error() != QFileDevice::NoError) ||
            (cb.isEmpty() && fb.error() != QFileDevice::NoError))
            return -1;
        if (ca != cb)
            return 0;
        if (ca.isEmpty())
            return 1;
    }
}

} // namespace

QByteArray NormalizeAnswer(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto b = quint8(text[i]);
        if (b >= 0x80 || b == 0) {
            if (i + 1 >= text.size())
                break; // a lead byte without its second byte
            const auto b2 = quint8(text[i + 1]);
            if (!(b == 0xA1 && b2 == 0xA1)) {
                out.append(char(b));
                out.append(char(b2));
            }
            ++i;
        } else if (b >= 0x21 && b <= 0x7E) {
            out.append(char(b));
        }
    }
    return out;
}

QByteArray GbkLower(QByteArrayView text)
{
    QByteArray out(text.data(), text.size());
    for (qsizetype i = 0; i < out.size(); ++i) {
        const auto b = quint8(out[i]);
        if (b >= 0x80 || b == 0)
            ++i; // the second byte of the pair stays as it is
        else if (b >= 'A' && b <= 'Z')
            out[i] = char(b + ('a' - 'A'));
    }
    return out;
}

bool TMarkSubjects::MarkSubject(qint32 guid, const QString &studentFolder)
{
    const int kind = KindOfGUID(guid);
    if (kind != qkChoice && kind != qkFillIn && kind != qkOperate)
        return false;
    TSubject *found = nullptr;
    for (TSubject *q = First(kind); q && !found; q = q->Next)
        if (q->GUID == guid)
            found = q;
    if (!found)
        return kind != qkChoice;
    switch (kind) {
    case qkChoice:
        return MarkChoice(static_cast<TChoice &>(*found));
    case qkFillIn:
        return MarkFillIn(static_cast<TFillIn &>(*found));
    default:
        return MarkOperate(static_cast<TOperate &>(*found), studentFolder);
    }
}

bool TMarkSubjects::MarkChoice(TChoice &q)
{
    if (q.Result.isEmpty())
        return false;
    if (q.State != msUnmarked)
        return true;
    if (q.Reply == q.Result) {
        q.Score = q.Points;
        addScore(TotalScore, q.Points);
    } else {
        q.Score = 0;
    }
    q.State = msByMachine;
    return true;
}

std::optional<bool> BlankRight(const TFillIn &q, int blankId)
{
    const QByteArray ref = AnswerOf(q.Result, blankId);
    if (ref.isEmpty())
        return std::nullopt;
    const QByteArray student = GbkLower(NormalizeAnswer(AnswerOf(q.Reply, blankId)));
    QList<QByteArray> alternatives;
    qsizetype start = 0;
    for (qsizetype i = 0; i < ref.size(); ++i) {
        if (ref[i] == ';') {
            alternatives.append(GbkLower(NormalizeAnswer(QByteArrayView(ref).sliced(start, i - start))));
            start = i + 1;
        }
    }
    if (start < ref.size())
        alternatives.append(GbkLower(NormalizeAnswer(QByteArrayView(ref).sliced(start))));
    return alternatives.contains(student);
}

bool TMarkSubjects::MarkFillIn(TFillIn &q)
{
    if (q.State != msUnmarked)
        return true;
    int blanks = 0;
    int correct = 0;
    for (const TBlank &blank : FindBlanks(q.Subject)) {
        ++blanks;
        const std::optional<bool> right = BlankRight(q, blank.Id);
        if (!right)
            return false;
        if (*right)
            ++correct;
    }
    q.State = msByMachine;
    if (blanks == 0) {
        q.Score = 0;
    } else {
        // Extended precision, as the sheets were always scored: the quotient first, then
        // the product, truncated toward zero.
        const long double quotient = static_cast<long double>(correct) / static_cast<long double>(blanks);
        const long double product = quotient * static_cast<long double>(q.Points);
        q.Score = qint32(product);
        addScore(TotalScore, q.Score);
    }
    return true;
}

bool TMarkSubjects::MarkOperate(TOperate &q, const QString &studentFolder)
{
    if (q.State != msUnmarked)
        return true;
    QString base = studentFolder;
    if (!base.endsWith(u'/') && !base.endsWith(u'\\'))
        base += u'/';
    const QString src = relativeName(q.SrcName);
    const QString dst = relativeName(q.DestName);
    const bool needSrc = q.OpType == otDelFile || q.OpType == otDelFolder || q.OpType == otCopyFile ||
                         q.OpType == otRenameFile || q.OpType == otRenameFolder;
    const bool needDst = q.OpType != otDelFile && q.OpType != otDelFolder;
    // A name that is empty or leaves the student folder cannot be checked: the teacher decides.
    if ((needSrc && src.isEmpty()) || (needDst && dst.isEmpty()))
        return false;
    // The loaded sheet's files are looked at in memory when they were not released into
    // this folder; the answers are those the released files would give.
    const bool inMemory = FInMemory && studentFolder == FViewFolder;
    if (inMemory && ((needSrc && !FView.Answerable(src)) || (needDst && !FView.Answerable(dst))))
        return false;
    auto file = [&](const QString &name) {
        if (!inMemory)
            return isFile(base + name);
        const TAreaView::TNode *n = FView.Find(name);
        return n && !n->Folder;
    };
    auto folder = [&](const QString &name) {
        if (!inMemory)
            return isFolder(base + name);
        const TAreaView::TNode *n = FView.Find(name);
        return n && n->Folder;
    };
    auto attributes = [&](const QString &name, bool isDir) {
        if (!inMemory)
            return attributesMatch(base + name, isDir, q.Attrib);
        const TAreaView::TNode *n = FView.Find(name);
        return n && n->Folder == isDir &&
               qint32(n->Attributes & (faReadOnly | faHidden | faArchive)) == q.Attrib;
    };
    auto same = [&](const QString &a, const QString &b) {
        if (!inMemory)
            return sameContent(base + a, base + b);
        if (!file(a) || !file(b))
            return 0;
        return FView.Find(a)->Content == FView.Find(b)->Content ? 1 : 0;
    };
    bool right = false;
    switch (q.OpType) {
    case otNewFile:
        right = file(dst);
        break;
    case otNewFolder:
        right = folder(dst);
        break;
    case otDelFile:
        right = !file(src);
        break;
    case otDelFolder:
        right = !folder(src);
        break;
    case otFileAttr:
        right = attributes(dst, false);
        break;
    case otFolderAttr:
        right = attributes(dst, true);
        break;
    case otCopyFile: {
        const int equal = same(src, dst);
        if (equal < 0)
            return false;
        right = equal == 1;
        break;
    }
    case otRenameFile:
        right = !file(src) && file(dst);
        break;
    case otRenameFolder:
        right = folder(dst) && !folder(src);
        break;
    default:
        return false;
    }
    q.State = msByMachine;
    if (right) {
        q.Score = q.Points;
        addScore(TotalScore, q.Points);
    } else {
        q.Score = 0;
    }
    return true;
}

QList<TSubject *> TMarkSubjects::menuOrder() const
{
    QList<TSubject *> all;
    for (int kind : kDisplayOrder)
        for (TSubject *q = First(kind); q; q = q->Next)
            all.append(q);
    return all;
}

namespace
{

qsizetype indexOfGUID(const QList<TSubject *> &all, qint32 guid)
{
    for (qsizetype i = 0; i < all.size(); ++i)
        if (all[i]->GUID == guid)
            return i;
    return -1;
}

} // namespace

qint32 TMarkSubjects::NextSubject(qint32 guid, bool skipMarked) const
{
    const QList<TSubject *> all = menuOrder();
    const qsizetype at = indexOfGUID(all, guid);
    if (at < 0)
        return 0;
    for (qsizetype i = at + 1; i < all.size(); ++i)
        if (!skipMarked || all[i]->State == msUnmarked)
            return all[i]->GUID;
    return 0;
}

qint32 TMarkSubjects::PriorSubject(qint32 guid, bool skipMarked) const
{
    const QList<TSubject *> all = menuOrder();
    const qsizetype at = indexOfGUID(all, guid);
    for (qsizetype i = at - 1; i >= 0; --i)
        if (!skipMarked || all[i]->State == msUnmarked)
            return all[i]->GUID;
    return 0;
}

qint32 TMarkSubjects::FirstUnmarked() const
{
    for (const TSubject *q : menuOrder())
        if (q->State == msUnmarked)
            return q->GUID;
    return 0;
}

qint32 TMarkSubjects::LastUnmarked() const
{
    const QList<TSubject *> all = menuOrder();
    for (qsizetype i = all.size() - 1; i >= 0; --i)
        if (all[i]->State == msUnmarked)
            return all[i]->GUID;
    return 0;
}

std::array<qint32, 4> TMarkSubjects::KindScores() const
{
    std::array<qint32, 4> sums{};
    const int kinds[4] = {qkChoice, qkFillIn, qkOperate, qkTyping};
    for (int k = 0; k < 4; ++k)
        for (const TSubject *q = First(kinds[k]); q; q = q->Next)
            addScore(sums[k], q->Score);
    return sums;
}

TSheetLoad TMarkSubjects::LoadSheet(const TDJFile &store, const TSeatKey &key, const QString &studentFolder,
                                    QString *error, TRelease release)
{
    const std::optional<qint64> size = store.GetSize(key);
    if (!size || *size <= 0)
        return TSheetLoad::Missing;
    Clear(); // drops FileArea, which refers into FLoaded
    FInMemory = false;
    FView.Clear();
    FViewFolder.clear();
    // The sheet is read into the buffer of the sheet before: one run reads thousands of
    // sheets of about the same size, and a fresh buffer each would be mapped, faulted in
    // and unmapped again every time.
    FStamp = {};
    FHeadKept = false;
    FSameLayout = false;
    if (!store.ReadSheet(key, FLoaded, &FStamp))
        return TSheetLoad::Unreadable;
    const QByteArrayView bytes(FLoaded);
    const bool whereNeeded = release == TRelease::WhereNeeded && !studentFolder.isEmpty();
    StudentDir = whereNeeded ? QString() : studentFolder;
    TLoadResult loaded;
    try {
        loaded = Load(bytes);
    } catch (const TExamError &e) {
        if (error)
            *error = e.Text;
        Clear();
        return TSheetLoad::WrongFormat;
    }
    if (bytes.size() > kPaperHeaderSize) {
        const qint64 offset = HeaderU32(kHeaderFileOffset);
        const qint64 area = HeaderU32(kHeaderFileSize);
        // The kept area is not copied: FileArea refers into the loaded bytes, which stay
        // until the next load (Clear drops FileArea first).
        if (offset < bytes.size())
            FileArea =
                QByteArray::fromRawData(bytes.data() + offset, std::min<qint64>(area, bytes.size() - offset));
    }
    if (whereNeeded && !viewArea(bytes, studentFolder)) {
        // The release the load leaves out, as the load itself makes it.
        FView.Clear();
        StudentDir = studentFolder;
        if (bytes.size() <= kPaperHeaderSize) {
            loaded.FolderPrepared = PrepareFolder(StudentDir, Sink);
            if (!loaded.FolderPrepared)
                Report(Sink, QStringLiteral("临时文件夹(考生文件夹)建立错误！"), QStringLiteral("错误"),
                       MsgIcon::Error);
        } else {
            TEnumFile files(true, Sink);
            const qint64 fileOffset = std::min<qint64>(HeaderU32(kHeaderFileOffset), bytes.size());
            loaded.FilesReleased = files.Release(StudentDir, bytes, fileOffset);
            loaded.Truncated = loaded.Truncated || files.Truncated();
        }
    }
    if (loaded.Truncated || !questionAreaRead(bytes.size()))
        return TSheetLoad::Damaged;
    if (!loaded.FilesReleased || !loaded.FolderPrepared)
        return TSheetLoad::FolderError;
    return TSheetLoad::Loaded;
}

bool TMarkSubjects::viewArea(QByteArrayView bytes, const QString &folder)
{
    const qsizetype start = bytes.size() > kPaperHeaderSize
                                ? std::min<qint64>(HeaderU32(kHeaderFileOffset), bytes.size())
                                : bytes.size();
    if (!FView.Build(bytes, start, folder))
        return false;
    for (const TSubject *q = First(qkOperate); q; q = q->Next) {
        const auto &op = static_cast<const TOperate &>(*q);
        if (op.State != msUnmarked || op.OpType < otNewFile || op.OpType > otRenameFolder)
            continue;
        for (const QByteArray &name : {op.SrcName, op.DestName}) {
            const QString relative = relativeName(name);
            if (!relative.isEmpty() && !FView.Answerable(relative))
                return false;
        }
    }
    FInMemory = true;
    FViewFolder = folder;
    return true;
}

bool TMarkSubjects::questionAreaRead(qint64 length) const
{
    // The reading stops at a record of a kind it does not know; the records read then end
    // before the area the header gives. Storing such a sheet back would drop the rest.
    const qint64 end = std::min<qint64>(
        qint64(HeaderU32(kHeaderSubjectOffset)) + qint64(HeaderU32(kHeaderSubjectSize)), length);
    qint64 read = kPaperHeaderSize;
    for (int kind : kDisplayOrder)
        for (TSubject *q = First(kind); q; q = q->Next)
            read += q->Save(nullptr);
    return read >= end;
}

QByteArray TMarkSubjects::SheetBytes()
{
    const QString folder = StudentDir;
    StudentDir.clear();
    // The questions, then the kept area, built in the buffer of the last sheet: the
    // caller's copy is gone by then (it is written at once), so nothing is reallocated.
    const TSaveResult saved = Save(FImage);
    StudentDir = folder;
    // Marking changes no question's length, so the questions usually fit where they were
    // read: they are written over the loaded sheet in front of its kept area, which is then
    // not copied at all. Only while nobody else holds the loaded bytes (FileArea refers
    // into them).
    const auto area = quintptr(FileArea.constData());
    const auto loaded = quintptr(FLoaded.constData());
    FSameLayout = false;
    if (FLoaded.isDetached() && saved.Length >= kPaperHeaderSize && !FileArea.isEmpty() &&
        area == loaded + quintptr(saved.Length) && saved.Length + FileArea.size() <= FLoaded.size()) {
        // The stored head is kept once per load: the sheet on the disk still has it.
        if (!FHeadKept) {
            FHead = FLoaded.left(saved.Length);
            FHeadKept = true;
        }
        FSameLayout = FHead.size() == saved.Length && saved.Length + FileArea.size() == FLoaded.size();
        std::copy_n(FImage.constData(), saved.Length, FLoaded.data());
        qToLittleEndian<quint32>(quint32(FileArea.size()), FLoaded.data() + kHeaderFileSize);
        FLoaded.truncate(saved.Length + FileArea.size());
        return FLoaded;
    }
    FImage.reserve(saved.Length + FileArea.size());
    FImage.resize(saved.Length);
    FImage.append(FileArea);
    if (FImage.size() >= kPaperHeaderSize)
        qToLittleEndian<quint32>(quint32(FileArea.size()), FImage.data() + kHeaderFileSize);
    return FImage;
}

std::optional<TSheetBase> TMarkSubjects::StoredBase() const
{
    if (!FSameLayout || !FStamp.IsValid() || FStamp.size != FLoaded.size())
        return std::nullopt;
    return TSheetBase{FStamp, QByteArrayView(FHead)};
}

bool TMarkSubjects::SaveSheet(TDJFile &store, const TSeatKey &key)
{
    return store.Save(key, SheetBytes());
}

} // namespace exam
