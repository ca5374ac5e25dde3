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
    v->addWidget(FText, 1);
    auto *row = new QHBoxLayout;
    FCopyButton = new QPushButton(u"复制"_s, this);
    FCopyButton->setObjectName(u"CopyButton"_s);
    FPasteButton = new QPushButton(u"粘贴"_s, this);
    FPasteButton->setObjectName(u"PasteButton"_s);
    FSpaceButton = new QPushButton(u"插入空格"_s, this);
    FSpaceButton->setObjectName(u"SpaceButton"_s);
    for (QPushButton *b : {FCopyButton, FPasteButton, FSpaceButton}) {
        b->setFocusPolicy(Qt::NoFocus); // the editor keeps its caret
        row->addWidget(b);
    }
    row->addStretch();
    v->addLayout(row);
    connect(FCopyButton, &QPushButton::clicked, FText, &TFillInTextEdit::CopyToClipboard);
    connect(FPasteButton, &QPushButton::clicked, FText, &TFillInTextEdit::CopyFromClipboard);
    connect(FSpaceButton, &QPushButton::clicked, this, &TFillInEditor::InsertSpace);
    connect(FText, &TFillInTextEdit::Changed, this, &TFillInEditor::Edited);
    // Copy follows the selection, paste the clipboard.
    connect(FText, &TFillInTextEdit::SelectionChanged, this, &TFillInEditor::UpdateButtons);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TFillInEditor::UpdateButtons);
    FText->OnSpaceClick = [this](int, QByteArray &answer) { return EditSpace(answer); };
    FText->setEnabled(false);
    UpdateButtons();
}

void TFillInEditor::Edited()
{
    if (!FFilling)
        emit Changed();
}

void TFillInEditor::SetButtonsEnabled(bool editing)
{
    FButtonsEnabled = editing;
    UpdateButtons();
}

void TFillInEditor::UpdateButtons()
{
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
    TFillInSpaceDlg dlg(QByteArray(), true, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    FText->AddSpace(dlg.SpaceWidth(), dlg.Answer());
    emit Changed();
}

bool TFillInEditor::EditSpace(QByteArray &answer)
{
    TFillInSpaceDlg dlg(answer, false, this);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    answer = dlg.Answer();
    emit Changed();
    return true;
}

void TFillInEditor::SetFields(const TQuestionFields &fields)
{
    FFilling = true;
    FText->SetText(fields.FillIn.Subject);
    FText->SetResult(fields.FillIn.Result);
    FFilling = false;
}

void TFillInEditor::GetFields(TQuestionFields &fields) const
{
    fields.FillIn = {FText->GetText(), FText->GetResult()};
}

void TFillInEditor::SetEditable(bool on)
{
    FText->setEnabled(on);
}

void TFillInEditor::FocusMain()
{
    FText->setFocus();
}

} // namespace exam
