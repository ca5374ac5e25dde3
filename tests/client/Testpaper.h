#pragma once
// A paper with every kind of question, built by the tests through the paper model.
#include "Gbk.h"
#include "Subjects.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QtEndian>

namespace
{

using namespace exam;

inline QByteArray g(const char16_t *text)
{
    return ToGbk(QStringView(text));
}

inline qint32 I32(const QByteArray &b, int at)
{
    return qFromLittleEndian<qint32>(b.constData() + at);
}

inline QByteArray BmpBytes(QColor color)
{
    QImage img(4, 3, QImage::Format_RGB32);
    img.fill(color);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "BMP");
    return out;
}

// A paper with every kind, 30 minutes, and the given folder packed as its files. The
// header's text fields carry bytes after their zero that a sheet must keep.
inline QByteArray TestPaper(const QString &folder = QString(), bool typingOwnClock = false,
                            qint32 minutes = 30)
{
    TSubjects p(nullptr, folder);
    p.AddQuestion(qkChoice, 0x1000001);
    p.SetChoice(0x1000001, 2, g(u"一加一"), "1", "2", "3", "4", "B");
    p.AddQuestion(qkChoice, 0x1000002);
    p.SetChoice(0x1000002, 2, g(u"二加二"), "2", "4", "6", "8", "B");
    p.AddQuestion(qkFillIn, 0x2000003);
    p.SetFillIn(0x2000003, 3, g(u"首都是#1.8#"),
                QByteArray("\0"
                           "1.北京",
                           9));
    p.AddQuestion(qkTyping, 0x4000004);
    p.SetTyping(0x4000004, 30, g(u"春眠不觉晓"), 1, 300, 200, 0.5f);
    p.AddQuestion(qkOperate, 0x3000005);
    const QByteArray pic = BmpBytes(Qt::red);
    p.SetOperate(0x3000005, 10, g(u"新建文件"), otNewFile, "", "a.txt", 0, "", &pic);
    p.AddQuestion(qkOperate, 0x3000006);
    const QByteArray pic2 = BmpBytes(Qt::blue);
    p.SetOperate(0x3000006, 10, g(u"删除文件"), otDelFile, "b.txt", "", 0, "", &pic2);
    p.SetHeaderText(htTitle, g(u"期末考试"));
    p.SetExamTime(minutes);
    p.SetTypingOwnClock(typingOwnClock);
    // Bytes after the zero of each identity field: a sheet keeps them.
    for (THeaderText f : {htStudentName, htClassName, htGradeName, htSchoolName, htAllowID})
        p.SetHeaderText(f, "XXXXXXXXXXXXXXXXXXX");
    QByteArray out;
    p.Save(out);
    return out;
}

} // namespace
