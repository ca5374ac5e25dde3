#pragma once
// What the console's windows share: a prompter for messages and questions (the standard
// boxes in the program, a recorder in tests) and small builders for the forms' rows of
// notes and buttons.
#include "Dialogrows.h"
#include "Messages.h"
#include "Stdbox.h"

#include <QDate>
#include <QDialog>
#include <QString>

#include <functional>
#include <tuple>
#include <utility>

class QBoxLayout;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace exam
{

class TExamDb;
class TExamSession;

// A console dialog that reports through a prompter (the program's message boxes when none
// is given), with its object name (tests find it by that) and its caption.
class TPromptDlg : public QDialog
{
protected:
    TPromptDlg(TPrompter *prompter, QWidget *parent, const QString &objectName, const QString &caption);

    TPrompter *FPrompter;
};

// A console dialog that works on the exam session.
class TSessionDlg : public TPromptDlg
{
protected:
    TSessionDlg(TExamSession &session, TPrompter *prompter, QWidget *parent, const QString &objectName,
                const QString &caption);

    TExamSession &FSession;
};

// A dialog on the stored answer sheets: the database and the folder they lie under (none
// when the dialog only asks for a place).
class TSheetsDlg : public TPromptDlg
{
protected:
    TSheetsDlg(TExamDb *db, const QString &sheetRoot, TPrompter *prompter, QWidget *parent,
               const QString &objectName, const QString &caption);

    TExamDb *FDb;
    QString FRoot;
};

// The rows "学校", "年级" and "班级" of the boxes that pick a class.
QFormLayout *ClassRows(QComboBox *school, QComboBox *grade, QComboBox *classBox);

// A push button with an object name (tests find controls by it).
QPushButton *MakeButton(const QString &text, const QString &objectName, QWidget *parent);
// A dialog's action button, its default, and "关闭(&C)" beside it, which rejects the
// dialog (object names as given and "FClose").
std::pair<QPushButton *, QPushButton *> MakeActionAndClose(QDialog *dialog, const QString &text,
                                                           const QString &objectName);
// The column of a dialog that runs one job: its labelled rows, a status line "FStatus"
// (starting with `status`) under them, and the job's button (the default, "FStart") beside
// "关闭(&C)". Returns the status line and the two buttons.
std::tuple<QLabel *, QPushButton *, QPushButton *> MakeJobColumn(QDialog *dialog,
                                                                 std::initializer_list<TFormRow> rows,
                                                                 const QString &action,
                                                                 const QString &status = QString());
// A combo box, editable when asked.
QComboBox *MakeBox(const QString &objectName, QWidget *parent, bool editable = false);
// A line edit, read-only when asked.
QLineEdit *MakeEdit(const QString &objectName, QWidget *parent, bool readOnly = false);
// A label of notes, one line each.
QLabel *MakeNotes(const QStringList &lines, QWidget *parent);
// What a "浏览" button beside a field opens; the chosen path goes into the field.
enum class TBrowse {
    OpenFile,          // an existing file
    SaveFile,          // a file to write (the dialog asks before an existing one)
    SaveFileNoConfirm, // a file to write, the caller asking itself before replacing
    Folder             // the folder browser titled "请选取文件保存的位置"
};
// Wires `browse` to its dialog, which opens in the folder `startIn` gives at the click.
void ConnectBrowse(QPushButton *browse, QLineEdit *field, TBrowse kind, std::function<QString()> startIn,
                   const QString &filter = QString(), const QString &suffix = QString());
// A date as the default name of a backup file: year, month and day without leading zeros,
// joined by "-" ("2004-9-1"), the same on every machine whatever its language.
QString DateFileName(const QDate &date = QDate::currentDate());

} // namespace exam
