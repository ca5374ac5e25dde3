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

namespace
{

// The names Qt's file list gives a folder, a drive, a link and what it cannot tell, which
// qtbase_zh_CN does not carry (their context is newer than the catalogue).
class TFileTypeTexts : public QTranslator
{
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0 || !sourceText)
            return QString();
        static const struct {
            const char *english;
            const char16_t *chinese;
        } texts[] = {
            {"Folder", u"文件夹"}, {"Drive", u"驱动器"}, {"Shortcut", u"快捷方式"}, {"Unknown", u"未知"}};
        for (const auto &t : texts)
            if (qstrcmp(sourceText, t.english) == 0)
                return QString::fromUtf16(t.chinese);
        return QString();
    }
};

} // namespace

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
            return QCoreApplication::installTranslator(new TFileTypeTexts(app));
    delete translator;
    qCWarning(lcPlatform).noquote() << "Qt's Chinese texts (qtbase_zh_CN.qm) were not found in"
                                    << folders.join(u", "_s) << "- Qt's own dialogs stay in English";
    return false;
}

} // namespace exam
