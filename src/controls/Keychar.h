#pragma once
// The character message that a key press stands for in the controls that edit GBK text themselves.
#include <QKeyEvent>

namespace exam
{

// A control code (8 Backspace, 9 Tab, 13 Enter, 27 Escape); 0 with the typed text in *text otherwise.
// Keys held with Ctrl or Alt give 0 and no text: the controls have no shortcut keys.
inline int KeyCharCode(const QKeyEvent *e, QString *text)
{
    text->clear();
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return 0;
    switch (e->key()) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Escape:
        return 27;
    default:
        if (!e->text().isEmpty() && e->text().at(0).isPrint())
            *text = e->text();
        return 0;
    }
}

// Hands a key press on: a control code to onChar, typed text to onText, nothing else.
template <class TOnChar, class TOnText> void ForwardKey(const QKeyEvent *e, TOnChar onChar, TOnText onText)
{
    QString text;
    if (const int code = KeyCharCode(e, &text))
        onChar(static_cast<unsigned char>(code));
    else if (!text.isEmpty())
        onText(text);
}

} // namespace exam
