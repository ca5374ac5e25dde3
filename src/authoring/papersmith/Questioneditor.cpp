#include "Questioneditor.h"

#include <QLineEdit>

namespace exam
{

QLineEdit *ReadOnlyBox(QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setReadOnly(true);
    return e;
}

} // namespace exam
