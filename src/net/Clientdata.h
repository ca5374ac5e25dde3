#pragma once
// The client's handling of the console's replies, without widgets: each reply becomes a
// signal for the login or exam window, and the identity of an accepted login is kept.
#include "Serverdata.h"

#include <QObject>

#include <functional>

namespace exam {

class TClientData : public QObject
{
    Q_OBJECT
public:
    explicit TClientData(QObject *parent = nullptr);

    // Whether the exam window exists; replies 51, 54 and 55 are dropped without one.
    void SetExamWindowExists(std::function<bool()> exists) { FExamWindowExists = std::move(exists); }

    // One message from the console. Replies that should carry a student record and don't
    // hold exactly 124 bytes, and unknown codes, are ignored.
    void HandleConsoleMessage(qint32 code, const QByteArray &body);

    // The identity of the last accepted login (reply 12).
    qint32 Seat() const { return FSeat; }
    QByteArray Name() const { return FName; } // also set by replies 13, 14 and 32
    QByteArray Grade() const { return FGrade; }
    QByteArray Class() const { return FClass; }
    QByteArray School() const { return FSchool; }
    QByteArray Ticket() const { return FTicket; }

signals:
    void LoginOk();                   // 12, identity stored first
    void LoginDone(qint32 seat);      // 13
    void LoginBusy(qint32 seat);      // 14
    void LoginUnknown(qint32 seat);   // 15
    void RegisterOk();                // 31
    void RegisterExists(qint32 seat); // 32
    void PaperArrived(const QByteArray &paper); // 51, to the exam window
    void HandInOk();                            // 53
    void ForceHandIn();                         // 54, to the exam window
    void NoPaper(const QByteArray &body);       // 55, to the login window (grade at byte 20)

private:
    bool ExamWindowExists() const { return FExamWindowExists && FExamWindowExists(); }

    std::function<bool()> FExamWindowExists;
    qint32 FSeat = 0;
    QByteArray FName;
    QByteArray FGrade;
    QByteArray FClass;
    QByteArray FSchool;
    QByteArray FTicket;
};

} // namespace exam
