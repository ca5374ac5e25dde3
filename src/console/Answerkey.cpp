/*
 * Derives streams from a paper or answer sheet. It can make a copy with the correct answers
 * cleared but the attached files kept, or an answer key without files. It can check that a key and
 * a sheet hold the same questions, and rebuild a key that carries a sheet's replies. Each stream
 * is loaded into a fresh TSubjects through LoadQuestions and its questions are edited in display
 * order. HeadFor then saves them and points the header's file fields at whatever bytes follow the
 * questions.
 */
#include "Answerkey.h"

#include "Examerror.h"
#include "Paperlayout_p.h"
#include "Subjects.h"

#include <QtEndian>

namespace exam
{

namespace
{

// Loads a paper or sheet's questions; false when the stream is foreign or cut short.
bool LoadQuestions(TSubjects &s, const QByteArray &bytes)
{
    // A stream shorter than the header is refused before Load sees it. A truncated load counts as
    // failure, just as a foreign header does.
    if (bytes.size() < layout::kHeaderSize)
        return false;
    try {
        return !s.Load(bytes).Truncated;
    } catch (const TExamError &) {
        return false;
    }
}

// The attached-file area of a stream, bounded by the stream's length.
QByteArrayView FileArea(const QByteArray &bytes)
{
    // Callers use this only after LoadQuestions accepted the stream, so the header bytes are
    // there. The offset must lie past the header and inside the stream, and the size is clipped to
    // what remains: 1000 bytes with offset 900 and size 500 give 100 bytes.
    const qint64 offset = qFromLittleEndian<quint32>(bytes.constData() + layout::kFileOffset);
    const qint64 size = qFromLittleEndian<quint32>(bytes.constData() + layout::kFileSize);
    if (offset < layout::kHeaderSize || offset >= bytes.size())
        return {};
    return QByteArrayView(bytes).sliced(offset, std::min<qint64>(size, bytes.size() - offset));
}

// The header and questions of the stream, its file fields set for `filesSize` bytes of
// attached files that follow.
QByteArray HeadFor(TSubjects &s, qint64 filesSize)
{
    QByteArray questions;
    s.Save(questions);
    // The files go right after the questions, so the offset is the saved length.
    qToLittleEndian<quint32>(quint32(questions.size()), questions.data() + layout::kFileOffset);
    qToLittleEndian<quint32>(quint32(filesSize), questions.data() + layout::kFileSize);
    return questions;
}

// Questions of the stream followed by `files`, with the header's file fields set.
QByteArray WithFiles(TSubjects &s, QByteArrayView files)
{
    QByteArray out = HeadFor(s, files.size());
    // Reserving first grows the buffer once for the appended files.
    out.reserve(out.size() + files.size());
    out.append(files);
    return out;
}

template <typename F> void ForEach(const TSubjects &s, F f)
{
    for (const quint8 kind : kDisplayOrder)
        for (TSubject *q = s.First(kind); q; q = q->Next)
            f(q);
}

} // namespace

std::optional<QByteArray> PaperWithoutAnswers(const QByteArray &paper)
{
    TSubjects s;
    if (!LoadQuestions(s, paper))
        return std::nullopt;
    // Typing questions keep everything; only choice, fill-in and operate questions have their
    // stored result emptied.
    ForEach(s, [](TSubject *q) {
        switch (q->Kind) {
        case qkChoice:
            static_cast<TChoice *>(q)->Result.clear();
            break;
        case qkFillIn:
            static_cast<TFillIn *>(q)->Result.clear();
            break;
        case qkOperate:
            static_cast<TOperate *>(q)->Result.clear();
            break;
        default:
            break;
        }
    });
    return WithFiles(s, FileArea(paper));
}

std::optional<QByteArray> AnswerKeyOf(const QByteArray &paper)
{
    TSubjects s;
    if (!LoadQuestions(s, paper))
        return std::nullopt;
    // Answers stay, and the file fields are written for zero bytes, so the key carries no attached
    // files.
    return WithFiles(s, {});
}

bool SameQuestions(const QByteArray &key, const QByteArray &sheet)
{
    TSubjects k, p;
    if (!LoadQuestions(k, key) || !LoadQuestions(p, sheet))
        return false;
    // The sheet matches when the counts per kind are equal and every key question is found in it
    // by GUID with the same kind.
    for (const quint8 kind : kDisplayOrder) {
        if (k.Count(kind) != p.Count(kind))
            return false;
        for (TSubject *q = k.First(kind); q; q = q->Next) {
            const TSubject *r = p.FindQuestion(q->GUID);
            if (!r || r->Kind != q->Kind)
                return false;
        }
    }
    return true;
}

std::optional<TRebuiltSheet> RebuildSheetParts(const QByteArray &key, const QByteArray &sheet)
{
    if (!SameQuestions(key, sheet))
        return std::nullopt;
    // SameQuestions loaded into its own objects, so both streams are loaded again. As it checked,
    // each r below is non-null and of q's kind.
    TSubjects k, p;
    if (!LoadQuestions(k, key) || !LoadQuestions(p, sheet))
        return std::nullopt;
    // The key's questions keep their correct results and take the student's replies.
    ForEach(k, [&p](TSubject *q) {
        const TSubject *r = p.FindQuestion(q->GUID);
        switch (q->Kind) {
        case qkChoice:
            static_cast<TChoice *>(q)->Reply = static_cast<const TChoice *>(r)->Reply;
            break;
        case qkFillIn:
            static_cast<TFillIn *>(q)->Reply = static_cast<const TFillIn *>(r)->Reply;
            break;
        case qkTyping: {
            auto *t = static_cast<TTypped *>(q);
            const auto *u = static_cast<const TTypped *>(r);
            t->RightChars = u->RightChars;
            t->TotalChars = u->TotalChars;
            t->UsedSecs = u->UsedSecs;
            return; // scored from these counts on saving, in the paper's marking state
        }
        default:
            break;
        }
        // Every kind but typing is reset to unmarked with no score.
        q->Score = 0;
        q->State = msUnmarked;
    });
    // The sheet's attached files follow the rebuilt questions, and the header is set for their
    // size.
    const QByteArrayView files = FileArea(sheet);
    return TRebuiltSheet{HeadFor(k, files.size()), files};
}

} // namespace exam
