/*
 * Builds a fixed-size skinned message box with two label lines and three buttons at fixed places.
 * Setup chooses which buttons show and how the text is split and aligned. SkinMsgBox centres the
 * box over its owner, runs it modally and reduces the outcome to Yes or No. Each button ends the
 * dialog with its QMessageBox code as the exec result.
 */
#include "Msgbox.h"

#include "Cellfont.h"
#include "Drawface.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace exam
{

namespace
{

// Each text line is a 281 by 22 label in bold 14-point navy.
QLabel *MakeLabel(QWidget *parent, QPoint pos)
{
    auto *label = new QLabel(parent);
    label->setGeometry(QRect(pos, QSize(281, 22)));
    label->setFont(CellFont(14, true));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 128));
    label->setPalette(pal);
    return label;
}

QPushButton *MakeButton(QWidget *parent, const QString &caption, QPoint pos)
{
    auto *button = new QPushButton(caption, parent);
    button->setGeometry(QRect(pos, QSize(65, 22)));
    return button;
}

} // namespace

TMsgBoxDlg::TMsgBoxDlg(QWidget *owner) : TSkinDlg(owner, QSize(340, 148))
{
    setWindowTitle(u"提示"_s);
    SetClosePos(QPoint(312, 9));
    Panel1 = new QFrame(this);
    Panel1->setGeometry(6, 30, 327, 110);
    Panel1->setAutoFillBackground(true);
    Label1 = MakeLabel(Panel1, QPoint(24, 24));
    Label2 = MakeLabel(Panel1, QPoint(24, 48));
    // OK and Yes share one place; Setup shows only one of them.
    OKBtn = MakeButton(Panel1, u"确定(&O)"_s, QPoint(216, 80));
    YesBtn = MakeButton(Panel1, u"是(&Y)"_s, QPoint(216, 80));
    NoBtn = MakeButton(Panel1, u"否(&N)"_s, QPoint(48, 80));
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(QMessageBox::Ok); });
    connect(YesBtn, &QPushButton::clicked, this, [this] { done(QMessageBox::Yes); });
    connect(NoBtn, &QPushButton::clicked, this, [this] { done(QMessageBox::No); });
    // Called once here so the panel takes the current skin colour from the start.
    SkinChanged();
}

void TMsgBoxDlg::SkinChanged()
{
    QPalette pal = Panel1->palette();
    pal.setColor(QPalette::Window, Skin().SkinFormColor());
    Panel1->setPalette(pal);
    TSkinDlg::SkinChanged();
}

QPair<QString, QString> TMsgBoxDlg::SplitLines(const QString &text)
{
    // Only the first CR or LF cuts. Example: "A\r\nB\nC" cuts at 1, giving "A", and the rest
    // "\nB\nC" with breaks removed, giving "BC".
    qsizetype cut = -1;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == u'\r' || text[i] == u'\n') {
            cut = i;
            break;
        }
    if (cut < 0)
        return {text, QString()};
    QString second = text.mid(cut + 1);
    second.remove(u'\r');
    second.remove(u'\n');
    return {text.left(cut), second};
}

void TMsgBoxDlg::Setup(const QString &text, const QString &title, QMessageBox::StandardButtons buttons)
{
    // testFlags needs both Yes and No; Yes alone gets the OK layout.
    const bool yesNo = buttons.testFlags(QMessageBox::Yes | QMessageBox::No);
    YesBtn->setVisible(yesNo);
    NoBtn->setVisible(yesNo);
    OKBtn->setVisible(!yesNo);
    SetCloseVisible(!yesNo);
    (yesNo ? YesBtn : OKBtn)->setDefault(true);
    const auto [first, second] = SplitLines(text);
    // A single line is centred and moved down to 32, between the two rows; two lines are
    // left-aligned starting at 24.
    if (second.isEmpty()) {
        Label1->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        Label1->move(Label1->x(), 32);
    } else {
        Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        Label1->move(Label1->x(), 24);
    }
    Label1->setText(first);
    Label2->setText(second);
    setWindowTitle(title);
}

QMessageBox::StandardButton SkinMsgBox(QWidget *owner, const QString &text, const QString &title,
                                       QMessageBox::StandardButtons buttons)
{
    TMsgBoxDlg box(owner);
    box.Setup(text, title, buttons);
    // Without an owner the box keeps its default position.
    if (owner)
        box.move(owner->geometry().center() - QPoint(box.width() / 2, box.height() / 2));
    // Any result but Yes (Ok, No, or 0 from the close box) gives No.
    return box.exec() == QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::No;
}

} // namespace exam
