#pragma once
// TFillInEditor: the fill-in question's editor — the text with its blanks (TFillInTextEdit)
// and the buttons "复制", "粘贴" and "插入空格".
#include "Questioneditor.h"

class QColor;
class QPushButton;

namespace exam
{

class TFillInTextEdit;

class TFillInEditor : public TQuestionEditor
{
    Q_OBJECT
public:
    explicit TFillInEditor(QWidget *parent = nullptr);
    // The buttons take clicks only while the window edits a question of the open paper; copy
    // wants a selection and paste something on the clipboard it can read.
    void SetButtonsEnabled(bool editing);
    // The colour of the text's title and of its panel.
    void SetColour(const QColor &colour);
    // "插入空格": a new blank at the caret, its width and answer from the dialog.
    void InsertSpace();

protected:
    void ShowFields(const TQuestionFields &fields) override;
    void ReadFields(TQuestionFields &fields) const override;

private:
    void UpdateButtons();
    bool EditSpace(QByteArray &answer);

    TFillInTextEdit *FText;
    QPushButton *FCopyButton, *FPasteButton, *FSpaceButton;
    bool FButtonsEnabled = false;
};

} // namespace exam
