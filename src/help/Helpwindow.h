#pragma once
// The in-program manual: contents and search on the left, the page on the right. Its title
// is the title of the page it shows. It opens where a program asks for help and finds no
// help library of its own (exam::ShowHelp).
#include "Manual.h"

#include <QWidget>

class QLineEdit;
class QListWidget;
class QTextBrowser;

namespace exam
{

class THelpWindow : public QWidget
{
    Q_OBJECT
public:
    explicit THelpWindow(TManual manual, QWidget *parent = nullptr);

    const TManual &Manual() const { return FManual; }
    // Shows page `index` of the manual and puts its title on the window.
    void ShowPage(qsizetype index);
    qsizetype CurrentPage() const { return FCurrent; }
    // Lists the pages holding every word of `words` (all pages for an empty text) and
    // marks the first place in the page shown.
    void Search(const QString &words);
    // The pages the list shows, in its order.
    QList<qsizetype> Listed() const;

    QLineEdit *SearchEdit() const { return FSearch; }
    QListWidget *Contents() const { return FContents; }
    QTextBrowser *Browser() const { return FBrowser; }

private:
    void FillContents(const QList<qsizetype> &pages);

    TManual FManual;
    qsizetype FCurrent = -1;
    QLineEdit *FSearch;
    QListWidget *FContents;
    QTextBrowser *FBrowser;
};

// Opens the manual of the program whose help file is `helpFile` ("Manage.chm") at the page
// of the active window, in one help window per program; false without a manual or
// without windows. This is the viewer exam::ShowHelp falls back to.
bool OpenManual(const QString &helpFile);
// The help window OpenManual showed last (tests); nullptr when there is none.
THelpWindow *OpenedManual();

} // namespace exam
