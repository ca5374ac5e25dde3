// Qt's own texts once a program has loaded Qt's Chinese catalogue: the standard buttons of
// message boxes and button rows, and the labels and buttons of Qt's file dialog. Each text
// is checked English with no catalogue and Chinese with it, so the catalogue is what
// changes it.
#include "Translation.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLocale>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace
{

// Takes every catalogue off the application again.
void unloadTranslations()
{
    for (QTranslator *t : qApp->findChildren<QTranslator *>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    QLocale::setDefault(QLocale::c());
}

QString buttonText(QDialogButtonBox::StandardButton which)
{
    QDialogButtonBox row(which);
    return row.button(which)->text();
}

QString boxButtonText(QMessageBox::StandardButton which)
{
    QMessageBox box(QMessageBox::Question, u"提示"_s, u"?"_s, which);
    return box.button(which)->text();
}

// The texts of Qt's own file dialog that a teacher reads: its labels, its buttons, its title.
QStringList fileDialogTexts(QFileDialog::AcceptMode mode)
{
    QFileDialog dlg;
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(mode);
    QStringList texts;
    for (const char *name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
        if (const auto *l = dlg.findChild<QLabel *>(QString::fromLatin1(name)))
            texts << l->text();
    if (const auto *row = dlg.findChild<QDialogButtonBox *>())
        for (const QAbstractButton *b : row->buttons())
            texts << b->text();
    texts << dlg.windowTitle(); // the title Qt gives a dialog opened without one
    return texts;
}

} // namespace

class tst_QtTexts : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { unloadTranslations(); }
    void standardButtons_data();
    void standardButtons();
    void fileDialog_data();
    void fileDialog();
};

void tst_QtTexts::standardButtons_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("chinese");
    QTest::newRow("OK") << int(QDialogButtonBox::Ok) << u"OK"_s << u"确定"_s;
    QTest::newRow("Cancel") << int(QDialogButtonBox::Cancel) << u"Cancel"_s << u"取消"_s;
    QTest::newRow("Yes") << int(QDialogButtonBox::Yes) << u"&Yes"_s << u"是(&Y)"_s;
    QTest::newRow("No") << int(QDialogButtonBox::No) << u"&No"_s << u"否(&N)"_s;
    QTest::newRow("Close") << int(QDialogButtonBox::Close) << u"Close"_s << u"关闭"_s;
    QTest::newRow("Save") << int(QDialogButtonBox::Save) << u"Save"_s << u"保存"_s;
    QTest::newRow("Open") << int(QDialogButtonBox::Open) << u"Open"_s << u"打开"_s;
}

void tst_QtTexts::standardButtons()
{
    QFETCH(int, button);
    QFETCH(QString, english);
    QFETCH(QString, chinese);
    const auto which = QDialogButtonBox::StandardButton(button);
    QCOMPARE(buttonText(which), english);
    QVERIFY(exam::LoadQtTranslation());
    QCOMPARE(buttonText(which), chinese);
    QCOMPARE(boxButtonText(QMessageBox::StandardButton(button)), chinese);
}

void tst_QtTexts::fileDialog_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("english");
    QTest::addColumn<QStringList>("chinese");
    QTest::newRow("open") << int(QFileDialog::AcceptOpen)
                          << QStringList{u"Look in:"_s, u"File &name:"_s, u"Files of type:"_s,
                                         u"&Open"_s,    u"Cancel"_s,      u"Open"_s}
                          << QStringList{u"查找范围："_s, u"文件名称(&N)："_s, u"文件类型："_s,
                                         u"打开(&O)"_s,   u"取消"_s,           u"打开"_s};
    QTest::newRow("save") << int(QFileDialog::AcceptSave)
                          << QStringList{u"Look in:"_s, u"File &name:"_s, u"Files of type:"_s,
                                         u"&Save"_s,    u"Cancel"_s,      u"Save As"_s}
                          << QStringList{u"查找范围："_s, u"文件名称(&N)："_s, u"文件类型："_s,
                                         u"保存(&S)"_s,   u"取消"_s,           u"另存为"_s};
}

void tst_QtTexts::fileDialog()
{
    QFETCH(int, mode);
    QFETCH(QStringList, english);
    QFETCH(QStringList, chinese);
    const auto acceptMode = QFileDialog::AcceptMode(mode);
    QCOMPARE(fileDialogTexts(acceptMode), english);
    const QDate day(2026, 12, 13);
    QVERIFY(!QLocale().toString(day, QLocale::LongFormat).contains(u"年"_s));
    QVERIFY(exam::LoadQtTranslation());
    QCOMPARE(fileDialogTexts(acceptMode), chinese);
    // The dialog's date column: the default locale's dates, Chinese whatever the machine's.
    QCOMPARE(QLocale().toString(day, QLocale::LongFormat), u"2026年12月13日星期日"_s);
}

QTEST_MAIN(tst_QtTexts)
#include "tst_qttexts.moc"
