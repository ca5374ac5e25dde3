#pragma once
// The login window's rules without widgets: the checks of a login and a registration in
// their order, and the texts of the console's replies.
#include <QByteArray>
#include <QString>

namespace exam
{

// The outcome of a check: empty text when the input may be sent.
struct TLogonCheck {
    enum TFocus { fNone, fSeat, fName, fTicket };
    QString Text;
    QString Title;
    TFocus Focus = fNone;
    bool SelectAll = false; // the focused edit's text is selected
    qint32 Seat = 0;        // the seat read from the seat text when the check passed
    bool Ok() const { return Text.isEmpty(); }
};

// Ticket login: the ticket edit may not be empty.
TLogonCheck CheckTicketLogin(const QString &ticket);
// Grade, class, seat login (indexes -1 for no choice); a seat of 0 is accepted.
TLogonCheck CheckLogin(int gradeIndex, int classIndex, const QString &seat);
// Registration: grade, class, a seat above 0, a name that file names allow.
TLogonCheck CheckRegister(int gradeIndex, int classIndex, const QString &seat, const QString &name);

// Reads a seat text as an int32; false for anything else (empty, signs, overflow).
bool ParseSeat(const QString &text, qint32 *seat);

// The texts of the console's replies (ticket = the text of the ticket edit).
QString LoginDoneText(bool ticketLogin, qint32 seat, const QByteArray &name, const QString &ticket); // 13
QString LoginBusyText(qint32 seat, const QByteArray &name);                                          // 14
QString LoginUnknownText(bool ticketLogin, qint32 seat, const QString &ticket);                      // 15
QString RegisterOkText();                                                                            // 31
QString RegisterExistsText(qint32 seat, const QByteArray &name);                                     // 32
QString NoPaperText(const QByteArray &body);                                                         // 55
QString LogonTimeOutQuestion();                                                                      // 30 s
QString DownloadFailedText();
QString NotConnectedText();
QString NoExamText();
QString TalkingText();
QString CloseQuestion();

// One character an edit for seats or tickets accepts: digits; control keys pass.
bool IsDigitInput(QChar c);

} // namespace exam
