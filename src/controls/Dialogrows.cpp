#include "Dialogrows.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace exam
{

QHBoxLayout *FieldRow(QWidget *field, QPushButton *browse)
{
    auto *row = new QHBoxLayout;
    row->addWidget(field, 1);
    row->addWidget(browse);
    return row;
}

QHBoxLayout *ButtonRow(std::initializer_list<QPushButton *> buttons)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton *b : buttons)
        row->addWidget(b);
    return row;
}

TOkCancel OkCancelRow(QDialog *dialog, const QString &okName, const QString &cancelName)
{
    auto *ok = new QPushButton(u"确定(&O)"_s, dialog);
    ok->setObjectName(okName);
    ok->setDefault(true);
    auto *cancel = new QPushButton(u"取消(&C)"_s, dialog);
    cancel->setObjectName(cancelName);
    cancel->setAutoDefault(false);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return {ok, cancel, ButtonRow({ok, cancel})};
}

} // namespace exam
