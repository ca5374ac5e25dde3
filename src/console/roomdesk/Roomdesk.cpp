/*
 * Starts the console window. It opens the database from saved settings, builds the exam session on
 * that connection, locks the answer-sheet store, opens the network, then shows the management
 * window and runs the Qt event loop. A failure before the window opens shows an error box and
 * returns ExitFailed. With events on, roster rows, stored sheets and the exam start are also
 * printed through PrintEvent.
 */
#include "Roomdesk.h"

#include "Connection.h"
#include "Exitcode.h"
#include "Headlessconsole.h"
#include "Managedlg.h"
#include "Roomforms.h"
#include "Session.h"
#include "Singleinstance.h"

#include <QApplication>

namespace exam
{

using namespace Qt::StringLiterals;

int RunConsoleWindow(TSingleInstance &instance, bool events)
{
    TPrompter *boxes = TBoxPrompter::Instance();
    QString error;
    auto connection = TDbConnection::Open(TDbSettings::Read(), &error);
    if (!connection) {
        boxes->Show(nullptr, error, u"错误"_s, MsgIcon::Error);
        return ExitFailed;
    }
    // The connection is moved into the session, which holds it from here on.
    TExamSession session(std::move(connection));
    // One console per answer-sheet folder: a second one would overwrite the first one's sheets.
    TResult<void> opened = session.LockStore();
    // The network opens only if the store lock succeeded, so the error shown is the first step
    // that failed.
    if (opened)
        opened = session.OpenNetwork();
    if (!opened) {
        boxes->Show(nullptr, opened.Text(), u"错误"_s, MsgIcon::Error);
        return ExitFailed;
    }
    TManageDlg window(session);
    // A second start of the program signals showRequested, which raises this window.
    QObject::connect(&instance, &TSingleInstance::showRequested, &window, &TManageDlg::BringForward);
    if (events) {
        TStudents &roster = session.Roster();
        // The window is the context of these connections, so they end when the window is
        // destroyed.
        QObject::connect(&roster, &QAbstractItemModel::rowsInserted, &window,
                         [&session](const QModelIndex &, int first, int last) {
                             // Each inserted row is printed once, covering the range first to last
                             // inclusive.
                             for (int row = first; row <= last; ++row)
                                 PrintEvent(RosterEvent(session, row));
                         });
        QObject::connect(&roster, &QAbstractItemModel::dataChanged, &window,
                         [&session](const QModelIndex &tl, const QModelIndex &br) {
                             // The loop stops at the roster's current count, so a change range
                             // that reaches past the last row prints nothing for the rows that no
                             // longer exist.
                             for (int row = tl.row(); row <= br.row() && row < session.Roster().Count();
                                  ++row)
                                 PrintEvent(RosterEvent(session, row));
                         });
        QObject::connect(&session, &TExamSession::SheetStored, &window,
                         [](const QString &path, qint64 bytes, const QString &receipt) {
                             PrintEvent({{u"event"_s, u"sheet"_s},
                                         {u"path"_s, path},
                                         {u"bytes"_s, bytes},
                                         {u"receipt"_s, receipt}});
                         });
        QObject::connect(&session, &TExamSession::ExamStarted, &window, [] {
            PrintEvent({{u"event"_s, u"ready"_s}});
        });
    }
    window.show();
    return QApplication::exec();
}

} // namespace exam
