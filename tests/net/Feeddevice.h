#pragma once
// A sequential device that hands out only the bytes a test has fed so far, so the frame
// reader sees a stream split anywhere or run together.
#include <QIODevice>

#include <cstring>

class TFeedDevice : public QIODevice
{
public:
    TFeedDevice() { open(QIODevice::ReadOnly); }
    void Feed(const QByteArray &bytes) { FBytes += bytes; }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return FBytes.size() - FPos + QIODevice::bytesAvailable(); }
    bool failNext = false; // the next read reports an error

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (failNext)
            return -1;
        const qint64 n = std::min<qint64>(maxSize, FBytes.size() - FPos);
        if (n > 0)
            std::memcpy(data, FBytes.constData() + FPos, size_t(n));
        FPos += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray FBytes;
    qsizetype FPos = 0;
};
