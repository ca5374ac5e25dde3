#include "Datafolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace exam
{

QString DataFolder()
{
    const QString sub = u"share/"_s + QString::fromUtf16(kShareName);
    // A root of its own (tests, a copied installation) may carry its data; a root that
    // only holds a teacher's database and folders does not hide the installed data.
    const QString root = qEnvironmentVariable("EXAM_ROOT");
    if (!root.isEmpty()) {
        const QString inRoot = QDir::cleanPath(QDir::fromNativeSeparators(root) + u'/' + sub);
        if (QFileInfo(inRoot).isDir())
            return inRoot;
    }
    const QString bin =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return QDir::cleanPath(bin + u"/../"_s + sub);
}

} // namespace exam
