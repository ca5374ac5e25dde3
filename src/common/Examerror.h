#pragma once
// The system's error with a user-visible text: model code throws it, windows show its text.
#include <QString>

#include <stdexcept>

namespace exam {

class TExamError : public std::runtime_error
{
public:
    explicit TExamError(const QString &text) : std::runtime_error(text.toStdString()), FText(text) {}
    QString text() const { return FText; }

private:
    QString FText;
};

} // namespace exam
