#pragma once
// TExamSession: the exam session of the console, without windows. It owns the settings,
// the session state, the paper-set reader, the roster, the answer-sheet store, the
// database connection, the discovery endpoint and the TCP server, and decides every
// session message a client sends. Everything runs on the thread that created the
// session: the TCP server's worker hands whole messages over by queued signals.
#include "Answerkey.h"
#include "Djfile.h"
#include "Examdb.h"
#include "Examsettings.h"
#include "Papermuster.h"
#include "Students.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace exam
{

class TDbConnection;
struct STUDENT_RECORD;
class TServerSimpleUdp;
class TTCPServer;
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

enum class TStartResult { Ok, Running, PaperSetUnopened, ClassUnknown, PaperUnopened };

class TExamSession : public QObject
{
    Q_OBJECT
public:
    using TSender = std::function<void(const QString &address, qint32 code, const QByteArray &body)>;

    // Takes the open database connection; reads the console's settings.
    explicit TExamSession(std::unique_ptr<TDbConnection> connection, QObject *parent = nullptr);
    ~TExamSession() override;

    // Opens the discovery endpoint and the TCP server (listening on `address`). False,
    // with the reason, when a port could not be opened.
    bool OpenNetwork(const QHostAddress &address = QHostAddress(QHostAddress::AnyIPv4),
                     QString *error = nullptr);
    // Holds the answer-sheet store for this console while it runs (a lock beside the
    // store's root folder): a second console on the same store would overwrite this one's
    // sheets. False, with the message to show, when another console holds it.
    bool LockStore(QString *message = nullptr);
    // Replaces the TCP server as the way replies leave (tests).
    void SetSender(TSender sender) { FSender = std::move(sender); }
    // Replaces the TCP server as the judge of whether an address has an open connection
    // (tests).
    void SetConnectionProbe(std::function<bool(const QString &address)> probe) { FProbe = std::move(probe); }

    TStartResult Start(const TStartParams &params, QString *message = nullptr);
    // Refused (false, with the message) while a student is in the exam; otherwise the
    // session ends and every client connection is dropped.
    bool Stop(QString *message = nullptr);
    // Ends the session even with students in it (the console is shutting down).
    void ForceStop();
    // Writes the settings the console keeps across runs.
    void SaveSettings();

    // Operations the message handler calls.
    bool ChoosePaper(bool force);
    bool LoadClassRoster();
    DbResult<std::optional<TStudentIdentity>> LookupByAllowID(const QString &ticket);
    DbResult<std::optional<TStudentRow>> LookupStudent(const TSeatKey &key);
    bool SaveStudentState(const TSeatKey &key, int state, const QString &ticket, const QString &name);
    // A new admission-ticket number: three digits of the site number, four of the counter.
    // Empty on a database error.
    QString NextAllowID();
    // A handed-in sheet (sender's address already stamped at its ClientIP field). The
    // reply 53 goes out only once the sheet is stored; true then.
    bool AnswerSheetArrived(QByteArray sheet);
    void ClientDisconnected(const QString &address);

    // The class label of the main window for the session's state.
    QString ClassLabel() const;
    // The question the console asks before forcing the student of a roster row to hand
    // in; empty when the row does not exist.
    QString ForceHandInQuestion(int row) const;
    // Finds the student of the row as the mode does (ticket, seat, or school, grade,
    // seat and class) and sends him the command 54. False when no entry was found.
    bool ForceHandIn(int row);
    // Whether the row's student may be forced (his state text reads "正在考试").
    bool CanForceHandIn(int row) const;
    // Gives a student of the class a re-exam: state 1 in the database, his sheet
    // deleted, his roster entry (when the session has one) back to 1.
    void ReExam(const TSeatKey &key, int classId);
    // A one-class exam: appends the exam class's students the roster lacks (added in
    // the records dialog during the exam). False on a database error.
    bool AddMissingClassStudents();
    // A new answer-sheet root: the store takes it and the setting DJFile keeps it.
    bool SetAnswerSheetRoot(const QString &folder);

    // One message of a client.
    void HandleClientMessage(const QString &peer, qint32 code, const QByteArray &body);

    // The discovery answer's view of the session.
    TExamPublicSettings PublicSettings() const;

    TStudents &Roster() { return FRoster; }
    const TStudents &Roster() const { return FRoster; }
    TDJFile &Store() { return FStore; }
    TExamDb &Db() { return *FDb; }
    TExamSettings &Settings() { return FSettings; }
    TTCPServer *Server() const { return FServer; }
    quint16 UdpPort() const;

    void SetInvigilator(const QString &name) { FInvigilator = name; }
    QString Invigilator() const { return FInvigilator; }

    bool ExamRunning() const { return FExamRunning; }
    bool IsOneClass() const { return FIsOneClass; }
    bool TK() const { return FTK; }
    bool RegBySelf() const { return FRegBySelf; }
    bool RandomPaper() const { return FRandomPaper; }
    int Style() const { return FStyle; }
    QString ExamSchool() const { return FExamSchool; }
    QString ExamGrade() const { return FExamGrade; }
    QString ExamClass() const { return FExamClass; }
    int ExamClassID() const { return FExamClassID; }
    QString ExamPaper() const { return FExamPaper; }
    QStringList GradeList() const { return FGradeList; }
    QStringList PaperList() const { return FPaperList; }
    // Papers read from the paper set during this exam (kept until it stops).
    qsizetype CachedPapers() const { return FPapers.size(); }

signals:
    void ExamStarted();
    void ExamStopped();
    void SheetStored(const QString &path, qint64 bytes);
    void ErrorReported(const QString &message);
    // A peer's message was refused (a sheet from an address that holds no such pupil, ...):
    // worth a line in the log or the status bar, never a box in front of the teacher.
    void PeerRefused(const QString &message);

private:
    void send(const QString &address, qint32 code, const QByteArray &body);
    void report(const QString &message);
    // One log line naming the exam that has just started.
    void logStart() const;
    void recreateServer();
    // The paper's bytes, read from the paper set on first use; nothing when it can't be
    // read. *foreign is set when the paper is not of this program's version.
    std::optional<QByteArray> paper(const QByteArray &grade, const QByteArray &name, bool *foreign = nullptr);
    void login(const QString &peer, const QByteArray &body);
    bool refuseLogin(const QString &peer, int state, const STUDENT_RECORD &r);
    // Answers a login with a refusal (13, 14 or 15) and logs it.
    void refuseLoginWith(const QString &peer, qint32 code, const STUDENT_RECORD &r);
    void enterExam(const QString &peer, const QString &machine);
    // The student comes into the exam from the peer: his roster entry (the current one)
    // when he has one, else a new entry.
    void admit(bool inRoster, const QString &peer, const QString &machine, TNewEntry entry);
    void logout(const QString &peer, const QByteArray &body);
    void relogin(const QString &peer, const QByteArray &body);
    void registerStudent(const QString &peer, const QByteArray &body);
    void paperRequest(const QString &peer, const QByteArray &body);

    // Hand-in checks: a sheet is taken only from the address that holds the roster entry
    // it names, and only as answers to the paper that entry was handed.
    bool connected(const QString &address) const;
    bool mayTakeOver(const QString &peer) const;
    int sheetEntry(const QString &school, const QString &grade, const QString &className, int seat,
                   const QString &ticket) const;
    QString entryKey(const TStudent &s) const;
    void rememberPaper(const QString &peer, const QByteArray &key);
    QByteArray paperOfSheet(const TStudent &s, const QByteArray &sheet);
    void refuseSheet(const QString &peer, const QString &why, const QByteArray &sheet);
    // A handed-in sheet's roster entry and where it is stored.
    struct TSheetOwner {
        int row = -1;
        TStudent entry;
        TSeatKey seat;      // the one class's names stand in for the entry's own
        QString key;        // entryKey
        bool retry = false; // the entry's stored sheet came from this address: a lost acknowledgement
    };
    // The entry that may hand in this sheet from `ip`; nothing (refused and reported) when
    // the sheet names no such entry or the entry is not logged in there.
    std::optional<TSheetOwner> sheetOwner(const QByteArray &sheet, const QString &ip);
    // The stored form of a sheet: the paper the student was handed with his answers and
    // the entry's identity. False (refused) when it does not fit that paper.
    // The header and questions are rebuilt; the file area stays in the arrived sheet.
    std::optional<TRebuiltSheet> rebuildSheet(const QByteArray &sheet, const TSheetOwner &owner,
                                              const QString &ip);
    // Writes the sheet and the student's row and marks him handed in; false on a failure.
    bool storeSheet(const TRebuiltSheet &sheet, const TSheetOwner &owner, const QString &ip);
    // A hand-in from `ip` (the sending address, or the one stamped in the sheet).
    bool handIn(const QString &ip, const QByteArray &sheet);
    void clearHandIns();

    std::unique_ptr<TDbConnection> FConnection;
    std::unique_ptr<TExamDb> FDb;
    TExamSettings FSettings;
    TPaperMuster FMuster;
    TStudents FRoster;
    TDJFile FStore;
    TServerSimpleUdp *FUdp = nullptr;
    TTCPServer *FServer = nullptr;
    QHostAddress FListenAddress;
    TSender FSender;
    QHash<QByteArray, QByteArray> FPapers;     // as sent: reference answers left out
    QHash<QByteArray, QByteArray> FAnswerKeys; // header and questions as the paper set holds them
    QHash<QString, QByteArray> FHandedOut;     // roster entry -> paper it was handed
    QHash<QString, QString> FHandedInFrom;     // roster entry -> address its stored sheet came from
    std::function<bool(const QString &)> FProbe;
    std::unique_ptr<QLockFile> FStoreLock;
    QString FInvigilator;

    bool FExamRunning = false;
    bool FIsOneClass = true;
    bool FTK = false;
    bool FRegBySelf = true;
    bool FRandomPaper = false;
    int FStyle = 1;
    QString FExamSchool;
    QString FExamGrade;
    QString FExamClass;
    int FExamClassID = -1;
    QString FExamPaper;
    QStringList FGradeList;
    QStringList FPaperList;
};

} // namespace exam
