// The programs' manuals as the build lays them out, and the help window exam::ShowHelp
// opens where no help library is found: the page of the window the help was asked in,
// contents, search, links between pages, F1 in a modal dialog.
#include "Help.h"
#include "Helpwindow.h"
#include "Manual.h"
#include "Programhelp.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

using namespace exam;
using namespace Qt::StringLiterals;

namespace
{
QString HelpFolder()
{
    return QCoreApplication::applicationDirPath() + u"/../share/examsystem/help"_s;
}
} // namespace

class tst_Manual : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void pages_data();
    void pages();
    void pageOfWindow_data();
    void pageOfWindow();
    void search_data();
    void search();
    void helpOpensAtTheAskingWindow_data();
    void helpOpensAtTheAskingWindow();
    void f1InModalDialog();
    void unknownHelpFile();
};

void tst_Manual::initTestCase()
{
    qunsetenv("EXAM_ROOT");
    QVERIFY2(QFileInfo(HelpFolder()).isDir(), qPrintable(HelpFolder()));
}

void tst_Manual::pages_data()
{
    QTest::addColumn<QString>("helpFile");
    QTest::addColumn<bool>("teacher");
    for (const helptest::TProgramHelp &p : helptest::Programs())
        QTest::newRow(p.part) << p.helpFile << p.teacher;
}

// Every page has a Chinese title and text, every link leads to a page of the same manual,
// and the teacher programs' manuals carry the shared logon page, the pupil's does not.
void tst_Manual::pages()
{
    QFETCH(QString, helpFile);
    QFETCH(bool, teacher);
    TManual manual;
    QVERIFY(manual.Load(HelpFolder(), TManual::ProgramFor(helpFile)));
    static const QRegularExpression han(u"\\p{Han}"_s);
    static const QRegularExpression link(u"href=\"([^\"#]+)"_s);
    QStringList files, titles;
    for (const TManualPage &p : manual.Pages()) {
        files << QFileInfo(p.file).fileName();
        titles << p.title;
    }
    for (const TManualPage &p : manual.Pages()) {
        QVERIFY2(p.title.contains(han) && p.text.contains(han), qPrintable(p.file));
        QFile f(p.file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());
        for (auto it = link.globalMatch(html); it.hasNext();) {
            const QString target = it.next().captured(1);
            QVERIFY2(files.contains(target), qPrintable(p.file + u" links to "_s + target));
        }
    }
    QCOMPARE(titles.contains(u"用户登录和用户管理"_s), teacher);
}

void tst_Manual::pageOfWindow_data()
{
    QTest::addColumn<QString>("helpFile");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("title");
    QTest::newRow("console main window")
        << u"Manage.chm"_s << u"琦渊中小学《信息技息》考试系统-考试管理2.3"_s << u"考试管理：主窗口"_s;
    QTest::newRow("console start dialog") << u"Manage.chm"_s << u"开始考试"_s << u"开始考试"_s;
    QTest::newRow("console backup") << u"Manage.chm"_s << u"正在备份..."_s << u"备份、还原和答卷位置"_s;
    QTest::newRow("console logon") << u"Manage.chm"_s << u"用户登录"_s << u"用户登录和用户管理"_s;
    QTest::newRow("unknown window: first page") << u"Manage.chm"_s << u"别的窗口"_s << u"考试管理：主窗口"_s;
    QTest::newRow("client login") << u"Exam.chm"_s << u"《信息技术》试卷[琦渊]2.3"_s << u"学生：登录"_s;
    QTest::newRow("client exam bar") << u"Exam.chm"_s << u"信息技术试卷"_s << u"学生：考试和交卷"_s;
    QTest::newRow("marking main window")
        << u"Inspector.chm"_s << u"琦渊中小学《信息技术》考试系统-阅卷程序2.3"_s << u"阅卷程序：主窗口"_s;
    QTest::newRow("marking automatic") << u"Inspector.chm"_s << u"正在自动阅卷..."_s << u"自动阅卷"_s;
    QTest::newRow("marking logon") << u"Inspector.chm"_s << u"用户登录"_s << u"用户登录和用户管理"_s;
    QTest::newRow("tickets main window")
        << u"AllowID.chm"_s << u"琦渊中小学《信息技术》考试系统-准考证2.3"_s << u"准考证程序：主窗口"_s;
    QTest::newRow("tickets manual input")
        << u"AllowID.chm"_s << u"手动输入准考证"_s << u"手动输入和自动生成准考证"_s;
    QTest::newRow("authoring main window")
        << u"Propesition.chm"_s << u"琦渊中小学《信息技术》考试系统-命题程序2.3"_s << u"命题程序：主窗口"_s;
}

