#include "Studentfolder.h"

#include "Gbk.h"
#include "Installroot.h"

#include <QDir>

namespace exam
{

QString StudentFolderName(const QByteArray &grade, const QByteArray &klass, qint32 seat,
                          const QByteArray &name)
{
    QByteArray element;
    if (klass.size() > 2)
        element = grade + '(' + klass.left(klass.size() - 2) + ')' + klass.right(2) + '.';
    element += QByteArray::number(seat) + '.' + name;
    // Decoded first: a double-byte character whose trail byte is 0x5C is no separator.
    QString text = FromGbk(element);
    for (QChar &c : text)
        if (c == u'/' || c == u'\\' || c == QChar(0))
            c = u'_';
    return text;
}

QString StudentFolder(const QByteArray &grade, const QByteArray &klass, qint32 seat, const QByteArray &name,
                      const QString &base)
{
    QString root = QDir::cleanPath(base.isEmpty() ? BaseFolder() : base);
    if (!root.endsWith(u'/'))
        root += u'/';
    return root + StudentFolderName(grade, klass, seat, name);
}

} // namespace exam
