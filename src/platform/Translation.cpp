#include "Translation.h"

#include "Datafolder.h"
#include "Platformdebug.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace exam
{

using namespace Qt::StringLiterals;

QStringList QtTranslationFolders()
{
    return {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
            QCoreApplication::applicationDirPath() + u"/translations"_s, DataFolder() + u"/translations"_s};
}

bool LoadQtTranslation()
{
    auto *app = QCoreApplication::instance();
    if (!app)
        return false;
    // Dates and names of days and months in the file dialogs and calendars follow the
    // default locale: Chinese too, also on a machine set up with another language.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    auto *translator = new QTranslator(app);
    const QStringList folders = QtTranslationFolders();
    for (const QString &folder : folders)
        if (translator->load(u"qtbase_zh_CN"_s, folder) && QCoreApplication::installTranslator(translator))
            return true;
    delete translator;
    qCWarning(lcPlatform).noquote() << "Qt's Chinese texts (qtbase_zh_CN.qm) were not found in"
                                    << folders.join(u", "_s) << "- Qt's own dialogs stay in English";
    return false;
}

} // namespace exam
