/*
 * Builds a student's folder path from grade, class, seat and name. It also deletes a marked folder
 * without making the caller wait: Start renames the folder to a hidden sibling named
 * ".<name>.removing-<hex>", then sweeps the parent on a std::async job. The sweep also deletes
 * leftovers from earlier removals whose marker still names their original folder. Wait blocks on
 * the previous job; Start and the destructor call it first, so each object runs at most one job.
 */
#include "Studentfolder.h"

#include "Deldir.h"
#include "Enumfile.h"
#include "Gbk.h"
#include "Installroot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <system_error>

namespace exam
{

// Example: grade "3", class "0512", seat 7 gives "3(05)12.7.<name>". A class of two bytes or fewer
// gives "7.<name>".
QString StudentFolderName(const QByteArray &grade, const QByteArray &klass, qint32 seat,
                          const QByteArray &name)
{
    QByteArray element;
    if (klass.size() > 2)
        element = grade + '(' + klass.left(klass.size() - 2) + ')' + klass.right(2) + '.';
    element += QByteArray::number(seat) + '.' + name;
    // Decoded first: a double-byte character whose trail byte is 0x5C is no separator.
    QString text = FromGbk(element);
    // Replacing these characters keeps the name a single path element.
    for (QChar &c : text)
        if (c == u'/' || c == u'\\' || c == QChar(0))
            c = u'_';
    return text;
}

QString StudentFolder(const QByteArray &grade, const QByteArray &klass, qint32 seat, const QByteArray &name,
                      const QString &base)
{
    // cleanPath drops a trailing slash, hence the check before joining.
    QString root = QDir::cleanPath(base.isEmpty() ? BaseFolder() : base);
    if (!root.endsWith(u'/'))
        root += u'/';
    return root + StudentFolderName(grade, klass, seat, name);
}

namespace
{

// Deletes the folders of removals in `parent`: hidden, named ".<name>.removing-<hex>", and
// marked as the folder <name> of the same parent.
void RemoveMovedFolders(const QString &parent)
{
    static const QRegularExpression moved(QStringLiteral("^\\.(.+)\\.removing-[0-9a-f]+$"));
    const QFileInfoList items =
        QDir(parent).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &item : items) {
        const QRegularExpressionMatch m = moved.match(item.fileName());
        if (!m.hasMatch())
            continue;
        QFile marker(item.absoluteFilePath() + u'/' + QLatin1String(kMarkerFileName));
        const QByteArray expected = MarkerContent(parent + u'/' + m.captured(1));
        // One byte more than expected is read, so only an exact match allows deletion.
        if (!marker.open(QIODevice::ReadOnly) || marker.read(expected.size() + 1) != expected)
            continue;
        marker.close();
        DeleteFolder(item.absoluteFilePath());
    }
}

} // namespace

TFolderRemoval::~TFolderRemoval()
{
    // Destruction blocks until the background deletion ends.
    Wait();
}

void TFolderRemoval::Wait()
{
    if (FJob.valid())
        FJob.get();
}

bool TFolderRemoval::Start(const QString &folder)
{
    Wait();
    if (folder.isEmpty() || !IsMarkedFolder(folder))
        return false;
    const QFileInfo info(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    const QString parent = info.absolutePath();
    const QString moved = parent + QStringLiteral("/.") + info.fileName() + QStringLiteral(".removing-") +
                          QString::number(QRandomGenerator::global()->generate(), 16);
    // On a failed rename the folder stays in place, only its mark is cleared, and Start still
    // returns true.
    if (!QDir().rename(info.absoluteFilePath(), moved)) {
        ClearMarkedFolder(folder);
        return true;
    }
    try {
        // The sweep covers the whole parent, not just this folder.
        FJob = std::async(std::launch::async, [parent] { RemoveMovedFolders(parent); });
    } catch (const std::system_error &) {
        // std::async throws std::system_error when no thread can be started.
        RemoveMovedFolders(parent); // no thread to be had: here and now
    }
    return true;
}

} // namespace exam
