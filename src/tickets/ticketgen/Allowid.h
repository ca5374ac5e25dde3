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

    QComboBox *SchoolComboBox, *GradeComboBox, *ClassComboBox;
    QTableWidget *FGrid;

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
    bool m_filling = false;
    bool m_inCascade = false, m_cascadeFailed = false;
    TPrompter *m_sink;
    std::unique_ptr<TPrompter> m_boxes;
    std::unique_ptr<TDbConnection> m_conn;
    std::unique_ptr<TExamDb> m_db;
};

} // namespace exam
