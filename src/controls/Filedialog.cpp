#include "Filedialog.h"

#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTreeView>

namespace exam
{

namespace
{

// The columns of QFileSystemModel whose texts depend on the locale.
constexpr int kSizeColumn = 1;
constexpr int kDateColumn = 3;

// The dialog's file list as Qt builds it, with the size and the date written in the default
// locale: QFileSystemModel writes them in QLocale::system(), the machine's language.
class TDefaultLocaleColumns : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files ||
            (index.column() != kSizeColumn && index.column() != kDateColumn))
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (!source.isValid())
            return QString();
        const QLocale locale;
        if (index.column() == kSizeColumn) // folders show no size, as in Qt's own list
            return files->isDir(source) ? QString() : locale.formattedDataSize(files->size(source));
        return locale.toString(files->lastModified(source), QLocale::ShortFormat);
    }
};

// The static functions' dialog: Qt's public constructor takes the start folder and selects
// a file named in `dir`; the mode and the options follow, and the file is selected again
// because a change of mode may clear the selection.
QString Run(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
            QFileDialog::FileMode mode, QFileDialog::AcceptMode accept, QFileDialog::Options options)
{
    QFileDialog dialog(parent, caption, dir, filter);
    UseDefaultLocaleColumns(dialog);
    dialog.setAcceptMode(accept);
    dialog.setFileMode(mode);
    dialog.setOptions(dialog.options() | options);
    if (const QFileInfo named(dir); !dir.isEmpty() && !named.isDir())
        dialog.selectFile(named.fileName());
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

} // namespace

void UseDefaultLocaleColumns(QFileDialog &dialog)
{
    // A proxy model works on Qt's widgets only, not on a dialog of the desktop.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new TDefaultLocaleColumns(&dialog));
    // The date column is wide enough for the longest date ("2026/12/28 23:59"), taken from
    // the name column, so the list needs no more room than before.
    if (auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        QHeaderView *header = view->header();
        const QString longest =
            QLocale().toString(QDateTime(QDate(2026, 12, 28), QTime(23, 59)), QLocale::ShortFormat);
        const int wanted =
            view->fontMetrics().horizontalAdvance(longest) + 2 * view->fontMetrics().averageCharWidth();
        const int more = wanted - header->sectionSize(kDateColumn);
        if (more > 0) {
            header->resizeSection(kDateColumn, wanted);
            header->resizeSection(0, qMax(header->sectionSize(0) - more, header->sectionSize(0) / 2));
        }
    }
}

QString GetOpenFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    return Run(parent, caption, dir, filter, QFileDialog::ExistingFile, QFileDialog::AcceptOpen, {});
}

QString GetSaveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    return Run(parent, caption, dir, filter, QFileDialog::AnyFile, QFileDialog::AcceptSave, {});
}

QString GetExistingDirectory(QWidget *parent, const QString &caption, const QString &dir)
{
    return Run(parent, caption, dir, QString(), QFileDialog::Directory, QFileDialog::AcceptOpen,
               QFileDialog::ShowDirsOnly);
}

} // namespace exam
