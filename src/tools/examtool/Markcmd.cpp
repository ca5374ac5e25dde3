// examtool paper mark FILE [--folder DIR]: what machine marking would do with an answer
// sheet, question by question, writing nothing. The operation questions are checked
// against DIR, or, without it, against the sheet's own files released into a temporary
// folder that is removed afterwards.
#include "Commands.h"
#include "Examerror.h"
#include "Exitcode.h"
#include "Marksubjects.h"
#include "Messages.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace exam;
using namespace Qt::StringLiterals;

namespace examtool
{

int PaperMarkCommand(const QStringList &args, Io &io)
{
    QString file, folder;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args.at(i) == u"--folder"_s && i + 1 < args.size())
            folder = args.at(++i);
        else if (file.isEmpty())
            file = args.at(i);
        else
            return exam::ExitUsage;
    }
    if (file.isEmpty())
        return exam::ExitUsage;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        io.err << "cannot read " << file << '\n';
        return exam::ExitFailed;
    }
    const QByteArray bytes = f.readAll();
    QTemporaryDir scratch;
    if (folder.isEmpty()) {
        if (!scratch.isValid()) {
            io.err << "no temporary folder\n";
            return exam::ExitFailed;
        }
        folder = scratch.filePath(u"sheet"_s);
    }
    TCollectingPrompter sink;
    // With a given folder the sheet's files are not released: the folder is used as it is.
    TMarkSubjects sheet(nullptr, args.contains(u"--folder"_s) ? QString() : folder, &sink);
    TLoadResult loaded;
    try {
        if (bytes.size() <= kPaperHeaderSize)
            throw TExamError(u"试卷版本与当前程序版本不匹配!"_s);
        loaded = sheet.Load(bytes);
    } catch (const TExamError &e) {
        io.err << e.Text << '\n';
        return exam::ExitFailed;
    }
    for (const QString &text : sink.texts())
        io.err << text << '\n';
    if (loaded.Truncated)
        io.err << "the sheet is cut short: only the questions before its end are shown\n";
    int number = 0, machine = 0, teacher = 0;
    for (int kind : kDisplayOrder) {
        for (TSubject *q = sheet.First(kind); q; q = q->Next) {
            const bool marked = sheet.MarkSubject(q->GUID, folder);
            QJsonObject o{{u"number"_s, ++number},  {u"guid"_s, q->GUID},   {u"kind"_s, int(q->Kind)},
                          {u"points"_s, q->Points}, {u"machine"_s, marked}, {u"state"_s, qint64(q->State)}};
            if (q->State != msUnmarked)
                o.insert(u"score"_s, q->Score);
            if (q->State == msUnmarked)
                ++teacher;
            else
                ++machine;
            io.out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) << '\n';
        }
    }
    io.out << QString::fromUtf8(QJsonDocument(QJsonObject{{u"total"_s, sheet.TotalScore},
                                                          {u"marked"_s, machine},
                                                          {u"left"_s, teacher}})
                                    .toJson(QJsonDocument::Compact))
           << '\n';
    return loaded.Truncated ? 3 : 0;
}

} // namespace examtool
