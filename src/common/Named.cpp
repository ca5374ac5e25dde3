/*
 * Rejects names that contain any of nine path-reserved characters by scanning their GBK bytes, and
 * can report the refusal.
 */
#include "Named.h"
#include "Gbk.h"
#include "Messages.h"

namespace exam {
namespace {
constexpr char kForbidden[] = {'\\', '/', ':', '*', '?', '"', '<', '>', '|'};
}

QString InvalidNameMessage()
{
    return QStringLiteral("输入的字符中不能含有以下字符：\\ / : * ? \" < > |");
}

bool IsValidName(QByteArrayView gbkText, TPrompter *sink)
{
    for (const char c : gbkText) {
        for (const char f : kForbidden) {
            if (c == f) {
                // The first forbidden byte ends the scan, so a refused name gives exactly one
                // report.
                Report(sink, InvalidNameMessage(), QStringLiteral("提示"), MsgIcon::Information);
                return false;
            }
        }
    }
    return true;
}

bool IsValidName(const QString &text, TPrompter *sink)
{
    return IsValidName(QByteArrayView(ToGbk(text)), sink);
}

} // namespace exam
