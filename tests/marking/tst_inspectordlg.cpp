// The marking window offscreen: its captions, menus and accelerators, the student list's
// texts and colours, Enter/Esc/Alt+R wherever the focus is, and the progress dialog.
#include "Backends.h"
#include "Connection.h"
#include "Djfile.h"
#include "Examdb.h"
#include "Inspector.h"
#include "Inspectorwindow.h"
#include "Installroot.h"
#include "Settings.h"
#include "Testsheets.h"

#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{

using TTestInspector = test::TRecordingInspector;

QStringList menuTexts(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions()) {
        if (a->isSeparator())
            continue;
        out << a->text();
        if (a->menu())
            out << menuTexts(a->menu()).replaceInStrings(QRegularExpression(u"^"_s), u"  "_s);
    }
    return out;
}

} // namespace

class TestInspectorDlg : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void captions();
    void listColours();
    void keys_data();
    void keys();
    void progressCancel();

private:
    std::unique_ptr<TTestInspector> window();
    QTemporaryDir m_dir;
    int m_class = 0;
};

void TestInspectorDlg::initTestCase()
{
    QVERIFY(m_dir.isValid());
    test::UseMarkingFolders(m_dir);
    QString error;
    auto conn = TDbConnection::Open(TDbSettings::Read(), &error);
    QVERIFY2(conn, qPrintable(error));
    TExamDb db(conn->Database());
    m_class = *db.AddClass(u"一中"_s, u"初一"_s, u"1班"_s);
    TDJFile store;
    QVERIFY(store.SetRoot(m_dir.filePath(u"store"_s)));
    const int states[] = {5, 7, 8, 9, 1};
    for (int seat = 1; seat <= 5; ++seat) {
        TStudentRow r = testdb::StudentRow(m_class, seat, u"学生%1"_s.arg(seat), QString(), states[seat - 1]);
        QVERIFY(db.AddStudent(r));
        if (seat <= 3)
            QVERIFY(store.Save(u"一中"_s, u"初一"_s, test::MarkingSheet(seat, u"初一"_s, u"1班"_s, true),
                               seat, u"1班"_s));
    }
}

std::unique_ptr<TTestInspector> TestInspectorDlg::window()
{
    auto w = test::OpenInspector<TTestInspector>();
    if (!w)
        return nullptr;
    w->Refresh();
    return w;
}

void TestInspectorDlg::captions()
{
    auto w = window();
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), u"琦渊中小学《信息技术》考试系统-阅卷程序2.3"_s);
    QStringList menus;
    for (QAction *a : w->menuBar()->actions())
        menus << a->text() << menuTexts(a->menu());
    const QStringList expected{u"阅卷(&R)"_s,
                               u"指定考生答卷位置(&F)..."_s,
                               u"自动阅卷"_s,
                               u"保存答卷(&S)"_s,
                               u"设置(&S)"_s,
                               u"  临时文件夹(&F)..."_s,
                               u"  跳过已经批阅的题目(&J)"_s,
                               u"  自动打开下一题(&N)"_s,
                               u"  打开下一题时自动阅卷(&A)"_s,
                               u"退出(&X)"_s,
                               u"成绩(&C)"_s,
                               u"导出成绩"_s,
                               u"查看成绩(&L)..."_s,
                               u"成绩统计(&T)..."_s,
                               u"备份学生成绩(&B)..."_s,
                               u"还原备份(&R)..."_s,
                               u"删除备份(&D)..."_s,
                               u"用户(&U)"_s,
                               u"新用户(&N)..."_s,
                               u"更改密码(&R)..."_s,
                               u"删除用户(&D)..."_s,
                               u"帮助(&H)"_s,
                               u"帮助(&H)..."_s,
                               u"关于(&A)..."_s};
    QCOMPARE(menus, expected);
    QCOMPARE(w->PointOkBtn->text(), u"正确(&R)"_s);
    QCOMPARE(w->PointErrorBtn->text(), u"错误(&E)"_s);
    QCOMPARE(w->StuDirBtn->text(), u"打开考生文件夹"_s);
    QStringList headers;
    for (int c = 0; c < 3; ++c)
        headers << w->StudentsList->headerItem()->text(c);
    QCOMPARE(headers, (QStringList{u"座号"_s, u"姓名"_s, u"状态"_s}));
    // The options: all checked; the automatic marking disables the other two.
    QVERIFY(w->AcAutoInspector->isChecked() && w->AcAutoNext->isChecked() &&
            w->AcJumpIfInspectored->isChecked());
    QVERIFY(!w->AcAutoNext->isEnabled());
    w->AcAutoInspector->setChecked(false);
    QVERIFY(w->AcAutoNext->isEnabled());
    QVERIFY(!w->FAcSave->isEnabled());
}

