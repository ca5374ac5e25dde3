#pragma once
// TExamSession: the exam session of the console, without windows. It owns the settings,
// the session state (the start values, the roster, the papers read so far), the
// paper-set reader, the answer-sheet store and the database connection, and runs the
// operations the console names: start and stop an exam, store a handed-in sheet, the
// teacher's actions on a student. Two parts it owns do the rest: TSessionNet (the
// discovery endpoint, the TCP server, the way replies leave) and TClientMessages (the
// decision on every message a client sends). Everything runs on the thread that created
// the session: the TCP server's worker hands whole messages over by queued signals.
#include "Answerkey.h"
#include "Djfile.h"
#include "Examdb.h"
#include "Examsettings.h"
#include "Papermuster.h"
#include "Result.h"
#include "Sessionnet.h"
#include "Students.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace exam
{

class TDbConnection;
class TClientMessages;
class TSessionNet;
struct TExamPublicSettings;

// The values the start-exam dialog yields.
struct TStartParams {
    QString paperSet;         // the paper-set file
    bool tk = false;          // unified exam: tickets log in, papers drawn per grade
    bool isOneClass = true;   // one class sits the exam
    bool regBySelf = true;    // students may register themselves
    bool randomPaper = false; // every paper request draws a paper
    QString school;
    QString grade;     // one class: the class's grade
    QString className; // one class: the class's name
    int classId = -1;  // one class: its number; -1 looks it up by school, grade, name
    QString paper;     // one class, random off: the paper
    int style = 1;
};

// Why an exam did not start: the code of Start()'s failure.
enum class TStartResult { Ok, Running, PaperSetUnopened, ClassUnknown, PaperUnopened };

// Why a paper could not be handed out.
enum class TPaperFailure { Missing = 1, Foreign, Unreadable };

// A hand-in that was refused or could not be stored.
struct TSheetRefusal {
    QDateTime when;
    QString address; // where the sheet came from
    QString pupil;   // the pupil as the sheet names him
    QString reason;
};

// A handed-in sheet's roster entry and where its sheet is stored.
struct TSheetOwner {
    int row = -1;
    TStudent entry;
    TSeatKey seat;   // in a one-class exam the class's names stand in for the entry's own
    QString receipt; // ReceiptCode of the sheet's bytes as they arrived
};

class TExamSession : public QObject
{
    Q_OBJECT
public:
    // Takes the open database connection; reads the console's settings.
    explicit TExamSession(std::unique_ptr<TDbConnection> connection, QObject *parent = nullptr);
    ~TExamSession() override;

    // Opens the discovery endpoint and the TCP server (listening on `address`). A failure
    // names the port that could not be opened.
    TResult<void> OpenNetwork(const QHostAddress &address = QHostAddress(QHostAddress::AnyIPv4));
    // Holds the answer-sheet store for this console while it runs (a lock beside the
    // store's root folder): a second console on the same store would overwrite this one's
    // sheets. A failure, with the message to show, when another console holds it.
    TResult<void> LockStore();

    // Starts the exam; a failure's code is a TStartResult, its text the message to show.
    TResult<void> Start(const TStartParams &params);
    // Refused (with the message) while a student is in the exam; otherwise the session
    // ends and every client connection is dropped.
    TResult<void> Stop();
    // Ends the session even with students in it (the console is shutting down).
    void ForceStop();
    // Writes the settings the console keeps across runs.
    void SaveSettings();

    // Operations the message decisions call.
    bool ChoosePaper(bool force);
    bool LoadClassRoster();
    DbResult<std::optional<TStudentIdentity>> LookupByAllowID(const QString &ticket);
    DbResult<std::optional<TStudentRow>> LookupStudent(const TSeatKey &key);
    bool SaveStudentState(const TSeatKey &key, int state, const QString &ticket, const QString &name);
    // A new admission-ticket number: three digits of the site number, four of the counter.
    // Empty on a database error.
    QString NextAllowID();
    // The paper as clients get it (reference answers left out), read from the paper set on
    // first use and kept until the exam stops. A paper of another program's version or
    // one that cannot be read is reported.
    TResult<QByteArray> Paper(const QByteArray &grade, const QByteArray &name);
    // The header and questions of a paper read by Paper() (key: grade '\0' name); empty
    // when it was not read.
    QByteArray AnswerKey(const QByteArray &paperKey) const { return FAnswerKeys.value(paperKey); }
    // A paper of the grade drawn at random; empty when the grade has none.
    QByteArray DrawPaper(const QByteArray &grade);
    // The papers of a grade in the paper set.
    QList<QByteArray> PaperNames(const QByteArray &grade);
    // Writes a handed-in sheet (rebuilt) and the student's row, and marks him handed in.
    // A failure is reported.
    TResult<void> StoreSheet(const TRebuiltSheet &sheet, const TSheetOwner &owner, const QString &ip);
    // A handed-in sheet (sender's address already stamped at its ClientIP field). The
    // reply 53 goes out only once the sheet is stored; true then.
    bool AnswerSheetArrived(QByteArray sheet);
    void ClientDisconnected(const QString &address);
    // The hand-ins of this exam that were refused or failed, oldest first.
    const QList<TSheetRefusal> &SheetRefusals() const { return FRefusals; }
    // Records a hand-in that was not taken: one more in the list above, a log line with
    // the reason, and the mark "答卷未收" on the row of the pupil in the exam at that
    // address until a hand-in of his is stored.
    void RecordSheetRefusal(const QString &address, const QString &pupil, const QString &reason);

    // The main window's views and actions (Examactions.cpp).
    // The class label of the main window for the session's state.
    QString ClassLabel() const;
    // The question the console asks before forcing the student of a roster row to hand
    // in; empty when the row does not exist.
    QString ForceHandInQuestion(int row) const;
    // Finds the student of the row as the mode does (ticket, seat, or school, grade,
    // seat and class) and sends him the command 54. False when no entry was found.
    bool ForceHandIn(int row);
    // Whether the row's student may be forced (he is in the exam).
    bool CanForceHandIn(int row) const;
    // The folder of the store that a re-exam keeps the old sheets in: "重考前/" and the
    // date and time.
    static QString ReExamKeepFolder(const QDateTime &when = QDateTime::currentDateTime());
    // Gives a student of the class a re-exam: his stored sheet is moved into the store's
    // folder `keepFolder` (never over a sheet kept there before), his row goes back to
    // state 1 with the score columns reset, his roster entry (when the session has one)
    // back to 1. False, reported, when his sheet could not be kept: nothing changes then.
    bool ReExam(const TSeatKey &key, int classId, const QString &keepFolder = ReExamKeepFolder());
    // A one-class exam: appends the exam class's students the roster lacks (added in
    // the records dialog during the exam). False on a database error.
    bool AddMissingClassStudents();
    // A new answer-sheet root: the store takes it and the setting DJFile keeps it.
    bool SetAnswerSheetRoot(const QString &folder);

    // One message of a client, decided by the session's TClientMessages.
    void HandleClientMessage(const QString &peer, qint32 code, const QByteArray &body);

    // The discovery answer's view of the session.
    TExamPublicSettings PublicSettings() const;

    TSessionNet &Net() { return *FNet; }
    TStudents &Roster() { return FRoster; }
    const TStudents &Roster() const { return FRoster; }
    TDJFile &Store() { return FStore; }
    TExamDb &Db() { return *FDb; }
    TExamSettings &Settings() { return FSettings; }

    void SetInvigilator(const QString &name) { FInvigilator = name; }
    QString Invigilator() const { return FInvigilator; }

    bool ExamRunning() const { return FExamRunning; }
    // The exam's start values (between exams: the mode and the school of the last one).
    const TStartParams &Params() const { return FParams; }
    bool IsOneClass() const { return FParams.isOneClass; }
    bool TK() const { return FParams.tk; }
    int Style() const { return FParams.style; }
    // Papers read from the paper set during this exam (kept until it stops).
    qsizetype CachedPapers() const { return FPapers.size(); }

signals:
    void ExamStarted();
    void ExamStopped();
    // receipt: the code of the bytes as they arrived, as the pupil's client shows it.
    void SheetStored(const QString &path, qint64 bytes, const QString &receipt);
    void ErrorReported(const QString &message);
    // A peer's message was refused (a sheet from an address that holds no such pupil, ...):
    // worth a line in the log or the status bar, never a box in front of the teacher.
    void PeerRefused(const QString &message);
    // A hand-in was refused or failed (SheetRefusals has one more).
    void SheetRefused(const TSheetRefusal &refusal);

private:
    void report(const QString &message);
    // One log line naming the exam that has just started.
    void logStart() const;
    // Forgets the papers read and what the clients were handed.
    void forgetPapers();

    std::unique_ptr<TDbConnection> FConnection;
    std::unique_ptr<TExamDb> FDb;
    TExamSettings FSettings;
    TPaperMuster FMuster;
    TStudents FRoster;
    TDJFile FStore;
    std::unique_ptr<TSessionNet> FNet;
    std::unique_ptr<TClientMessages> FMessages;
    QHash<QByteArray, QByteArray> FPapers;     // as sent: reference answers left out
    QHash<QByteArray, QByteArray> FAnswerKeys; // header and questions as the paper set holds them
    std::unique_ptr<QLockFile> FStoreLock;
    QString FInvigilator;
    QList<TSheetRefusal> FRefusals;

    bool FExamRunning = false;
    TStartParams FParams;
    QStringList FGradeList; // the paper set's grades
    QStringList FPaperList; // one class: the papers of its grade
};

} // namespace exam
