#pragma once
// The questions of a paper: a common record head and the four kinds (choice, fill-in,
// operation, typing test), each reading and writing its own record of the paper stream.
#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <initializer_list>
#include <optional>

namespace exam
{

// Kind codes: stored in the first byte of a record and the top byte of a GUID.
enum TQuestionKind : quint8 { qkChoice = 1, qkFillIn = 2, qkOperate = 3, qkTyping = 4 };

// Marking states.
enum TMarkState : quint32 { msUnmarked = 0, msByTeacher = 1, msByMachine = 2 };

// Operation types of an operation question.
enum TOpType : qint32 {
    otManual = 0,
    otNewFile = 1,
    otNewFolder = 2,
    otDelFile = 3,
    otDelFolder = 4,
    otFileAttr = 5,
    otFolderAttr = 6,
    otCopyFile = 7,
    otRenameFile = 8,
    otRenameFolder = 9,
};

// The kinds in the order they are shown, counted, summed and written.
inline constexpr quint8 kDisplayOrder[4] = {qkChoice, qkFillIn, qkTyping, qkOperate};

constexpr bool IsKind(int code)
{
    return code >= qkChoice && code <= qkTyping;
}
// Position of a kind in display order (choice 0, fill-in 1, typing 2, operation 3); -1 otherwise.
constexpr int DisplayIndex(int kind)
{
    switch (kind) {
    case qkChoice:
        return 0;
    case qkFillIn:
        return 1;
    case qkTyping:
        return 2;
    case qkOperate:
        return 3;
    default:
        return -1;
    }
}
constexpr qint32 GroupGUID(int kind)
{
    return qint32(quint32(kind) << 24);
}
constexpr int KindOfGUID(qint32 guid)
{
    return int(quint32(guid) >> 24);
}
// The serial of a GUID, read as a signed 24-bit number.
constexpr qint32 SerialOfGUID(qint32 guid)
{
    return qint32(quint32(guid) << 8) >> 8;
}
constexpr qint32 kMaxSerial = 0x7FFFFF;

QString KindCaption(int kind);  // "选择题", ...
qint32 DefaultPoints(int kind); // 2, 2, 10, 30
int KindImage(int kind, bool marked);
QString OpTypeCaption(int opType); // "(手动阅卷)", "新建文件", ...

// Texts in records: 4-byte length then the bytes; a stored length outside 1..104857599
// reads as empty.
constexpr qint32 kMaxTextLength = 104857600;

// A reader over a byte range that never reads past its end: every read that would run
// past it fails and leaves the position as it was.
class TRecordReader
{
public:
    TRecordReader(QByteArrayView bytes, qsizetype pos) : data(bytes), at(pos) {}
    bool U8(quint8 &v);
    bool I32(qint32 &v);
    bool U32(quint32 &v);
    bool F32(float &v);
    bool Text(QByteArray &v);
    bool Bytes(QByteArray &v, qsizetype n);
    qsizetype Pos() const { return at; }

private:
    QByteArrayView data;
    qsizetype at;
};

class TSubject
{
public:
    explicit TSubject(quint8 kind);
    virtual ~TSubject();
    TSubject(const TSubject &) = delete;
    TSubject &operator=(const TSubject &) = delete;

    // Reads the record at pos; returns the bytes consumed, or -1 when the record runs
    // past the end of the bytes (the question is then only partly read).
    virtual qsizetype Load(QByteArrayView bytes, qsizetype pos);
    // With no destination returns the record size; otherwise writes the record there
    // (the caller provides that many bytes) and returns its size.
    virtual qsizetype Save(char *dest = nullptr);

    quint8 Kind;
    qint32 GUID = -1;
    qint32 Points = 1;
    quint32 State = msUnmarked;
    qint32 Score = 0;
    qint32 Number = -1; // display number, not stored
    TSubject *Next = nullptr;
    TSubject *Prior = nullptr;

protected:
    static constexpr qsizetype kHeadSize = 17;
    qsizetype LoadHead(TRecordReader &r);
    char *SaveHead(char *dest) const;
    // A record of the head followed by texts only (choice and fill-in questions).
    qsizetype LoadTexts(QByteArrayView bytes, qsizetype pos, std::initializer_list<QByteArray *> texts);
    qsizetype SaveTexts(char *dest, std::initializer_list<const QByteArray *> texts) const;
};

class TChoice : public TSubject
{
public:
    TChoice();
    qsizetype Load(QByteArrayView bytes, qsizetype pos) override;
    qsizetype Save(char *dest = nullptr) override;

    QByteArray Subject, Option1, Option2, Option3, Option4, Reply, Result;
};

class TFillIn : public TSubject
{
public:
    TFillIn();
    qsizetype Load(QByteArrayView bytes, qsizetype pos) override;
    qsizetype Save(char *dest = nullptr) override;

    QByteArray Subject, Reply, Result;
};

class TTypped : public TSubject
{
public:
    TTypped();
    qsizetype Load(QByteArrayView bytes, qsizetype pos) override;
    qsizetype Save(char *dest = nullptr) override;
    // Computes Score from the results (run by every Save).
    void RecomputeTyping();

    quint8 LimitByTime = 0;
    qint32 LimitSecs = 1200;
    qint32 LimitChars = 200;
    float Deduct = 0.5f;
    quint8 Finished = 0;    // run time
    qint32 TypingClock = 0; // run time, ms left in a test limited by time
    qint32 RightChars = 0;
    qint32 UsedSecs = 0;
    qint32 TotalChars = 0;
    QByteArray Mother;
    QStringList TypedLines;                        // run time
    qint32 CaretCol = 0, CaretRow = 0, TopRow = 0; // run time
};

// The score rule of a typing test, on plain values.
qint32 TypingScore(qint32 points, quint8 limitByTime, qint32 limitSecs, qint32 limitChars, float deduct,
                   qint32 rightChars, qint32 usedSecs);

class TOperate : public TSubject
{
public:
    TOperate();
    qsizetype Load(QByteArrayView bytes, qsizetype pos) override;
    qsizetype Save(char *dest = nullptr) override;

    QByteArray Subject;
    std::optional<QByteArray> Picture; // raw .bmp file bytes; absent until loaded or set
    qint32 OpType = otManual;
    QByteArray SrcName, DestName;
    qint32 Attrib = 0;
    QByteArray Result;
    QImage Bitmap; // run time; saved into an empty Picture before a Save

private:
    void preparePicture();
};

// Creates a question of the kind with default content (nullptr for an unknown kind).
TSubject *NewQuestion(int kind);

// The process-wide serial counter of questions (initial value 1).
class TNextSerial
{
public:
    static TNextSerial &Instance();
    qint32 Value() const { return value; }
    void Set(qint32 v) { value = v; }
    // Increases the counter and returns the new value.
    qint32 Take() { return ++value; }
    // A loaded serial: the counter moves past it.
    void Seen(qint32 serial)
    {
        if (serial >= value)
            value = serial + 1;
    }

private:
    qint32 value = 1;
};

inline TNextSerial &NextSerial()
{
    return TNextSerial::Instance();
}

} // namespace exam
