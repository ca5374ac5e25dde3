#pragma once
// The connection to the exam database. Which database is used is a set of settings:
//   DbDriver   QSQLITE (default), QODBC or QPSQL
//   DbName     SQLite: the file (default: "Exam.db" below the installation root);
//              QODBC: the data source name (default "Exam"); QPSQL: the database name
//   DbHost, DbPort, DbUser, DbPassword   for the server backends
// The embedded SQLite file is created with its tables and the initial user when missing.
// The SQL dialect follows the DBMS behind the driver (Dialect.h); a database whose DBMS the
// system does not know is refused when it is opened.
#include "Result.h"

#include <QSqlDatabase>
#include <QString>
#include <memory>

class QSettings;

namespace exam
{

// Which of the system's connections: the programs' main connection or the one the
// user-account dialogs open. They differ only in the ODBC account they log in with.
enum class DbRole { Main, Users };

struct TDbSettings {
    QString driver = QStringLiteral("QSQLITE");
    QString database;
    QString host;
    int port = -1;
    QString user;
    QString password;

    // Reads the settings of the given role (defaults filled in).
    static TDbSettings Read(QSettings &settings, DbRole role = DbRole::Main);
    static TDbSettings Read(DbRole role = DbRole::Main);
    // Writes the connection values back (tests and "examtool db" use this).
    void Write(QSettings &settings) const;

    bool IsEmbedded() const { return driver == QLatin1String("QSQLITE"); }
};

// One open connection; the Qt connection is removed when the object is destroyed.
// A connection belongs to the thread that opened it.
class TDbConnection
{
public:
    ~TDbConnection();
    TDbConnection(const TDbConnection &) = delete;
    TDbConnection &operator=(const TDbConnection &) = delete;

    // Opens the database. The embedded file is created with its tables and the initial
    // user when it is missing (or has no tables yet); server databases are used as they
    // are (see CreateTables). Null with *error set when it cannot be opened.
    static std::unique_ptr<TDbConnection> Open(const TDbSettings &settings, QString *error = nullptr);

    QSqlDatabase Database() const;
    QString Name() const { return FName; }
    bool IsEmbedded() const { return FEmbedded; }

    // Creates the six tables, the indexes and the initial user where they are missing.
    // A failure, with the database's text, when something could not be made.
    TResult<void> CreateTables();

private:
    explicit TDbConnection(const QString &name, bool embedded) : FName(name), FEmbedded(embedded) {}
    QString FName;
    bool FEmbedded;
};

} // namespace exam
