#pragma once
// A program's manual: the HTML pages below <data folder>/help/<program>/, then for the
// teacher programs the pages they share below <data folder>/help/common/, each in its file
// name's order.
// A page names the windows it explains in <meta name="window" content="caption">, so the
// help asked for in a window opens at that window's page.
#include <QList>
#include <QString>
#include <QStringList>

namespace exam
{

struct TManualPage {
    QString file;        // absolute path
    QString title;       // the page's <title>
    QStringList windows; // captions of the windows it explains
    QString text;        // the page's text without markup (search)
};

class TManual
{
public:
    // The manual folder of a help file the programs ask for ("Manage.chm" -> "roomdesk");
    // empty for a name no program uses.
    static QString ProgramFor(const QString &helpFile);
    // The help file of a program ("roomdesk" -> "Manage.chm"); empty for another name.
    static QString HelpFileOf(const QString &program);

    // Reads the pages of `program` below `helpFolder`; false when it has none.
    bool Load(const QString &helpFolder, const QString &program);

    const QList<TManualPage> &Pages() const { return FPages; }
    // The page that explains the window titled `caption`; the first page when none does.
    qsizetype PageFor(const QString &caption) const;
    // The pages whose title or text holds every word of `words` (case ignored), in order.
    QList<qsizetype> Search(const QString &words) const;

private:
    QList<TManualPage> FPages;
};

} // namespace exam
