#pragma once
// A small disk of a test's own: a tmpfs of a chosen size mounted on a folder while the
// object lives (needs root; Why() tells why not), and a filler that takes its space.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace exam::test
{

class TSmallDisk
{
public:
    // `size` as mount takes it ("512k").
    TSmallDisk(const QString &where, const char *size) : FPath(where)
    {
        QDir().mkpath(where);
        const QByteArray options = QByteArray("size=") + size + ",mode=0755";
        if (::mount("tmpfs", QFile::encodeName(where).constData(), "tmpfs", 0, options.constData()) == 0)
            FMounted = true;
        else
            FWhy = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~TSmallDisk()
    {
        if (FMounted)
            ::umount2(QFile::encodeName(FPath).constData(), MNT_DETACH);
    }
    TSmallDisk(const TSmallDisk &) = delete;
    TSmallDisk &operator=(const TSmallDisk &) = delete;

    bool Mounted() const { return FMounted; }
    QString Why() const { return FWhy; }

    // Fills the disk with the file `name` and gives `leave` bytes back; false when the
    // file cannot be made.
    bool Fill(const QString &name, qint64 leave = 0) const
    {
        QFile f(FPath + QLatin1Char('/') + name);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        const QByteArray block(4096, 'f');
        while (f.write(block) == block.size() && f.flush()) {
        }
        f.close();
        return f.resize(qMax<qint64>(0, f.size() - leave));
    }

private:
    QString FPath;
    bool FMounted = false;
    QString FWhy;
};

} // namespace exam::test
