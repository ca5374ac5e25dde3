#pragma once
// The student's working folder: one folder directly in the base folder, named after the
// identity the console sent back at login.
#include <QByteArray>
#include <QString>

namespace exam
{

// The folder's name: grade + "(" + class without its last two bytes + ")" + the class's
// last two bytes + "." + seat + "." + name; the grade and class part (up to its ".") is
// left out when the class has two bytes or fewer. The texts come from the console, so
// the name is kept to one path element: "/", "\" and NUL become "_".
QString StudentFolderName(const QByteArray &grade, const QByteArray &klass, qint32 seat,
                          const QByteArray &name);

// The folder below the base folder (BaseFolder() when base is empty).
QString StudentFolder(const QByteArray &grade, const QByteArray &klass, qint32 seat, const QByteArray &name,
                      const QString &base = QString());

} // namespace exam
