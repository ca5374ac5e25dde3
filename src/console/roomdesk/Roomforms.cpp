#include "Roomforms.h"

#include "Stdbox.h"

#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

namespace exam
{

void TBoxPrompter::Show(QWidget *parent, const QString &text, const QString &caption, MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Error:
        box::Error(parent, text, caption);
        break;
    case MsgIcon::Warning:
        box::Warning(parent, text, caption);
        break;
    default:
        box::Info(parent, text, caption);
        break;
    }
}

bool TBoxPrompter::Ask(QWidget *parent, const QString &text, const QString &caption)
{
    return box::Ask(parent, text, caption);
}

TBoxPrompter *TBoxPrompter::Instance()
{
    static TBoxPrompter prompter;
    return &prompter;
}

QPushButton *MakeButton(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setAutoDefault(false);
    return b;
}

QLineEdit *MakeEdit(const QString &objectName, QWidget *parent, bool readOnly)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(objectName);
    e->setReadOnly(readOnly);
    return e;
}

QLabel *MakeNotes(const QStringList &lines, QWidget *parent)
{
    auto *l = new QLabel(lines.join(u'\n'), parent);
    l->setWordWrap(false);
    return l;
}

QString DateFileName()
{
    QString date = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    for (QChar &c : date)
        if (QStringView(u"\\/:*?\"<>| ").contains(c))
            c = u'-';
    return date;
}

} // namespace exam