void TestInspectorDlg::listColours()
{
    auto w = window();
    QVERIFY(w);
    QCOMPARE(w->StudentsList->topLevelItemCount(), 5);
    const QStringList texts{u"已完成考试"_s, u"已批阅"_s, u"部分批阅"_s, u"试卷不存在"_s, u"尚未完成考试"_s};
    const QColor colours[] = {QColor(0, 0, 0), QColor(0x00, 0x40, 0x80), QColor(0xC4, 0x40, 0x40),
                              QColor(0xFF, 0, 0), QColor(0x80, 0x80, 0x80)};
    for (int r = 0; r < 5; ++r) {
        QCOMPARE(w->StudentsList->topLevelItem(r)->text(2), texts[r]);
        QCOMPARE(w->StudentsList->topLevelItem(r)->foreground(1).color(), colours[r]);
    }
}

void TestInspectorDlg::keys_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("score"); // of the choice afterwards
    QTest::newRow("Enter on the list") << u"list"_s << int(Qt::Key_Return) << 0 << 2;
    QTest::newRow("Enter in the score box")
        << u"score"_s << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 2;
    QTest::newRow("Esc on the list") << u"list"_s << int(Qt::Key_Escape) << 0 << 0;
    QTest::newRow("Alt+R on the teacher box") << u"teacher"_s << int(Qt::Key_R) << int(Qt::AltModifier) << 2;
}

void TestInspectorDlg::keys()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, score);
    auto w = window();
    QVERIFY(w);
    w->AcAutoInspector->setChecked(false);
    w->AcAutoNext->setChecked(false);
    QVERIFY(w->State().SheetOpen());
    QVERIFY(w->PointOkBtn->isEnabled());
    const qint32 choice = w->State().CurrentGUID;
    QCOMPARE(KindOfGUID(choice), int(qkChoice));
    QWidget *target = focus == u"list"_s    ? static_cast<QWidget *>(w->StudentsList)
                      : focus == u"score"_s ? static_cast<QWidget *>(w->GetPointComboBox)
                                            : static_cast<QWidget *>(w->TeacherComboBox);
    target->setFocus();
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    const TSubject *q = w->State().Sheet().FindQuestion(choice);
    QCOMPARE(q->State, quint32(msByTeacher));
    QCOMPARE(w->State().ScoreText, QString::number(score));
    QVERIFY(w->State().SheetChanged);
    QCOMPARE(w->State().StudentIndex, 0); // the selection did not move

    // With the marking buttons off (a student without a sheet), Alt+R opens the menu.
    w->State().SheetChanged = false;
    QVERIFY(w->State().SelectStudent(4));
    QVERIFY(!w->PointOkBtn->isEnabled());
    w->StudentsList->setFocus();
    QTest::keyClick(w->StudentsList, Qt::Key_R, Qt::AltModifier);
    QTRY_VERIFY(QApplication::activePopupWidget() != nullptr || w->menuBar()->activeAction() != nullptr);
}

void TestInspectorDlg::progressCancel()
{
    TInspectorProcessDlg dlg;
    QCOMPARE(dlg.windowTitle(), u"正在自动阅卷..."_s);
    QCOMPARE(dlg.CancelBtn->text(), u"取消(&C)"_s);
    QCOMPARE(dlg.CancelBtn->focusPolicy(), Qt::NoFocus);
    QVERIFY(dlg.testAttribute(Qt::WA_ShowWithoutActivating));
    dlg.show();
    bool cancelled = false;
    connect(&dlg, &TInspectorProcessDlg::Cancelled, this, [&] { cancelled = true; });
    dlg.CancelBtn->click();
    QVERIFY(cancelled);
    QVERIFY(!dlg.isVisible());
}

QTEST_MAIN(TestInspectorDlg)
#include "tst_inspectordlg.moc"
