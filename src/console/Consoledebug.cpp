#include "Consoledebug.h"

namespace exam
{
Q_LOGGING_CATEGORY(lcConsole, "exam.console", QtInfoMsg)

QString EscapedLogLine(const QString &message)
{
    QString out;
    out.reserve(message.size());
    for (const QChar c : message) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'\t':
            out += QLatin1String("\\t");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        default:
            // For example, U+001F becomes "\x1f": two hex digits, padded with a zero.
            if (u < 0x20 || u == 0x7F || u == 0x85)
                out += QStringLiteral("\\x%1").arg(unsigned(u), 2, 16, QLatin1Char('0'));
            else if (u == 0x2028 || u == 0x2029)
                out += QStringLiteral("\\u%1").arg(unsigned(u), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out;
}

namespace
{
QtMessageHandler gPrevious = nullptr;

void escapingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (gPrevious)
        gPrevious(type, context, EscapedLogLine(message));
}
} // namespace

void InstallLogEscaping()
{
    // Once a previous handler is held, later calls return here, so escapingHandler never becomes
    // its own predecessor and recurses on every line.
    if (gPrevious)
        return;
    gPrevious = qInstallMessageHandler(escapingHandler);
}
} // namespace exam
