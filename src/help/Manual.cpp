/*
 * Reads a program's manual from HTML files and answers lookups on it. The fixed program table
 * links each help file name to a manual folder and says whether the shared pages join it. Load
 * reads each page's title, window captions and plain text through ReadPage. PageFor and Search
 * then return indices into that page list, with the program's own pages first.
 */
#include "Manual.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace exam
{

namespace
{

// The help file each program asks the help library for, its manual's folder, and whether
// the teachers' shared pages (logon, users, installation) belong to it.
struct TProgramManual {
    const char16_t *helpFile, *program;
    bool shared;
};
constexpr std::array<TProgramManual, 5> kPrograms{{
    {u"Manage.chm", u"roomdesk", true},
    {u"Exam.chm", u"seatclient", false},
    {u"Inspector.chm", u"markbench", true},
    {u"AllowID.chm", u"ticketgen", true},
    {u"Propesition.chm", u"papersmith", true},
}};

QString Unescape(QString s)
{
    // &amp; is replaced last, so "&amp;lt;" becomes the text "&lt;" and not "<".
    s.replace(u"&lt;"_s, u"<"_s).replace(u"&gt;"_s, u">"_s).replace(u"&quot;"_s, u"\""_s);
    s.replace(u"&nbsp;"_s, u" "_s).replace(u"&amp;"_s, u"&"_s);
    return s;
}

TManualPage ReadPage(const QString &path)
{
    TManualPage page;
    page.file = path;
    QFile f(path);
    // An unreadable file still yields a page that holds only its path, with an empty title,
    // captions and text.
    if (!f.open(QIODevice::ReadOnly))
        return page;
    const QString html = QString::fromUtf8(f.readAll());
    static const QRegularExpression title(u"<title>(.*?)</title>"_s,
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression window(u"<meta\\s+name=\"window\"\\s+content=\"([^\"]*)\""_s,
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression body(u"<body[^>]*>(.*)</body>"_s,
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tag(u"<[^>]*>"_s);
    static const QRegularExpression space(u"\\s+"_s);
    page.title = Unescape(title.match(html).captured(1).trimmed());
    // Every caption is taken, in order; a meta tag matches only when it names its attribute before
    // content, as written here.
    for (auto it = window.globalMatch(html); it.hasNext();)
        page.windows << Unescape(it.next().captured(1));
    const auto b = body.match(html);
    // Tags become spaces so that the words on each side stay apart. Entities are decoded only
    // afterwards, so an escaped "&lt;b&gt;" stays as text. Without a body the whole file is used.
    page.text = Unescape(QString(b.hasMatch() ? b.captured(1) : html).replace(tag, u" "_s))
                    .replace(space, u" "_s)
                    .trimmed();
    return page;
}

} // namespace

QString TManual::ProgramFor(const QString &helpFile)
{
    for (const TProgramManual &m : kPrograms)
        if (helpFile.compare(QString::fromUtf16(m.helpFile), Qt::CaseInsensitive) == 0)
            return QString::fromUtf16(m.program);
    return {};
}

QString TManual::HelpFileOf(const QString &program)
{
    for (const TProgramManual &m : kPrograms)
        if (program == QString::fromUtf16(m.program))
            return QString::fromUtf16(m.helpFile);
    return {};
}

bool TManual::Load(const QString &helpFolder, const QString &program)
{
    // The list is cleared first, so a failed load leaves no pages.
    FPages.clear();
    const auto known = std::find_if(kPrograms.begin(), kPrograms.end(), [&](const TProgramManual &m) {
        return program == QString::fromUtf16(m.program);
    });
    if (known == kPrograms.end())
        return false;
    QStringList folders{program};
    if (known->shared)
        folders << u"common"_s;
    for (const QString &sub : folders) {
        const QDir dir(QDir(helpFolder).filePath(sub));
        const QStringList files = dir.entryList({u"*.html"_s}, QDir::Files, QDir::Name);
        for (const QString &name : files)
            FPages << ReadPage(dir.filePath(name));
        // Only the program's own folder can end the load; once it has given pages, the shared
        // folder only adds to them. A missing folder lists no files.
        if (FPages.isEmpty()) // no manual of the program's own: the shared pages alone are none
            return false;
    }
    return true;
}

qsizetype TManual::PageFor(const QString &caption) const
{
    for (qsizetype i = 0; i < FPages.size(); ++i)
        if (FPages.at(i).windows.contains(caption))
            return i;
    // 0 also comes back for an empty manual; ShowPage ignores that index.
    return 0;
}

QList<qsizetype> TManual::Search(const QString &words) const
{
    const QStringList list = words.split(u' ', Qt::SkipEmptyParts);
    QList<qsizetype> found;
    if (list.isEmpty())
        return found;
    for (qsizetype i = 0; i < FPages.size(); ++i) {
        const TManualPage &p = FPages.at(i);
        bool all = true;
        // Each word must appear in the title or the text; once one word misses, the rest are not
        // checked. "登录 密码" finds only pages that hold both words.
        for (const QString &w : list)
            all =
                all && (p.title.contains(w, Qt::CaseInsensitive) || p.text.contains(w, Qt::CaseInsensitive));
        if (all)
            found << i;
    }
    return found;
}

} // namespace exam
