/*
 * Keeps the questions of one paper in four doubly linked lists, one per kind in display order,
 * together with per-kind counts and point sums, a total score and the raw paper header. Load
 * checks the header, appends each record to its kind's list, informs the optional menu and
 * releases the packed student files into StudentDir. Save writes the records list by list and
 * packs the folder after them. It copies the header to the buffer start last, once every offset
 * and size is known.
 */
#include "Subjects.h"
#include "Enumfile.h"
#include "Examerror.h"
#include "Gbk.h"
#include "Memcpy.h"
#include "Messages.h"
#include "Pages.h"
#include "Paperlayout_p.h"
#include "Questionmenu.h"

#include <QElapsedTimer>
#include <QSet>

#include <algorithm>
#include <limits>

namespace exam
{

using namespace layout;

// The header text identifiers must equal the layout offsets, because HeaderText and SetHeaderText
// use a field value directly as a byte offset into the header.
static_assert(htTitle == kTitle && htAuthor == kAuthor && htInvigilator == kInvigilator &&
              htMarker == kMarker && htStudentName == kStudentName && htClassName == kClassName &&
              htGradeName == kGradeName && htSchoolName == kSchoolName && htAllowID == kAllowID &&
              htClientIP == kClientIP);
static_assert(kPaperHeaderSize == kHeaderSize);

namespace
{

constexpr qsizetype kGrowStep = 0x100000;

// Sums over untrusted records wrap instead of overflowing.
void addWrapping(qint32 &sum, qint64 value)
{
    // Adding as unsigned wraps modulo 2^32 without signed overflow, and a negative value
    // subtracts: sum 5 plus -1 adds 0xFFFFFFFF and leaves 4.
    sum = qint32(quint32(sum) + quint32(value));
}

} // namespace

TSubjects::TSubjects(TQuestionMenu *menu, const QString &studentDir, TPrompter *sink)
    : Menu(menu), StudentDir(studentDir), Sink(sink)
{
    // A new paper starts with a 30-minute exam, the typing test on its own clock and the GBK
    // author text. Clear zeroes the whole header, these defaults included.
    putI32(header.data() + kExamTime, 30);
    header[kTypingOwnClock] = 1;
    CopyToField(header.data() + kAuthor, ToGbk(u"老师"), kTextField);
}

TSubjects::~TSubjects()
{
    for (TSubject *q : heads) {
        while (q) {
            TSubject *next = q->Next;
            delete q;
            q = next;
        }
    }
}

void TSubjects::Clear()
{
    // q is taken by reference, so each head ends up as nullptr once its list is freed.
    for (TSubject *&q : heads) {
        while (q) {
            TSubject *next = q->Next;
            delete q;
            q = next;
        }
    }
    tails.fill(nullptr);
    if (Menu)
        Menu->ClearItems();
    Counts.fill(0);
    PointSums.fill(0);
    TotalScore = 0;
    header.fill(0);
    FileArea = QByteArray();
    if (!StudentDir.isEmpty())
        ClearMarkedFolder(StudentDir, Sink);
}

void TSubjects::menuAdd(const TSubject *q)
{
    if (!Menu)
        return;
    // Item identifier = group identifier + serial. The marked image is used whenever State is not
    // msUnmarked.
    Menu->AddItem(GroupGUID(q->Kind), GroupGUID(q->Kind) + SerialOfGUID(q->GUID), QString(),
                  KindImage(q->Kind, q->State != 0));
}

TLoadResult TSubjects::Load(QByteArrayView bytes, qsizetype start)
{
    TLoadResult result;
    // A stream no longer than the header holds no questions: the header is not read and only the
    // student folder is prepared.
    if (bytes.size() <= kHeaderSize) {
        if (!StudentDir.isEmpty() && !PrepareFolder(StudentDir, Sink)) {
            result.FolderPrepared = false;
            Report(Sink, QStringLiteral("临时文件夹(考生文件夹)建立错误！"), QStringLiteral("错误"),
                   MsgIcon::Error);
        }
        return result;
    }
    std::copy_n(bytes.data(), kHeaderSize, header.begin());
    // A mismatch throws before any question is read, though the header has already been copied.
    if (HeaderU32(kVersion) != kPaperVersion || HeaderU32(kTag) != kPaperTag)
        throw TExamError(QStringLiteral("试卷版本与当前程序版本不匹配!"));

    const qint64 length = bytes.size();
    // The sum is taken in 64 bits so two large 32-bit fields cannot wrap. Reading starts at start,
    // not at the stored offset.
    const qint64 end = qint64(HeaderU32(kSubjectOffset)) + qint64(HeaderU32(kSubjectSize));
    qint64 pos = std::max<qsizetype>(start, 0);
    while (pos < end) {
        if (pos >= length) {
            result.Truncated = true; // the header promises more questions than there are bytes
            break;
        }
        const int kind = quint8(bytes[pos]);
        TSubject *q = NewQuestion(kind);
        // An unknown kind byte ends the loop without marking the result as truncated.
        if (!q)
            break;
        const qsizetype used = q->Load(bytes, pos);
        if (used <= 0) {
            delete q;
            result.Truncated = true;
            break;
        }
        const int k = DisplayIndex(kind);
        q->Kind = quint8(kind);
        // Appending regroups mixed records by kind while keeping file order within each kind;
        // questions already held stay in front.
        q->Prior = tails[k];
        if (tails[k])
            tails[k]->Next = q;
        else
            heads[k] = q;
        tails[k] = q;
        addWrapping(Counts[k], 1);
        addWrapping(PointSums[k], q->Points);
        addWrapping(TotalScore, q->Score);
        // Moving the counter past every loaded serial keeps later NewGUID calls from handing it
        // out again.
        NextSerial().Seen(SerialOfGUID(q->GUID));
        menuAdd(q);
        pos += used;
    }

    if (!StudentDir.isEmpty()) {
        TEnumFile files(true, Sink);
        // The offset is clamped so that it never lies past the end of the bytes.
        const qint64 fileOffset = std::min<qint64>(HeaderU32(kFileOffset), length);
        result.FilesReleased = files.Release(StudentDir, bytes, fileOffset);
        result.Truncated = result.Truncated || files.Truncated();
        result.PreparingNs = files.Times().PreparingNs;
        result.ReleasingNs = files.Times().WritingNs;
    }
    if (Menu) {
        // The menu is renumbered once, after all items are added; -1 covers every group.
        Menu->SetTH(-1);
        Menu->Repaint();
    }
    return result;
}

TSaveResult TSubjects::Save(QByteArray &buffer, qsizetype start, bool showMessages)
{
    TSaveResult result;
    // The student folder is listed first, so the buffer is taken once for the questions and
    // the files together and every file is read straight into its place.
    TEnumFile files(showMessages, Sink);
    const bool withFiles = !StudentDir.isEmpty();
    if (withFiles)
        files.Scan(StudentDir);
    const qsizetype filesBytes = qsizetype(files.PackedSize());
    // The header's room is kept at the front, because the header is copied over the first bytes at
    // the end.
    if (buffer.size() < std::max<qsizetype>(start, kHeaderSize))
        buffer.resize(std::max<qsizetype>(start, kHeaderSize));
    // Each question is measured and then written while it is still in the cache; the
    // buffer grows by at least 1 MiB and at least doubles, so large papers copy little.
    QElapsedTimer clock;
    clock.start();
    qsizetype pos = start;
    // Lists are written in display order: choice, fill-in, typing, then operation questions.
    for (TSubject *head : heads) {
        for (TSubject *q = head; q; q = q->Next) {
            const qsizetype size = q->Save(nullptr);
            if (buffer.size() < pos + size) {
                // With 3 MiB written and a 100-byte question, the buffer grows to 6 MiB + 100;
                // with less than 1 MiB written, it grows by 1 MiB. The reservation also covers
                // filesBytes.
                const qsizetype grown = pos + size + std::max(kGrowStep, pos);
                const char *before = buffer.constData();
                buffer.reserve(grown + filesBytes);
                if (buffer.constData() != before) // fresh memory: the files' part is untouched
                    AdviseLargePages(buffer.data() + grown, filesBytes);
                buffer.resize(grown);
            }
            // Writing relies on the size just measured, so each kind's Save(nullptr) and
            // Save(dest) must agree.
            q->Save(buffer.data() + pos);
            pos += size;
        }
    }
    result.QuestionsNs = clock.nsecsElapsed();
    const qsizetype end = pos;
    qsizetype total = end;
    if (withFiles) {
        files.Pack(buffer, end);
        result.ErrorCode = files.ErrorCode();
        // A file error marks the result as failed, but the header and length are still written.
        if (files.ErrorCode() != TEnumFile::NoError)
            result.Ok = false;
        total = end + qsizetype(files.PackedSize());
        result.ListingNs = files.Times().ListingNs;
        result.ReadingNs = files.Times().ReadingNs;
    }
    char *h = header.data();
    putU32(h + kTag, kPaperTag);
    putU32(h + kVersion, kPaperVersion);
    // Questions occupy start..end and packed files end..total; Load reads both ranges back from
    // these fields.
    putU32(h + kSubjectOffset, quint32(start));
    putU32(h + kSubjectSize, quint32(end - start));
    putU32(h + kFileOffset, quint32(end));
    putU32(h + kFileSize, quint32(total - end));
    buffer.resize(total);
    // The header is copied last because the file size is known only after packing.
    std::copy(header.begin(), header.end(), buffer.data());
    result.Length = total;
    return result;
}

void TSubjects::link(TSubject *q, qint32 beforeGuid)
{
    const int k = DisplayIndex(q->Kind);
    TSubject *before = nullptr;
    // Only q's own kind is searched. A beforeGuid of another kind, one that is not found, or -1
    // appends q at the tail.
    if (beforeGuid != -1)
        for (TSubject *p = heads[k]; p && !before; p = p->Next)
            if (p->GUID == beforeGuid)
                before = p;
    if (!before) {
        q->Prior = tails[k];
        q->Next = nullptr;
        if (tails[k])
            tails[k]->Next = q;
        else
            heads[k] = q;
        tails[k] = q;
        return;
    }
    // Inserting C before B in A-B gives A-C-B; inserting before the head makes C the new head.
    q->Next = before;
    q->Prior = before->Prior;
    if (before->Prior)
        before->Prior->Next = q;
    else
        heads[k] = q;
    before->Prior = q;
}

void TSubjects::unlink(TSubject *q)
{
    const int k = DisplayIndex(q->Kind);
    if (q->Prior)
        q->Prior->Next = q->Next;
    else
        heads[k] = q->Next;
    if (q->Next)
        q->Next->Prior = q->Prior;
    else
        tails[k] = q->Prior;
    // Cleared so the detached question keeps no links into the list.
    q->Next = q->Prior = nullptr;
}

TSubject *TSubjects::AddQuestion(int kind, qint32 guid, qint32 beforeGuid)
{
    TSubject *q = NewQuestion(kind);
    if (!q)
        return nullptr;
    // The GUID's top byte must be this kind, because FindQuestion picks the list from it.
    q->GUID = guid;
    const int k = DisplayIndex(kind);
    addWrapping(Counts[k], 1);
    addWrapping(PointSums[k], q->Points);
    // Neither the menu nor TotalScore changes here.
    link(q, beforeGuid);
    return q;
}

void TSubjects::DeleteQuestion(qint32 guid)
{
    TSubject *q = FindQuestion(guid);
    if (!q)
        return;
    const int k = DisplayIndex(q->Kind);
    unlink(q);
    addWrapping(Counts[k], -1);
    // The points leave the kind's sum by wrapping subtraction; TotalScore keeps the question's
    // score.
    addWrapping(PointSums[k], -qint64(q->Points));
    delete q;
}

TSubject *TSubjects::FindQuestion(qint32 guid) const
{
    const int k = DisplayIndex(KindOfGUID(guid));
    if (k < 0)
        return nullptr;
    for (TSubject *q = heads[k]; q; q = q->Next)
        if (q->GUID == guid)
            return q;
    return nullptr;
}

qint32 TSubjects::NewGUID(int kind)
{
    TNextSerial &counter = NextSerial();
    // While the counter is in 0..kMaxSerial-1, the next serial is at most 0x7FFFFF, which still
    // fits the 24 bits below the kind.
    if (counter.Value() < kMaxSerial && counter.Value() >= 0)
        return GroupGUID(kind) + counter.Take();
    // The counter ran out of 24-bit serials: take the lowest one this paper does not use.
    QSet<qint32> used;
    for (TSubject *head : heads)
        for (TSubject *q = head; q; q = q->Next)
            used.insert(SerialOfGUID(q->GUID));
    // Takes the lowest free serial across all kinds, e.g. 3 when 1, 2 and 4 are used. The counter
    // is not moved, so each call searches again.
    qint32 serial = 1;
    while (used.contains(serial))
        ++serial;
    return GroupGUID(kind) + serial;
}

void TSubjects::SetPoints(qint32 guid, qint32 points)
{
    TSubject *q = FindQuestion(guid);
    if (!q)
        return;
    // Only the difference is added: changing points from 2 to 5 adds 3 to the kind's sum.
    addWrapping(PointSums[DisplayIndex(q->Kind)], qint64(points) - q->Points);
    q->Points = points;
}

void TSubjects::SetChoice(qint32 guid, qint32 points, const QByteArray &subject, const QByteArray &option1,
                          const QByteArray &option2, const QByteArray &option3, const QByteArray &option4,
                          const QByteArray &result)
{
    auto *q = dynamic_cast<TChoice *>(FindQuestion(guid));
    if (!q)
        return;
    q->Points = points;
    q->Subject = subject;
    q->Option1 = option1;
    q->Option2 = option2;
    q->Option3 = option3;
    q->Option4 = option4;
    q->Result = result;
}

void TSubjects::SetFillIn(qint32 guid, qint32 points, const QByteArray &subject, const QByteArray &result)
{
    auto *q = dynamic_cast<TFillIn *>(FindQuestion(guid));
    if (!q)
        return;
    q->Points = points;
    q->Subject = subject;
    q->Result = result;
}

void TSubjects::SetTyping(qint32 guid, qint32 points, const QByteArray &mother, quint8 limitByTime,
                          qint32 limitSecs, qint32 limitChars, float deduct)
{
    auto *q = dynamic_cast<TTypped *>(FindQuestion(guid));
    if (!q)
        return;
    q->Points = points;
    q->Mother = mother;
    q->LimitByTime = limitByTime;
    q->LimitSecs = limitSecs;
    q->LimitChars = limitChars;
    q->Deduct = deduct;
    // The recorded results restart at zero; Score follows at the next Save.
    q->RightChars = 0;
    q->UsedSecs = 0;
    q->TotalChars = 0;
}

void TSubjects::SetOperate(qint32 guid, qint32 points, const QByteArray &subject, qint32 opType,
                           const QByteArray &srcName, const QByteArray &destName, qint32 attrib,
                           const QByteArray &result, const QByteArray *picture)
{
    auto *q = dynamic_cast<TOperate *>(FindQuestion(guid));
    if (!q)
        return;
    q->Points = points;
    q->Subject = subject;
    q->OpType = opType;
    q->SrcName = srcName;
    q->DestName = destName;
    q->Attrib = attrib;
    q->Result = result;
    // Without a new picture, the present one is kept.
    if (picture)
        q->Picture = *picture;
}

qint32 TSubjects::FirstGUID() const
{
    // Returns the first question in display order, or 0 for an empty paper.
    for (TSubject *head : heads)
        if (head)
            return head->GUID;
    return 0;
}

TSubject *TSubjects::First(int kind) const
{
    const int k = DisplayIndex(kind);
    return k < 0 ? nullptr : heads[k];
}

int TSubjects::Count(int kind) const
{
    const int k = DisplayIndex(kind);
    return k < 0 ? 0 : Counts[k];
}

qint32 TSubjects::PointSum(int kind) const
{
    const int k = DisplayIndex(kind);
    return k < 0 ? 0 : PointSums[k];
}

quint32 TSubjects::HeaderU32(int offset) const
{
    // Out-of-range offsets read as 0, so the 4-byte read stays inside the header.
    if (offset < 0 || offset > kHeaderSize - 4)
        return 0;
    return getU32(header.data() + offset);
}

QByteArray TSubjects::HeaderText(THeaderText field) const
{
    return FieldBytes(header.data() + field, kTextField);
}

void TSubjects::SetHeaderText(THeaderText field, QByteArrayView gbk)
{
    CopyToField(header.data() + field, gbk, kTextField);
}

qint32 TSubjects::ExamTime() const
{
    return getI32(header.data() + kExamTime);
}
void TSubjects::SetExamTime(qint32 minutes)
{
    putI32(header.data() + kExamTime, minutes);
}
bool TSubjects::TypingOwnClock() const
{
    return header[kTypingOwnClock] != 0;
}
void TSubjects::SetTypingOwnClock(bool own)
{
    header[kTypingOwnClock] = own ? 1 : 0;
}
qint32 TSubjects::Seat() const
{
    return getI32(header.data() + kSeat);
}
void TSubjects::SetSeat(qint32 seat)
{
    putI32(header.data() + kSeat, seat);
}

} // namespace exam
