#pragma once
// The client's side of the discovery, without widgets: the probing timer and the rules
// that take a console's answer. The login window drives it and shows its state.
#include <QByteArray>
#include <QObject>
#include <QStringList>

class QTimer;

namespace exam {

class TClientSimpleUdp;

class TDiscovery : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFirstProbeMs = 500;
    static constexpr int kProbeMs = 10000;
    static constexpr int kRejectProbeMs = 200;

    // Starts FindTeacherTimer (first probe after 500 ms).
    explicit TDiscovery(QObject *parent = nullptr);

    // Probes go out through this endpoint and its datagrams are taken as answers.
    void SetEndpoint(TClientSimpleUdp *endpoint);
    // While a paper request is outstanding the timer's ticks send nothing.
    void SetPaperRequestOutstanding(bool outstanding) { FPaperRequest = outstanding; }

    // One datagram from the endpoint.
    void OnAnswer(const QByteArray &datagram, const QString &sender);
    // One tick of FindTeacherTimer.
    void Tick();

    // Starts FindTeacherTimer again, with a new interval when one is given (> 0).
    void RestartProbing(int intervalMs = 0);
    void ClearConsoleFound() { FConsoleFound = false; }
    void SetExamInProgress(bool inProgress) { FExamInProgress = inProgress; }
    // The login window's reset: both flags cleared and probing started again.
    void Reset();

    // The grade list's item index as the user left it; kept across answers when in range.
    void SetLoginGradeIndex(int index) { FLoginGradeIndex = index; }
    void SetRegisterGradeIndex(int index) { FRegisterGradeIndex = index; }

    bool ConsoleFound() const { return FConsoleFound; }
    bool ExamInProgress() const { return FExamInProgress; }
    bool TicketLogin() const { return FTicketLogin; }
    QString ConsoleAddress() const { return FConsoleAddress; }
    bool OneClass() const { return FOneClass; }
    QByteArray Grade() const { return FGrade; } // GBK, one-class exams only
    QByteArray Class() const { return FClass; } // GBK, one-class exams only
    bool RegBySelf() const { return FRegBySelf; }
    int Skin() const { return FSkin; }
    QStringList LoginGrades() const { return FLoginGrades; }
    int LoginGradeIndex() const { return FLoginGradeIndex; }
    QStringList RegisterGrades() const { return FRegisterGrades; }
    int RegisterGradeIndex() const { return FRegisterGradeIndex; }
    QTimer *FindTeacherTimer() const { return FTimer; }

signals:
    void ProbeSent();
    // The console answered that no exam is running ("还没开始考试，请与教师联系...").
    void NoExamRunning();
    // The answer's settings were taken: login mode, grade and class, lists, skin.
    void SettingsTaken();
    // ConsoleFound was set: the login window starts its logon timer.
    void ConsoleAnswered(const QString &consoleAddress);

private:
    QTimer *FTimer;
    TClientSimpleUdp *FEndpoint = nullptr;
    bool FPaperRequest = false;
    bool FConsoleFound = false;
    bool FExamInProgress = false;
    bool FTicketLogin = false;
    QString FConsoleAddress;
    bool FOneClass = false;
    QByteArray FGrade;
    QByteArray FClass;
    bool FRegBySelf = false;
    int FSkin = 0;
    QStringList FLoginGrades;
    int FLoginGradeIndex = -1;
    QStringList FRegisterGrades;
    int FRegisterGradeIndex = -1;
};

} // namespace exam
