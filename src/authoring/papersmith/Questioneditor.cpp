/*
 * SetFields wraps the kind's ShowFields in FFilling, so box signals that reach Edited during the
 * fill emit no Changed. SetEditable sets the listed boxes read-only, enables or disables the
 * listed parts, then calls the kind's EditableSet.
 */
#include "Questioneditor.h"

#include <QLineEdit>

namespace exam
{

void TQuestionEditor::SetFields(const TQuestionFields &fields)
{
    FFilling = true;
    ShowFields(fields);
    FFilling = false;
}

void TQuestionEditor::SetEditable(bool on)
{
    // Stored first, so an EditableSet override already sees the new Editable().
    FEditable = on;
    // QLineEdit and QPlainTextEdit share the property, not a class.
    for (QWidget *box : std::as_const(FReadOnlyBoxes))
        box->setProperty("readOnly", !on);
    for (QWidget *part : std::as_const(FEditingParts))
        part->setEnabled(on);
    EditableSet(on);
}

void TQuestionEditor::FocusMain()
{
    if (FMainBox)
        FMainBox->setFocus();
}

void TQuestionEditor::Edited()
{
    if (!FFilling)
        emit Changed();
}

QLineEdit *ReadOnlyBox(QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setReadOnly(true);
    return e;
}

} // namespace exam
