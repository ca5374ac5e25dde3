// controlgallery: every question control, skin, tip and message box with sample content.
// "controlgallery --screenshots DIR" writes one PNG per view and exits.
#include "Commandline.h"
#include "Translation.h"
#include "Views.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QHBoxLayout>
#include <QListWidget>
#include <QStackedWidget>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace
{

int WriteScreenshots(const QString &dir)
{
    if (!QDir().mkpath(dir)) {
        QTextStream(stderr) << "cannot create " << dir << '\n';
        return exam::ExitFailed;
    }
    int n = 0;
    for (const TGalleryView &view : GalleryViews()) {
        std::unique_ptr<QWidget> w(view.create());
        w->show();
        QApplication::processEvents();
        const QString file =
            QDir(dir).filePath(u"%1-%2.png"_s.arg(++n, 2, 10, QLatin1Char('0')).arg(view.name));
        if (!w->grab().save(file)) {
            QTextStream(stderr) << "cannot write " << file << '\n';
            return exam::ExitFailed;
        }
        w->close();
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The command line is read before the application object exists: --help, --version
    // and a wrong argument need no display.
    QCommandLineParser parser;
    parser.addOption({u"screenshots"_s, u"Write one PNG per view into DIR and exit."_s, u"DIR"_s});
    if (const auto end = exam::ParseCommandLine(
            parser, exam::ArgumentsOf(argc, argv),
            u"usage: controlgallery [--screenshots DIR]   one PNG per view into DIR\n"_s))
        return *end;
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"controlgallery"_s);
    exam::LoadQtTranslation();
    if (parser.isSet(u"screenshots"_s))
        return WriteScreenshots(parser.value(u"screenshots"_s));

    QWidget window;
    window.setWindowTitle(u"controlgallery"_s);
    auto *list = new QListWidget;
    auto *stack = new QStackedWidget;
    for (const TGalleryView &view : GalleryViews()) {
        list->addItem(view.caption);
        QWidget *w = view.create();
        w->setWindowFlags(Qt::Widget); // shown inside the gallery
        stack->addWidget(w);
    }
    list->setFixedWidth(140);
    QObject::connect(list, &QListWidget::currentRowChanged, stack, &QStackedWidget::setCurrentIndex);
    auto *layout = new QHBoxLayout(&window);
    layout->addWidget(list);
    layout->addWidget(stack, 1);
    window.resize(760, 560);
    window.show();
    return app.exec();
}
