/*
 * Turns console replies, each a code and a body, into signals. Login and registration replies must
 * decode as a student record, or they are dropped. Only a login accepted with MSG_LOGIN_OK stores
 * the whole identity; the other record replies store only the name. Paper replies are passed on
 * only while the exam-window callback says a window exists.
 */
#include "Clientdata.h"

namespace exam
{

TClientData::TClientData(QObject *parent) : QObject(parent) {}

void TClientData::HandleConsoleMessage(qint32 code, const QByteArray &body)
{
    switch (code) {
    case MSG_LOGIN_OK:
    case MSG_LOGIN_DONE:
    case MSG_LOGIN_BUSY:
    case MSG_LOGIN_UNKNOWN:
    case MSG_REGISTER_EXISTS: {
        // A body that does not decode is dropped without any signal.
        const auto record = STUDENT_RECORD::Decode(body);
        if (!record)
            return;
        if (code == MSG_LOGIN_OK) {
            // The identity is stored before LoginOk is emitted, so slots can read the new values.
            FSeat = record->seat;
            FName = record->name;
            FGrade = record->grade;
            FClass = record->klass;
            FSchool = record->school;
            FTicket = record->ticket;
            emit LoginOk();
        } else if (code == MSG_LOGIN_UNKNOWN) {
            emit LoginUnknown(record->seat);
        } else {
            FName = record->name; // ends at byte 19 of its field at the latest
            if (code == MSG_LOGIN_DONE)
                emit LoginDone(record->seat);
            else if (code == MSG_LOGIN_BUSY)
                emit LoginBusy(record->seat);
            else
                emit RegisterExists(record->seat);
        }
        return;
    }
    case MSG_REGISTER_OK:
        emit RegisterOk();
        return;
    case MSG_HAND_IN_OK:
        emit HandInOk();
        return;
    case MSG_PAPER:
    case MSG_FORCE_HAND_IN:
    case MSG_NO_PAPER:
        // These concern the exam window only: without one they are dropped.
        if (!ExamWindowExists())
            return;
        if (code == MSG_PAPER)
            emit PaperArrived(body);
        else if (code == MSG_FORCE_HAND_IN)
            emit ForceHandIn();
        else
            emit NoPaper(body);
        return;
    // Unknown codes are ignored.
    default:
        return;
    }
}

} // namespace exam
