#pragma once
// One paper or answer sheet in memory: the 256-byte header, one owned list of questions
// per kind, and the student folder its attached files are released into and packed from.
// Load and Save turn it into the paper stream and back.
#include "Subject.h"

#include "Paperheader.h"
#include <QByteArray>
#include <QString>

#include <array>

namespace exam
{

class TPrompter;
class TQuestionMenu;


// Text fields of the header (value = offset; each 20 bytes, at most 19 text bytes).
enum THeaderText : int {
    htTitle = 24,
    htAuthor = 49,
    htInvigilator = 69,
    htMarker = 89,
    htStudentName = 116,
    htClassName = 136,
    htGradeName = 156,
    htSchoolName = 176,
    htAllowID = 196,
    htClientIP = 216,
};

// What a Load met besides the questions it read.
struct TLoadResult {
    bool Truncated = false;     // a record, text, picture or file entry ran past the end
    bool FilesReleased = true;  // the attached files went into the student folder
    bool FolderPrepared = true; // the student folder of an empty paper was made
    // Where the release spent its time: preparing the student folder, writing its files.
    qint64 PreparingNs = 0;
    qint64 ReleasingNs = 0;
};

struct TSaveResult {
    qsizetype Length = 0;
    bool Ok = true;    // false when packing the student folder met an error
    int ErrorCode = 0; // the packer's error code (TEnumFile::Error)
    // Where the time went: listing the student folder, writing the questions, reading the
    // files into the stream (the benchmarks print the parts).
    qint64 ListingNs = 0;
    qint64 QuestionsNs = 0;
    qint64 ReadingNs = 0;
};

class TSubjects
{
public:
    explicit TSubjects(TQuestionMenu *menu = nullptr, const QString &studentDir = QString(),
                       TPrompter *sink = nullptr);
    ~TSubjects();
    TSubjects(const TSubjects &) = delete;
    TSubjects &operator=(const TSubjects &) = delete;

    void Clear();
    // Reads a paper stream into the lists (call Clear first to replace what is loaded).
    // Throws TExamError when the header is not this system's. Never reads past the bytes.
    TLoadResult Load(QByteArrayView bytes, qsizetype start = kPaperHeaderSize);
    // Writes the paper stream into buffer (grown as needed; afterwards exactly Length bytes).
    // showMessages is the packer's: whether it reports unreadable or too many files.
    TSaveResult Save(QByteArray &buffer, qsizetype start = kPaperHeaderSize, bool showMessages = true);

    TSubject *AddQuestion(int kind, qint32 guid, qint32 beforeGuid = -1);
    void DeleteQuestion(qint32 guid);
    TSubject *FindQuestion(qint32 guid) const;
    // A fresh GUID for a new question of the kind, unique within this paper.
    qint32 NewGUID(int kind);

    void SetPoints(qint32 guid, qint32 points);
    void SetChoice(qint32 guid, qint32 points, const QByteArray &subject, const QByteArray &option1,
                   const QByteArray &option2, const QByteArray &option3, const QByteArray &option4,
                   const QByteArray &result);
    void SetFillIn(qint32 guid, qint32 points, const QByteArray &subject, const QByteArray &result);
    void SetTyping(qint32 guid, qint32 points, const QByteArray &mother, quint8 limitByTime, qint32 limitSecs,
                   qint32 limitChars, float deduct);
    void SetOperate(qint32 guid, qint32 points, const QByteArray &subject, qint32 opType,
                    const QByteArray &srcName, const QByteArray &destName, qint32 attrib,
                    const QByteArray &result, const QByteArray *picture);
    qint32 FirstGUID() const;

    // First question of a kind's list (walk on with Next).
    TSubject *First(int kind) const;
    int Count(int kind) const;
    qint32 PointSum(int kind) const;

    // Header.
    const std::array<char, kPaperHeaderSize> &Header() const { return header; }
    quint32 HeaderU32(int offset) const;
    QByteArray HeaderText(THeaderText field) const;
    void SetHeaderText(THeaderText field, QByteArrayView gbk);
    qint32 ExamTime() const;
    void SetExamTime(qint32 minutes);
    bool TypingOwnClock() const;
    void SetTypingOwnClock(bool own);
    qint32 Seat() const;
    void SetSeat(qint32 seat);

    TQuestionMenu *Menu;
    QString StudentDir;
    TPrompter *Sink;
    std::array<qint32, 4> Counts{};    // display order
    std::array<qint32, 4> PointSums{}; // display order
    qint32 TotalScore = 0;
    QByteArray FileArea; // the attached-file area kept by the marking program

private:
    void link(TSubject *q, qint32 beforeGuid);
    void unlink(TSubject *q);
    void menuAdd(const TSubject *q);

    std::array<TSubject *, 4> heads{}; // display order
    std::array<TSubject *, 4> tails{};
    std::array<char, kPaperHeaderSize> header{};
};

} // namespace exam
