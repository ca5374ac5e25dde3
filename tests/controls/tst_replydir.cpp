// The answer-sheet folder dialog and the standard boxes: the folder is created on
// "确定(&O)", a folder that cannot be made keeps the dialog open with the system's text,
// and the boxes carry the system's button texts and answer to their Alt keys.
#include "Modal.h"
#include "Replydir.h"
#include "Stdbox.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using testsupport::OnNextModal;

class tst_replydir : public QObject
{
    Q_OBJECT
private slots:
    void confirmCreatesFolder()
    {
        QTemporaryDir dir;
        // None of the three levels below the temp folder exists yet, so confirming must create the
        // intermediate folders as well.
        const QString folder = dir.filePath(u"学生答卷/新/a"_s);
        exam::TReplyDirDlg dlg(dir.path());
        QCOMPARE(dlg.windowTitle(), u"答卷位置"_s);
        // Children are found by their object names FDirEdit and FOkBtn, so these tests depend on
        // those names in the dialog.
        dlg.findChild<QLineEdit *>(u"FDirEdit"_s)->setText(folder);
        auto *ok = dlg.findChild<QPushButton *>(u"FOkBtn"_s);
        QVERIFY(ok->isDefault());
        dlg.show();
        ok->click();
        // The result is Accepted, the folder is on disk, and Folder returns the path exactly as
        // typed.
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(dlg.Folder(), folder);
    }

    void folderThatCannotBeMadeKeepsDialogOpen()
    {
        QTemporaryDir dir;
        // An ordinary file named plain sits where a folder is needed, so plain/答卷 cannot be
        // created beneath it.
        QFile file(dir.filePath(u"plain"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString folder = dir.filePath(u"plain/答卷"_s);

        exam::TReplyDirDlg dlg(dir.path());
        dlg.findChild<QLineEdit *>(u"FDirEdit"_s)->setText(folder);
        dlg.show();
        QString title, text;
        // The handler is registered before the click because the error box is modal and the click
        // returns only after it closes; it records title and text and then presses OK.
        OnNextModal<QMessageBox>([&](QMessageBox *box) {
            title = box->windowTitle();
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        dlg.findChild<QPushButton *>(u"FOkBtn"_s)->click();
        QCOMPARE(title, u"错误"_s);
        // The message shows the path with native separators, so on Windows the forward slashes
        // appear as backslashes.
        QCOMPARE(text, u"文件夹“"_s + QDir::toNativeSeparators(folder) + u"”建立错误，\n请重新指定！"_s);
        QVERIFY(dlg.isVisible());
        // Still visible and still Rejected: after the error the dialog neither accepted nor
        // closed.
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }

    void askAnswersAltKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("yes");
        QTest::newRow("Alt+Y") << int(Qt::Key_Y) << true;
        QTest::newRow("Alt+N") << int(Qt::Key_N) << false;
        QTest::newRow("Enter presses the default Yes") << int(Qt::Key_Return) << true;
    }

    void askAnswersAltKeys()
    {
        QFETCH(int, key);
        QFETCH(bool, yes);
        QStringList buttons;
        OnNextModal<QMessageBox>([&](QMessageBox *box) {
            for (auto *b : box->buttons())
                buttons << b->text();
            // The box is activated first so the key reaches it; Return is sent bare to press the
            // default button, and the letters are sent with Alt for the mnemonics.
            box->activateWindow();
            QTest::keyClick(box, Qt::Key(key), key == Qt::Key_Return ? Qt::NoModifier : Qt::AltModifier);
        });
        QCOMPARE(exam::box::Ask(nullptr, u"你确实要交卷吗？"_s, u"考试系统"_s), yes);
        // Sorting makes the comparison independent of the order the box lists its buttons in.
        buttons.sort();
        QCOMPARE(buttons, (QStringList{u"否(&N)"_s, u"是(&Y)"_s}));
    }
};

QTEST_MAIN(tst_replydir)
#include "tst_replydir.moc"
