// The teacher programs' file and folder dialogs on a machine set up in another language
// (the test runs with LC_ALL=en_US.UTF-8): once Qt's Chinese texts are loaded, the file
// list writes sizes, dates and a folder's type in Chinese, and each dialog keeps its
// caption and default name and gives back the path that was chosen.
#include "Filedialog.h"
#include "Translation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QPointer>
#include <QTimer>
#include <QTreeView>

#include <chrono>
#include <filesystem>
#include <functional>

using namespace Qt::StringLiterals;

namespace
{

// What the dialog showed: the row of one entry of its list, its name field and its title.
struct TShown {
    QString size, type, date, nameField, title;
    bool seen = false;
};

// Sets the modification time of a file or folder.
bool setModified(const QString &path, const QDateTime &when)
{
    std::error_code error;
    const auto since = std::chrono::system_clock::from_time_t(when.toSecsSinceEpoch());
    std::filesystem::last_write_time(QFile::encodeName(path).toStdString(),
                                     std::filesystem::file_time_type::clock::from_sys(since), error);
    return !error;
}

// Waits for the next modal file dialog, reads the row of `entry` once the list holds it
// with its date, and ends the dialog with `finish`, again on every tick while the dialog
// stays open (a loaded machine can still be filling the list when the first try comes).
// After 10 s any file dialog still open is cancelled, so the test fails instead of hanging.
void onNextDialog(const QString &entry, TShown &shown, std::function<void(QFileDialog *)> finish)
{
    auto *timer = new QTimer;
    auto *clock = new QElapsedTimer;
    auto *ours = new QPointer<QFileDialog>;
    auto *found = new bool(false);
    clock->start();
    timer->setInterval(20);
    const auto stop = [=] {
        timer->stop();
        timer->deleteLater();
        delete clock;
        delete ours;
        delete found;
    };
    QObject::connect(timer, &QTimer::timeout, [=, &shown] {
        if (!*found) {
            *ours = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            *found = !ours->isNull();
        }
        QFileDialog *dlg = *ours;
        if (!dlg || !dlg->isVisible()) {
            // Not come yet (wait up to 10 s), or ended: the test's row has its answer.
            if (*found || clock->elapsed() >= 10000)
                stop();
            return;
        }
        if (clock->elapsed() >= 10000) {
            stop();
            dlg->reject();
            return;
        }
        const auto *view = dlg->findChild<QTreeView *>(u"treeView"_s);
        const QAbstractItemModel *list = view ? view->model() : nullptr;
        for (int row = 0; !shown.seen && list && row < list->rowCount(view->rootIndex()); ++row) {
            const QModelIndex name = list->index(row, 0, view->rootIndex());
            const QString date = name.siblingAtColumn(3).data().toString();
            if (name.data().toString() != entry || date.isEmpty())
                continue;
            shown = {name.siblingAtColumn(1).data().toString(),
                     name.siblingAtColumn(2).data().toString(),
                     date,
                     dlg->findChild<QLineEdit *>(u"fileNameEdit"_s)->text(),
                     dlg->windowTitle(),
                     true};
        }
        if (shown.seen)
            finish(dlg);
    });
    timer->start();
}

} // namespace

class tst_filedialog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The machine's own language is not Chinese, so the dialogs' texts come from the program.
        QVERIFY(QLocale::system().language() != QLocale::Chinese);
        QVERIFY(exam::LoadQtTranslation());
    }

    void chineseColumns_data();
    void chineseColumns();
};

void tst_filedialog::chineseColumns_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("start"); // relative to the test folder
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("entry"); // a 100-byte file or a folder, last changed 2026-09-01 08:05
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("type"); // empty: the system's name of the file's type, not checked
    QTest::addColumn<QString>("nameField");
    QTest::addColumn<QString>("chosen"); // relative to the test folder

    QTest::newRow("open a paper set")
        << u"open"_s << QString() << QString() << u"试卷集文件(*.TX *.tx)"_s << u"期末.TX"_s << u"100 字节"_s
        << QString() << QString() << u"期末.TX"_s;
    QTest::newRow("save a chart under its default name")
        << u"save"_s << u"保存图片"_s << u"成绩.png"_s << u"PNG 图片 (*.png)"_s << u"旧图.png"_s
        << u"100 字节"_s << QString() << u"成绩.png"_s << u"成绩.png"_s;
    QTest::newRow("choose a folder") << u"folder"_s << u"请选取临时文件夹"_s << QString() << QString()
                                     << u"学生答卷"_s << QString() << u"文件夹"_s << QString() << QString();
}

void tst_filedialog::chineseColumns()
{
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    QFETCH(QString, start);
    QFETCH(QString, filter);
    QFETCH(QString, entry);
    QFETCH(QString, size);
    QFETCH(QString, type);
    QFETCH(QString, nameField);
    QFETCH(QString, chosen);

    QTemporaryDir dir;
    const QString entryPath = dir.filePath(entry);
    if (kind == u"folder") {
        QVERIFY(QDir(dir.path()).mkdir(entry));
    } else {
        QFile f(entryPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(QByteArray(100, 'x')), 100);
    }
    QVERIFY(setModified(entryPath, QDateTime(QDate(2026, 9, 1), QTime(8, 5))));

    TShown shown;
    onNextDialog(entry, shown, [&](QFileDialog *dlg) {
        if (kind == u"open")
            dlg->selectFile(entry);
        QMetaObject::invokeMethod(dlg, "accept"); // the Open/Save/Choose button
    });
    const QString startIn = start.isEmpty() ? dir.path() : dir.filePath(start);
    QString result;
    if (kind == u"open")
        result = exam::GetOpenFileName(nullptr, caption, startIn, filter);
    else if (kind == u"save")
        result = exam::GetSaveFileName(nullptr, caption, startIn, filter);
    else
        result = exam::GetExistingDirectory(nullptr, caption, startIn);

    QVERIFY2(shown.seen, "the dialog never listed the entry with its date");
    QCOMPARE(shown.size, size);
    if (!type.isEmpty())
        QCOMPARE(shown.type, type);
    QCOMPARE(shown.date, u"2026/9/1 08:05"_s);
    QCOMPARE(shown.nameField, nameField);
    if (!caption.isEmpty())
        QCOMPARE(shown.title, caption);
    QCOMPARE(result, chosen.isEmpty() ? dir.path() : dir.filePath(chosen));
}

QTEST_MAIN(tst_filedialog)
#include "tst_filedialog.moc"
