#pragma once
// The class names of the programs' main windows. Each program holds its own as its one
// instance (TSingleInstance), and the programs that must not run beside another look for
// the other's name; the names are the system's, so that every program finds the others.
#include <QString>

namespace exam::windowclass
{

// roomdesk, the exam-room console (`TManageDlg`).
inline const QString Console = QStringLiteral("TManageDlg");
// markbench, the marking program (`TInspectorDlg`).
inline const QString Marking = QStringLiteral("TInspectorDlg");
// ticketgen, the admission-ticket numbers (`TAllowIDDlg`).
inline const QString Tickets = QStringLiteral("TAllowIDDlg");
// papersmith, the authoring program (`TPropositionDlg`).
inline const QString Authoring = QStringLiteral("TPropositionDlg");
// seatclient, the student client (its login window `TMainDlg`).
inline const QString Client = QStringLiteral("TMainDlg");

} // namespace exam::windowclass
