/*
 * Implements the manual window and keeps one help window per application. The list stores a page
 * index in each item's user data; FillContents rebuilds it for Search, and ShowPage loads a page
 * and marks its row. Both block the list's signals, so selecting a row in code never calls back
 * into ShowPage. OpenManual keeps the window in a guarded pointer and rebuilds it when the owner
 * or the program changes.
 */
#include "Helpwindow.h"

#include "Datafolder.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSplitter>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace exam
{

THelpWindow::THelpWindow(TManual manual, QWidget *parent)
    : QWidget(parent, Qt::Window), FManual(std::move(manual))
{
    setObjectName(u"THelpWindow"_s);
    auto *split = new QSplitter(this);
    auto *left = new QWidget(split);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(new QLabel(u"查找(&S):"_s, left));
    FSearch = new QLineEdit(left);
    FSearch->setPlaceholderText(u"输入要查找的词，按回车"_s);
    FSearch->setClearButtonEnabled(true);
    // The label added just above becomes the search box's buddy, so Alt+S moves the focus there.
    qobject_cast<QLabel *>(leftLayout->itemAt(0)->widget())->setBuddy(FSearch);
    leftLayout->addWidget(FSearch);
    leftLayout->addWidget(new QLabel(u"目录:"_s, left));
    FContents = new QListWidget(left);
    leftLayout->addWidget(FContents);
    FBrowser = new QTextBrowser(split);
    FBrowser->setOpenExternalLinks(false);
    // Clicks only emit anchorClicked; the handler below decides where a link goes.
    FBrowser->setOpenLinks(false);
    split->setStretchFactor(1, 3);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(split);
    resize(860, 600);

    connect(FSearch, &QLineEdit::returnPressed, this, [this] { Search(FSearch->text()); });
    // Typing does not search; only Enter does. Emptying the box, for instance with its clear
    // button, lists every page again.
    connect(FSearch, &QLineEdit::textChanged, this, [this](const QString &t) {
        if (t.isEmpty())
            Search(QString());
    });
    connect(FContents, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            ShowPage(FContents->item(row)->data(Qt::UserRole).toLongLong());
    });
    // Links between the pages of the manual stay in the window; nothing leaves it.
    connect(FBrowser, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        // Pages are matched by file name alone, so a link works across the program's folder and
        // the shared folder. Any other link, or a name that no page has, is ignored.
        if (url.isRelative() || url.isLocalFile()) {
            const QString name = url.fileName();
            for (qsizetype i = 0; i < FManual.Pages().size(); ++i)
                if (QFileInfo(FManual.Pages().at(i).file).fileName() == name) {
                    ShowPage(i);
                    return;
                }
        }
    });
    Search(QString());
}

QList<qsizetype> THelpWindow::Listed() const
{
    QList<qsizetype> pages;
    for (int row = 0; row < FContents->count(); ++row)
        pages << FContents->item(row)->data(Qt::UserRole).toLongLong();
    return pages;
}

void THelpWindow::FillContents(const QList<qsizetype> &pages)
{
    const QSignalBlocker block(FContents);
    FContents->clear();
    for (qsizetype i : pages) {
        auto *item = new QListWidgetItem(FManual.Pages().at(i).title, FContents);
        item->setData(Qt::UserRole, qlonglong(i));
        if (i == FCurrent)
            FContents->setCurrentItem(item);
    }
}

void THelpWindow::Search(const QString &words)
{
    QList<qsizetype> pages;
    if (words.trimmed().isEmpty()) {
        for (qsizetype i = 0; i < FManual.Pages().size(); ++i)
            pages << i;
    } else {
        pages = FManual.Search(words);
    }
    FillContents(pages);
    // For a match, the view stays on the shown page if it is among the results, else it opens the
    // first result; then it highlights the first occurrence of the first word. For example, "用户
    // 密码" with page 2 shown and results [1, 2] keeps page 2 and selects its first "用户". The
    // trimmed test guarantees that split yields at least one word.
    if (!words.trimmed().isEmpty() && !pages.isEmpty()) {
        if (!pages.contains(FCurrent))
            ShowPage(pages.first());
        FBrowser->moveCursor(QTextCursor::Start);
        FBrowser->find(words.split(u' ', Qt::SkipEmptyParts).first());
    }
}

void THelpWindow::ShowPage(qsizetype index)
{
    // Out-of-range indices are ignored, so PageFor's 0 on an empty manual shows nothing.
    if (index < 0 || index >= FManual.Pages().size())
        return;
    FCurrent = index;
    const TManualPage &page = FManual.Pages().at(index);
    FBrowser->setSource(QUrl::fromLocalFile(page.file));
    setWindowTitle(page.title);
    const QSignalBlocker block(FContents);
    for (int row = 0; row < FContents->count(); ++row)
        if (FContents->item(row)->data(Qt::UserRole).toLongLong() == index)
            FContents->setCurrentRow(row);
}

namespace
{
// The pointer becomes null by itself when the window is deleted, which WA_DeleteOnClose does when
// the window is closed.
QPointer<THelpWindow> gWindow;
}

THelpWindow *OpenedManual()
{
    return gWindow;
}

bool OpenManual(const QString &helpFile)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    const QString program = TManual::ProgramFor(helpFile);
    // The window the help was asked in: a modal dialog while one runs, else the active one.
    QWidget *asked = QApplication::activeModalWidget();
    if (!asked)
        asked = QApplication::activeWindow();
    if (asked && gWindow && asked->window() == gWindow)
        asked = nullptr; // F1 in the help itself: stay at its page
    // While a modal dialog runs every other window is blocked: the help belongs to it then.
    QWidget *owner = QApplication::activeModalWidget();
    // An old window is deleted when it belongs to another modal owner, has no pages, or shows
    // another program's manual; the property set below records that program.
    if (gWindow && (gWindow->parentWidget() != owner || gWindow->Manual().Pages().isEmpty() ||
                    gWindow->property("program").toString() != program)) {
        delete gWindow.data();
    }
    if (!gWindow) {
        TManual manual;
        if (!manual.Load(DataFolder() + u"/help"_s, program))
            return false;
        gWindow = new THelpWindow(std::move(manual), owner);
        gWindow->setAttribute(Qt::WA_DeleteOnClose);
        gWindow->setProperty("program", program);
    }
    // The page is the one that explains the asked window's title, or the first page when none
    // does. F1 in the help itself keeps the current page, or shows the first page if none is shown
    // yet.
    if (asked)
        gWindow->ShowPage(gWindow->Manual().PageFor(asked->window()->windowTitle()));
    else if (gWindow->CurrentPage() < 0)
        gWindow->ShowPage(0);
    gWindow->show();
    gWindow->raise();
    gWindow->activateWindow();
    return true;
}

} // namespace exam