void tst_Manual::pageOfWindow()
{
    QFETCH(QString, helpFile);
    QFETCH(QString, caption);
    QFETCH(QString, title);
    TManual manual;
    QVERIFY(manual.Load(HelpFolder(), TManual::ProgramFor(helpFile)));
    QCOMPARE(manual.Pages().at(manual.PageFor(caption)).title, title);
}

void tst_Manual::search_data()
{
    QTest::addColumn<QString>("words");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("a message") << u"强制交卷"_s
                               << QStringList{u"考试管理：主窗口"_s, u"考试日步骤"_s, u"开始考试"_s};
    QTest::newRow("two words, both needed") << u"备份 DJB"_s << QStringList{u"备份、还原和答卷位置"_s};
    QTest::newRow("case ignored") << u"exam.db"_s
                                  << QStringList{u"考试管理的其他提示"_s, u"安装位置、数据和设置"_s};
    QTest::newRow("nothing") << u"不存在的词语xyz"_s << QStringList{};
}

void tst_Manual::search()
{
    QFETCH(QString, words);
    QFETCH(QStringList, titles);
    TManual manual;
    QVERIFY(manual.Load(HelpFolder(), u"roomdesk"_s));
    THelpWindow window(manual);
    window.SearchEdit()->setText(words);
    QTest::keyClick(window.SearchEdit(), Qt::Key_Return);
    QStringList listed;
    for (qsizetype i : window.Listed())
        listed << manual.Pages().at(i).title;
    QCOMPARE(listed, titles);
    if (!titles.isEmpty()) {
        // The page shown is one found, with the first word marked.
        QVERIFY(titles.contains(window.windowTitle()));
        QVERIFY(window.Browser()->textCursor().hasSelection());
    }
    // Clearing the search lists the contents again.
    window.SearchEdit()->clear();
    QCOMPARE(window.Listed().size(), manual.Pages().size());
}

void tst_Manual::helpOpensAtTheAskingWindow_data()
{
    QTest::addColumn<QString>("helpFile");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("title");
    for (const helptest::TProgramHelp &p : helptest::Programs())
        QTest::newRow(p.part) << p.helpFile << p.caption << p.mainPage;
}

// Without a help library beside the program, ShowHelp opens the manual window at the page
// of the active window; a link there opens the linked page.
void tst_Manual::helpOpensAtTheAskingWindow()
{
    QFETCH(QString, helpFile);
    QFETCH(QString, caption);
    QFETCH(QString, title);
    SetHelpViewer(&OpenManual);
    QWidget window;
    window.setWindowTitle(caption);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(ShowHelp(helpFile));
    THelpWindow *help = OpenedManual();
    QVERIFY(help);
    QTRY_VERIFY(help->isVisible());
    QCOMPARE(help->windowTitle(), title);
    QCOMPARE(help->Contents()->currentItem()->text(), title);
    QVERIFY(help->Browser()->toPlainText().contains(title));
    // Another page from the contents.
    help->Contents()->setCurrentRow(help->Contents()->count() - 1);
    QCOMPARE(help->windowTitle(), help->Contents()->item(help->Contents()->count() - 1)->text());
    help->close();
    SetHelpViewer(nullptr);
    QVERIFY(!ShowHelp(helpFile)); // no library, no viewer: nothing shows
}

void tst_Manual::f1InModalDialog()
{
    // The program's name picks its manual; F1 in a modal dialog opens the dialog's page.
    QCoreApplication::setApplicationName(u"roomdesk"_s);
    SetHelpViewer(&OpenManual);
    QDialog dialog;
    dialog.setWindowTitle(u"开始考试"_s);
    QString seen;
    QTimer::singleShot(0, &dialog, [&] {
        QTRY_VERIFY(QApplication::activeModalWidget() == &dialog);
        QTest::keyClick(&dialog, Qt::Key_F1);
        if (THelpWindow *help = OpenedManual()) {
            seen = help->windowTitle();
            // The help belongs to the dialog, so the dialog's modality does not block it.
            QVERIFY(!QApplication::activeModalWidget() || help->window()->parentWidget() == &dialog);
            help->close();
        }
        dialog.reject();
    });
    dialog.exec();
    QCOMPARE(seen, u"开始考试"_s);
    SetHelpViewer(nullptr);
}

void tst_Manual::unknownHelpFile()
{
    SetHelpViewer(&OpenManual);
    QVERIFY(!ShowHelp(u"Other.chm"_s));
    SetHelpViewer(nullptr);
}

QTEST_MAIN(tst_Manual)
#include "tst_manual.moc"
