/*
 * Converts between Unicode and GBK with one encoder and one decoder per thread, so threads share
 * no converter state.
 */
#include "Gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace exam {

QByteArray ToGbk(QStringView text, bool *ok)
{
    thread_local QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    QByteArray out = encoder(text);
    const bool good = !encoder.hasError();
    if (!good) // the error flag is sticky: start over with a fresh encoder
        encoder = QStringEncoder("GBK", QStringConverter::Flag::Stateless);
    if (ok)
        *ok = good;
    return out;
}

QString FromGbk(QByteArrayView bytes)
{
    thread_local QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
    QString out = decoder(bytes);
    // Same reset as in ToGbk, so one bad byte sequence does not mark later decodes as failed.
    if (decoder.hasError())
        decoder = QStringDecoder("GBK", QStringConverter::Flag::Stateless);
    return out;
}

bool IsGbkEncodable(QStringView text)
{
    // The converted bytes are discarded; only the error flag matters.
    bool ok = false;
    ToGbk(text, &ok);
    return ok;
}

} // namespace exam
