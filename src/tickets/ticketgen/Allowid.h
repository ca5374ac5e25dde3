#pragma once
// TAllowIDDlg: ticketgen's main window. The students with their admission-ticket numbers,
// filtered by school, grade and class; the manual-entry and generation dialogs; the user
// dialogs; help.
#include "Examdb.h"
#include "Messages.h"
#include "Programwindow.h"

#include <QMainWindow>

#include <memory>

class QComboBox;
class QLabel;
class QTableWidget;

namespace exam
{

class TDbConnection;

class TAllowIDDlg : public QMainWindow
{
    Q_OBJECT
public:
    // `main` is the program's connection; the user dialogs open their own. Messages go to
    // `sink` (nullptr: message boxes over the window).
    explicit TAllowIDDlg(std::unique_ptr<TDbConnection> main, QWidget *parent = nullptr,
                         TPrompter *sink = nullptr);
    ~TAllowIDDlg() override;

    void FillSchools();
    void FillGrades();
    void FillClasses();
    void FillStudents();

    void ManualInput();
    void AutoInput();

private:
    // Fills a filter box with its "<所有...>" entry and `items`, the first selected.
    void refillCombo(QComboBox *box, const QString &all, const QStringList &items);
    // The filters from `level` down (0 the schools, 3 only the grid), a database error said
    // once for the whole run.
    void cascade(int level);
    // The rows a query gave, or none and the error said.
    template <typename T> T rowsOr(DbResult<T> rows, const QString &what);
    bool FFilling = false;
    bool FInCascade = false, FCascadeFailed = false;
    TPrompter *FSink;
    std::unique_ptr<TPrompter> FBoxes;
    std::unique_ptr<TDbConnection> FConn;
    std::unique_ptr<TExamDb> FDb;

    QComboBox *SchoolComboBox, *GradeComboBox, *ClassComboBox;
    QTableWidget *FGrid;
};

} // namespace exam
