/*
 * Fills a frameless top-level window with a centred label whose text, font and background colour
 * SetContent sets.
 */
#include "Clrwnd.h"

#include <QLabel>
#include <QVBoxLayout>

namespace exam
{

TClearWnd::TClearWnd(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    mPanel = new QLabel(this);
    mPanel->setAlignment(Qt::AlignCenter);
    // Without auto-fill, the label would not paint the palette's Window colour that SetContent
    // sets.
    mPanel->setAutoFillBackground(true);
    layout->addWidget(mPanel);
}

void TClearWnd::SetContent(const QString &text, const QFont &font, const QColor &color)
{
    mColor = color;
    mPanel->setText(text);
    mPanel->setFont(font);
    QPalette pal = mPanel->palette();
    pal.setColor(QPalette::Window, color);
    mPanel->setPalette(pal);
}

QString TClearWnd::Text() const
{
    return mPanel->text();
}

} // namespace exam
