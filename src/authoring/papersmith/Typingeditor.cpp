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

namespace
{

// The six boxes of the limits: their field, object name, default, whether they take a decimal
// point, and where they stand (row and caption column of the grid) with caption and unit.
struct TBox {
    QString TTypingFields::*Field;
    const char16_t *Name, *Default;
    bool Decimal;
    int Row, Column;
    const char16_t *Caption, *Unit;
};
const TBox kBoxes[6] = {
    {&TTypingFields::CharsChars, u"CharsCount", u"200", false, 1, 0, u"总字数:", u"个字符"},
    {&TTypingFields::CharsSecs, u"CharsSeconds", u"1200", false, 2, 0, u"满  分:", u"秒"},
    {&TTypingFields::CharsDeduct, u"CharsDeduct", u"0.5", true, 3, 0, u"每多1秒钟减", u"分"},
    {&TTypingFields::TimeSecs, u"TimeSeconds", u"1200", false, 1, 3, u"总时间:", u"秒"},
    {&TTypingFields::TimeChars, u"TimeCount", u"200", false, 2, 3, u"满  分:", u"个字符"},
    {&TTypingFields::TimeDeduct, u"TimeDeduct", u"0.5", true, 3, 3, u"每少1个字符减", u"分"}};
// The character boxes of the two modes, and the first box of the time mode.
constexpr int kCharsCount = 0, kTimeCount = 4, kFirstTimeBox = 3;

} // namespace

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
    for (int i = 0; i < 6; ++i) {
        const TBox &b = kBoxes[i];
        auto *e = new QLineEdit(QString::fromUtf16(b.Default), options);
        e->setObjectName(QString::fromUtf16(b.Name));
        e->setValidator(new TDigitValidator(b.Decimal, e));
        // Wide enough for five digits whole ("1200", "0.50"): a box squeezed narrower scrolls
        // its text, and "0.50" reads ").50".
        const int frame = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e);
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(u"00000"_s) + 2 * frame + 6);
        e->setMaximumWidth(std::max(60, e->minimumWidth()));
        connect(e, &QLineEdit::textChanged, this, &TTypingEditor::Edited);
        FBoxes[i] = e;
    }
    grid->addWidget(FByChars, 0, 0, 1, 3);
    grid->addWidget(FByTime, 0, 3, 1, 3);
    // A row of a column: its caption, its box and the box's unit.
    for (int i = 0; i < 6; ++i) {
        const TBox &b = kBoxes[i];
        grid->addWidget(new QLabel(QString::fromUtf16(b.Caption)), b.Row, b.Column);
        grid->addWidget(FBoxes[i], b.Row, b.Column + 1);
        grid->addWidget(new QLabel(QString::fromUtf16(b.Unit)), b.Row, b.Column + 2);
    }
    grid->addWidget(new QLabel(u"说明： 1个汉字 = 2个字符"_s), 4, 0, 1, 6);
    v->addWidget(options);
    v->addWidget(new QLabel(u"母本编辑区"_s, this));
    FMother = new QPlainTextEdit(this);
    FMother->setObjectName(u"Mother"_s);
    FMother->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    v->addWidget(FMother, 1);
    FMainBox = FMother;
    FReadOnlyBoxes = {FMother};
    connect(FMother, &QPlainTextEdit::textChanged, this, &TTypingEditor::Edited);
    connect(FMother, &QPlainTextEdit::textChanged, this, &TTypingEditor::TextChanged);
    // A character box set by hand no longer follows the text (it is still cut to it).
    for (int i : {kCharsCount, kTimeCount})
        connect(Box(i), &QLineEdit::textEdited, this, [this] { FFresh = false; });
    for (QRadioButton *mode : {FByChars, FByTime})
        connect(mode, &QRadioButton::clicked, this, [this, mode] {
            SetMode(mode == FByTime);
            Edited();
        });
    SetMode(false);
}

void TTypingEditor::TextChanged()
{
    if (Filling())
        return;
    // The character boxes default to the text's length: a fresh question's boxes, and a box
    // that held the length before, follow the text as it is typed.
    const int length = TypingTextChars(FMother->toPlainText());
    for (int i : {kCharsCount, kTimeCount})
        if (FFresh || NumberOr(Box(i)->text(), -1) == FTextLength)
            Box(i)->setText(QString::number(length));
    FTextLength = length;
}

void TTypingEditor::SetMode(bool byTime)
{
    for (int i = 0; i < 6; ++i)
        Box(i)->setEnabled((i >= kFirstTimeBox) == byTime && Editable());
}

void TTypingEditor::ShowFields(const TQuestionFields &fields)
{
    const TTypingFields &t = fields.Typing;
    FMother->setPlainText(t.Mother);
    FTextLength = TypingTextChars(t.Mother);
    FFresh = false;
    (t.LimitByTime ? FByTime : FByChars)->setChecked(true);
    for (int i = 0; i < 6; ++i)
        Box(i)->setText(t.*kBoxes[i].Field);
    SetMode(t.LimitByTime);
}

void TTypingEditor::ReadFields(TQuestionFields &fields) const
{
    TTypingFields &t = fields.Typing;
    t.Mother = FMother->toPlainText();
    t.LimitByTime = FByTime->isChecked();
    for (int i = 0; i < 6; ++i)
        t.*kBoxes[i].Field = Box(i)->text();
}

void TTypingEditor::ShowLimits(const TTypingFields &typing)
{
    Box(kCharsCount)->setText(typing.CharsChars);
    Box(kTimeCount)->setText(typing.TimeChars);
}

void TTypingEditor::EditableSet(bool on)
{
    FByChars->setEnabled(on || FByChars->isChecked());
    FByTime->setEnabled(on || FByTime->isChecked());
    SetMode(FByTime->isChecked());
}

} // namespace exam
