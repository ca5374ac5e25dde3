#pragma once
// TTypingEditor: the typing test's editor — the limit by characters or by time with their
// boxes, and "母本编辑区", the text the pupil types.
#include "Questioneditor.h"

class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace exam
{

class TTypingEditor : public TQuestionEditor
{
    Q_OBJECT
public:
    explicit TTypingEditor(QWidget *parent = nullptr);
    // A new question's character boxes follow the text's length as it is typed, until one of
    // them is set by hand.
    void SetFresh(bool fresh) { FFresh = fresh; }
    // The character boxes show the limits of typing (after they were cut to the text).
    void ShowLimits(const TTypingFields &typing);

protected:
    void ShowFields(const TQuestionFields &fields) override;
    void ReadFields(TQuestionFields &fields) const override;
    void EditableSet(bool on) override;

private:
    void SetMode(bool byTime);
    void TextChanged();
    QLineEdit *Box(int index) const { return FBoxes[index]; }

    QRadioButton *FByChars, *FByTime;
    // In the order of kBoxes: "限制字数" 总字数, 满分 (seconds), 每多1秒钟减; "限制时间" 总时间,
    // 满分 (characters), 每少1个字符减.
    QLineEdit *FBoxes[6];
    QPlainTextEdit *FMother;
    // The text length the character boxes were last given.
    int FTextLength = 0;
    bool FFresh = false;
};

} // namespace exam
