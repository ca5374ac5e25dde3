/*
 * Finds the installation root, from EXAM_ROOT or the folder above the program's. It uses forward
 * slashes and a trailing '/' so DefaultFolder can simply append a name. BaseFolder reads the
 * "BaseDir" setting instead.
 */
#include "Installroot.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace exam {

QString InstallRoot()
{
    // Used as given; the folder is not checked to exist.
    QString root = qEnvironmentVariable("EXAM_ROOT");
    if (root.isEmpty()) {
        QString bin = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                   : QDir::currentPath();
        root = QDir::cleanPath(bin + QStringLiteral("/.."));
    }
    root = QDir::fromNativeSeparators(root);
    // "C:\exam" becomes "C:/exam/".
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return root;
}

QString DefaultFolder(const QString &name)
{
    return InstallRoot() + name;
}

QString BaseFolder()
{
    const auto settings = OpenSettings();
    const QString v = settings->value(QStringLiteral("BaseDir")).toString();
    if (!v.isEmpty())
        return v;
    // A missing or empty setting falls back to the home folder.
    return QDir::homePath();
}

} // namespace exam
