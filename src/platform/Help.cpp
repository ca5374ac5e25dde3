/*
 * Shows a help file through the "Help" library in the program's folder, passing its name in GBK.
 * When that fails, it falls back to a viewer function registered by SetHelpViewer.
 */
#include "Help.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QStringEncoder>

using namespace Qt::StringLiterals;

namespace exam
{

namespace
{
// Process-wide; nullptr until SetHelpViewer sets it.
THelpViewer gViewer = nullptr;
}

void SetHelpViewer(THelpViewer viewer)
{
    gViewer = viewer;
}

bool ShowHelp(const QString &helpFile)
{
    if (ShowHelp(helpFile, QCoreApplication::applicationDirPath()))
        return true;
    // Reached only when the library or its export is missing.
    return gViewer && gViewer(helpFile);
}

bool ShowHelp(const QString &helpFile, const QString &folder)
{
    // An absolute file name keeps the loader from searching anywhere else.
    QLibrary library(QDir(folder).absoluteFilePath(u"Help"_s));
    if (!library.load())
        return false;
    using HelpFn = void (*)(const char *);
    const auto help = reinterpret_cast<HelpFn>(library.resolve("Help"));
    if (help) {
        // The export takes a narrow string, so the name is encoded to GBK; a Chinese file name
        // becomes two bytes per Han character.
        QStringEncoder gbk("GBK");
        const QByteArray name = gbk.encode(helpFile);
        help(name.constData());
    }
    // Unloaded in every case. True means only that the export was found and called, not that
    // anything was shown.
    library.unload();
    return help != nullptr;
}

} // namespace exam
