/*
 * Shared building blocks for the console dialogs. Base constructors store a prompter (the shared
 * box prompter when none is given) and either the session or the sheet database and folder.
 * Factories make buttons, combo boxes, line edits and note labels; the button, box and edit
 * factories also set an object name. Other helpers wire a browse button to a file or folder dialog
 * and build a date-based file name.
 */
#include "Roomforms.h"

#include "Dialogrows.h"
#include "Filedialog.h"
#include "Stdbox.h"

#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace exam
{

using namespace Qt::StringLiterals;

TPromptDlg::TPromptDlg(TPrompter *prompter, QWidget *parent, const QString &objectName,
                       const QString &caption)
    : QDialog(parent), FPrompter(prompter ? prompter : TBoxPrompter::Instance())
{
    setObjectName(objectName);
    setWindowTitle(caption);
}

TSessionDlg::TSessionDlg(TExamSession &session, TPrompter *prompter, QWidget *parent,
                         const QString &objectName, const QString &caption)
    : TPromptDlg(prompter, parent, objectName, caption), FSession(session)
{
}

TSheetsDlg::TSheetsDlg(TExamDb *db, const QString &sheetRoot, TPrompter *prompter, QWidget *parent,
                       const QString &objectName, const QString &caption)
    : TPromptDlg(prompter, parent, objectName, caption), FDb(db), FRoot(sheetRoot)
{
}

QFormLayout *ClassRows(QComboBox *school, QComboBox *grade, QComboBox *classBox)
{
    return FormRows({{u"学校"_s, school}, {u"年级"_s, grade}, {u"班级"_s, classBox}});
}

QPushButton *MakeButton(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    // With auto-default off, a button that merely has focus does not become the one Enter presses;
    // only a button made default explicitly reacts to Enter.
    b->setAutoDefault(false);
    return b;
}

std::pair<QPushButton *, QPushButton *> MakeActionAndClose(QDialog *dialog, const QString &text,
                                                           const QString &objectName)
{
    QPushButton *action = MakeButton(text, objectName, dialog);
    action->setDefault(true);
    QPushButton *close = MakeButton(u"关闭(&C)"_s, u"FClose"_s, dialog);
    // Close rejects the dialog, so the dialog ends through done with the Rejected result.
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    return {action, close};
}

std::tuple<QLabel *, QPushButton *, QPushButton *> MakeJobColumn(QDialog *dialog,
                                                                 std::initializer_list<TFormRow> rows,
                                                                 const QString &action, const QString &status)
{
    auto *line = Named<QLabel>(dialog, u"FStatus"_s, status);
    // The action button is always named "FStart", whatever the caller's text.
    const auto [start, close] = MakeActionAndClose(dialog, action, u"FStart"_s);
    Column(dialog, {FormRows(rows), line, ButtonRow({start, close})});
    return {line, start, close};
}

QComboBox *MakeBox(const QString &objectName, QWidget *parent, bool editable)
{
    auto *b = new QComboBox(parent);
    b->setObjectName(objectName);
    b->setEditable(editable);
    return b;
}

QLineEdit *MakeEdit(const QString &objectName, QWidget *parent, bool readOnly)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(objectName);
    e->setReadOnly(readOnly);
    return e;
}

QLabel *MakeNotes(const QStringList &lines, QWidget *parent)
{
    auto *l = new QLabel(lines.join(u'\n'), parent);
    // Word wrap is off, so each string in the list stays on a single line of the label.
    l->setWordWrap(false);
    return l;
}

void ConnectBrowse(QPushButton *browse, QLineEdit *field, TBrowse kind, std::function<QString()> startIn,
                   const QString &filter, const QString &suffix)
{
    // The lambda copies its arguments and has the field as context. startIn is called at each
    // click, so the starting folder can change between clicks.
    QObject::connect(browse, &QPushButton::clicked, field, [=] {
        QWidget *parent = field->window();
        QString path;
        if (kind == TBrowse::Folder) {
            path = GetExistingDirectory(parent, u"请选取文件保存的位置"_s, startIn());
        } else if (kind == TBrowse::OpenFile) {
            path = GetOpenFileName(parent, QString(), startIn(), filter);
        } else {
            QFileDialog dlg(parent, QString(), startIn(), filter);
            UseDefaultLocaleColumns(dlg);
            dlg.setAcceptMode(QFileDialog::AcceptSave);
            if (kind == TBrowse::SaveFileNoConfirm)
                dlg.setOption(QFileDialog::DontConfirmOverwrite);
            dlg.setDefaultSuffix(suffix);
            // A cancelled dialog, or one with no selection, leaves the path empty.
            if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
                path = dlg.selectedFiles().constFirst();
        }
        // An empty path leaves the field's text unchanged.
        if (!path.isEmpty())
            field->setText(QDir::toNativeSeparators(path));
    });
}

QString DateFileName(const QDate &date)
{
    // QString::arg with an int writes no padding, so single-digit months and days get no leading
    // zero.
    return u"%1-%2-%3"_s.arg(date.year()).arg(date.month()).arg(date.day());
}

} // namespace exam
