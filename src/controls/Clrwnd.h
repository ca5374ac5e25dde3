#pragma once
// A borderless stay-on-top window of one colour with a centred text, covering the screen.
#include <QWidget>

class QLabel;

namespace exam
{

class TClearWnd : public QWidget
{
    Q_OBJECT
public:
    explicit TClearWnd(QWidget *parent = nullptr);
    void SetContent(const QString &text, const QFont &font, const QColor &color);
    QString Text() const;
    QColor Color() const { return mColor; }

private:
    QLabel *mPanel;
    QColor mColor;
};

} // namespace exam
