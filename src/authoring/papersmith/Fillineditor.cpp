/*
 * Wraps the fill-in text control with a row of three buttons (copy, paste, insert blank) and moves
 * the GBK bytes of TFillInFields in and out of it. A button's availability depends on
 * FButtonsEnabled, which SetButtonsEnabled sets, on whether the text has a selection, and on
 * whether the clipboard holds something the text can read. UpdateButtons recomputes this on each
 * selection or clipboard change. InsertSpace opens TFillInSpaceDlg with the width editable to make
 * a new blank. EditSpace is reached through the text's OnSpaceClick when a blank is clicked, and
 * reopens the dialog with the width locked to change that blank's answer.
 */
#include "Fillineditor.h"

#include "Fillintextedit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace exam
{

using namespace Qt::StringLiterals;

TFillInEditor::TFillInEditor(QWidget *parent) : TQuestionEditor(parent)
{
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    FText = new TFillInTextEdit(this);
    FText->setObjectName(u"FillInText"_s);
    // The blank's id is ignored here; the handler edits the answer bytes in place and returns
    // whether the dialog was accepted.
    FText->OnSpaceClick = [this](int, QByteArray &answer) { return EditSpace(answer); };
    FText->setEnabled(false);
    connect(FText, &TFillInTextEdit::Changed, this, &TFillInEditor::Edited);
    v->addWidget(FText, 1);
    FMainBox = FText;
    FEditingParts = {FText};
    auto *row = new QHBoxLayout;
    const auto button = [this, row](const QString &caption, const QString &name) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setFocusPolicy(Qt::NoFocus); // the editor keeps its caret
        row->addWidget(b);
        return b;
    };
    FCopyButton = button(u"复制"_s, u"CopyButton"_s);
    FPasteButton = button(u"粘贴"_s, u"PasteButton"_s);
    FSpaceButton = button(u"插入空格"_s, u"SpaceButton"_s);
    row->addStretch();
    v->addLayout(row);
    connect(FCopyButton, &QPushButton::clicked, FText, &TFillInTextEdit::CopyToClipboard);
    connect(FPasteButton, &QPushButton::clicked, FText, &TFillInTextEdit::CopyFromClipboard);
    connect(FSpaceButton, &QPushButton::clicked, this, &TFillInEditor::InsertSpace);
    // Copy follows the selection, paste the clipboard.
    UpdateButtons();
    connect(FText, &TFillInTextEdit::SelectionChanged, this, &TFillInEditor::UpdateButtons);
    // The clipboard can change without any action in this editor, so the paste button is
    // re-evaluated on every clipboard change.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TFillInEditor::UpdateButtons);
}

void TFillInEditor::SetButtonsEnabled(bool editing)
{
    FButtonsEnabled = editing;
    UpdateButtons();
}

void TFillInEditor::UpdateButtons()
{
    // FButtonsEnabled starts false, so all three buttons stay disabled until
    // SetButtonsEnabled(true), whatever the selection or clipboard holds.
    FCopyButton->setEnabled(FButtonsEnabled && FText->IsSel());
    FPasteButton->setEnabled(FButtonsEnabled && TFillInTextEdit::CanReadFromClipboard());
    FSpaceButton->setEnabled(FButtonsEnabled);
}

void TFillInEditor::SetColour(const QColor &colour)
{
    FText->SetTitleBackColor(colour);
    FText->SetCtrlPanelColor(colour);
}

void TFillInEditor::InsertSpace()
{
    // An empty answer with the width editable: the dialog opens with manual marking ticked and a
    // width of 20.
    TFillInSpaceDlg dlg(QByteArray(), true, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    FText->AddSpace(dlg.SpaceWidth(), dlg.Answer());
    emit Changed();
}

bool TFillInEditor::EditSpace(QByteArray &answer)
{
    // The width box is disabled for an existing blank. On cancel, false is returned and the answer
    // is left untouched.
    TFillInSpaceDlg dlg(answer, false, this);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // The new answer goes back to OnLButtonDown, which stores it in the model only when it differs
    // from the old one.
    answer = dlg.Answer();
    emit Changed();
    return true;
}

void TFillInEditor::ShowFields(const TQuestionFields &fields)
{
    FText->SetText(fields.FillIn.Subject);
    FText->SetResult(fields.FillIn.Result);
}

void TFillInEditor::ReadFields(TQuestionFields &fields) const
{
    fields.FillIn = {FText->GetText(), FText->GetResult()};
}

} // namespace exam
