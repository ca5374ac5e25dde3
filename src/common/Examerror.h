#pragma once
// The system's own exception: model code raises it with the text the window shows.
#include <QByteArray>
#include <QString>

#include <exception>

namespace exam
{

class TExamError : public std::exception
{
public:
    explicit TExamError(QString text) : Text(std::move(text)), utf8(Text.toUtf8()) {}
    const char *what() const noexcept override { return utf8.constData(); }
    QString text() const { return Text; }
    QString Text;

private:
    QByteArray utf8;
};

} // namespace exam
