#pragma once
// The running exam kept on disk, so that a PC that crashes or is switched off during the
// exam loses nothing: the console it came from, the student's identity and folder, the
// paper's identity, every question with its answers (a paper stream without files: the
// files stay in the student folder), the typing tests' progress, the time left and the
// question on screen. One file, "resume.dat", beside the kept sheet; written whole through
// a temporary file and a rename, with a checksum that a damaged file fails.
#include "Examrun.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace exam
{

struct TResumeState {
    // The typing test's progress that its question record does not carry.
    struct TTyping {
        qint32 GUID = 0;
        qint32 TypingClock = 0;
        qint32 CaretCol = 0, CaretRow = 0, TopRow = 0;
        bool Finished = false;
        QStringList TypedLines;
    };

    QString Console; // the console's address the exam came from
    TIdentity Identity;
    bool TicketLogin = false;
    QString StudentFolder;
    QByteArray PaperTitle;  // GBK, from the paper's header
    QByteArray PaperDigest; // SHA-1 of the paper as it arrived
    QByteArray Questions;   // paper stream: header and questions with their answers, no files
    QList<TTyping> Typing;
    qint64 Remaining = 0; // milliseconds of exam time left
    qint32 Current = 0;   // GUID of the question on screen (0: none)
    QDateTime Stamp;      // UTC time of the writing

    QByteArray Encode() const;
    static std::optional<TResumeState> Decode(const QByteArray &bytes);
    // The same console and student (the console's address and the identity fields).
    bool SameExam(const QString &console, const TIdentity &identity) const;
};

class TResumeStore
{
public:
    // A state is taken up again only this long after it was written.
    static constexpr qint64 kResumeSecs = 2 * 60 * 60;

    // Folder empty: the program's own data folder (as the kept sheet).
    explicit TResumeStore(const QString &folder = QString());

    QString Path() const;
    bool Write(const TResumeState &state);
    std::optional<TResumeState> Read() const;
    void Remove();
    static bool Resumable(const TResumeState &state, const QDateTime &now);

private:
    QString FFolder;
};

} // namespace exam
