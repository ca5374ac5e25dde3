#include "Typingeditor.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace exam
{

using namespace Qt::StringLiterals;

TTypingEditor::TTypingEditor(QWidget *parent) : TQuestionEditor(parent)
{
    auto *v = new QVBoxLayout(this);
    auto *options = new QGroupBox(u"选项"_s, this);
    auto *grid = new QGridLayout(options);
    FByChars = new QRadioButton(u"限制字数"_s, options);
    FByChars->setObjectName(u"ByChars"_s);
    FByTime = new QRadioButton(u"限制时间"_s, options);
    FByTime->setObjectName(u"ByTime"_s);
    FByChars->setChecked(true);
    auto box = [&](const QString &name, const QString &text, bool decimal) {
        auto *e = new QLineEdit(text, options);
        e->setObjectName(name);
        e->setValidator(new TDigitValidator(decimal, e));
        // Wide enough for five digits whole ("1200", "0.50"): a box squeezed narrower scrolls
        // its text, and "0.50" reads ").50".
        const int frame = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e);
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(u"00000"_s) + 2 * frame + 6);
        e->setMaximumWidth(std::max(60, e->minimumWidth()));
        connect(e, &QLineEdit::textChanged, this, &TTypingEditor::Edited);
        return e;
    };
    FCharsCount = box(u"CharsCount"_s, u"200"_s, false);
    FCharsSeconds = box(u"CharsSeconds"_s, u"1200"_s, false);
    FCharsDeduct = box(u"CharsDeduct"_s, u"0.5"_s, true);
    FTimeSeconds = box(u"TimeSeconds"_s, u"1200"_s, false);
    FTimeCount = box(u"TimeCount"_s, u"200"_s, false);
    FTimeDeduct = box(u"TimeDeduct"_s, u"0.5"_s, true);
    grid->addWidget(FByChars, 0, 0, 1, 3);
    // A row of a column: its caption, its field and the field's unit.
    auto row = [grid](int r, int c, const QString &caption, QLineEdit *field, const QString &unit) {
        grid->addWidget(new QLabel(caption), r, c);
        grid->addWidget(field, r, c + 1);
        grid->addWidget(new QLabel(unit), r, c + 2);
    };
    row(1, 0, u"总字数:"_s, FCharsCount, u"个字符"_s);
    row(2, 0, u"满  分:"_s, FCharsSeconds, u"秒"_s);
    row(3, 0, u"每多1秒钟减"_s, FCharsDeduct, u"分"_s);
    grid->addWidget(FByTime, 0, 3, 1, 3);
    row(1, 3, u"总时间:"_s, FTimeSeconds, u"秒"_s);
    row(2, 3, u"满  分:"_s, FTimeCount, u"个字符"_s);
    row(3, 3, u"每少1个字符减"_s, FTimeDeduct, u"分"_s);
    grid->addWidget(new QLabel(u"说明： 1个汉字 = 2个字符"_s), 4, 0, 1, 6);
    v->addWidget(options);
    v->addWidget(new QLabel(u"母本编辑区"_s, this));
    FMother = new QPlainTextEdit(this);
    FMother->setObjectName(u"Mother"_s);
    FMother->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    v->addWidget(FMother, 1);
    connect(FMother, &QPlainTextEdit::textChanged, this, &TTypingEditor::Edited);
    connect(FMother, &QPlainTextEdit::textChanged, this, &TTypingEditor::TextChanged);
    // A character box set by hand no longer follows the text (it is still cut to it).
    for (QLineEdit *e : {FCharsCount, FTimeCount})
        connect(e, &QLineEdit::textEdited, this, [this] { FFresh = false; });
    connect(FByChars, &QRadioButton::clicked, this, [this] {
        SetMode(false);
        Edited();
    });
    connect(FByTime, &QRadioButton::clicked, this, [this] {
        SetMode(true);
        Edited();
    });
    SetMode(false);
}

void TTypingEditor::Edited()
{
    if (!FFilling)
        emit Changed();
}

void TTypingEditor::TextChanged()
{
    if (FFilling)
        return;
    // The character boxes default to the text's length: a fresh question's boxes, and a box
    // that held the length before, follow the text as it is typed.
    const int length = TypingTextChars(FMother->toPlainText());
    for (QLineEdit *e : {FCharsCount, FTimeCount})
        if (FFresh || NumberOr(e->text(), -1) == FTextLength)
            e->setText(QString::number(length));
    FTextLength = length;
}

void TTypingEditor::SetMode(bool byTime)
{
    for (QLineEdit *e : {FCharsCount, FCharsSeconds, FCharsDeduct})
        e->setEnabled(!byTime && FEditable);
    for (QLineEdit *e : {FTimeSeconds, FTimeCount, FTimeDeduct})
        e->setEnabled(byTime && FEditable);
}

void TTypingEditor::SetFields(const TQuestionFields &fields)
{
    const TTypingFields &t = fields.Typing;
    FFilling = true;
    FMother->setPlainText(t.Mother);
    FTextLength = TypingTextChars(t.Mother);
    FFresh = false;
    (t.LimitByTime ? FByTime : FByChars)->setChecked(true);
    FCharsCount->setText(t.CharsChars);
    FCharsSeconds->setText(t.CharsSecs);
    FCharsDeduct->setText(t.CharsDeduct);
    FTimeSeconds->setText(t.TimeSecs);
    FTimeCount->setText(t.TimeChars);
    FTimeDeduct->setText(t.TimeDeduct);
    SetMode(t.LimitByTime);
    FFilling = false;
}

void TTypingEditor::GetFields(TQuestionFields &fields) const
{
    TTypingFields &t = fields.Typing;
    t.Mother = FMother->toPlainText();
    t.LimitByTime = FByTime->isChecked();
    t.CharsChars = FCharsCount->text();
    t.CharsSecs = FCharsSeconds->text();
    t.CharsDeduct = FCharsDeduct->text();
    t.TimeSecs = FTimeSeconds->text();
    t.TimeChars = FTimeCount->text();
    t.TimeDeduct = FTimeDeduct->text();
}

void TTypingEditor::ShowLimits(const TTypingFields &typing)
{
    FCharsCount->setText(typing.CharsChars);
    FTimeCount->setText(typing.TimeChars);
}

void TTypingEditor::SetEditable(bool on)
{
    FEditable = on;
    FMother->setReadOnly(!on);
    FByChars->setEnabled(on || FByChars->isChecked());
    FByTime->setEnabled(on || FByTime->isChecked());
    SetMode(FByTime->isChecked());
}

void TTypingEditor::FocusMain()
{
    FMother->setFocus();
}

} // namespace exam
