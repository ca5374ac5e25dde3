// examtool paperset: paper-set files (*.TX) on the command line. Names given in UTF-8 are
// stored as the system's GBK names.
#include "Papersetcmd.h"
#include "Exitcode.h"

#include "Examerror.h"
#include "Gbk.h"
#include "Papermuster.h"

#include <QFile>
#include <QTextStream>

#include <cstdio>

using namespace exam;

namespace examtool
{

namespace
{

// Reports what failed together with the muster's last error text, and returns ExitFailed.
int failed(Io &io, const QString &what, const TPaperMuster &muster)
{
    io.err << what << ": " << CfbErrorText(muster.LastError()) << '\n';
    return exam::ExitFailed;
}

int usage(Io &io)
{
    io.err << "usage: examtool paperset new|list|add|cat|rm|mv ...\n";
    return exam::ExitUsage;
}

} // namespace

int PapersetCommand(const QStringList &args, Io &io)
{
    // Every subcommand needs a command word and the paper-set path.
    if (args.size() < 2)
        return usage(io);
    const QString cmd = args[0];
    const QString path = args[1];
    // The muster fills this tree and list. The tree's selection decides which grade the list
    // shows. Declaring both before the muster keeps them alive for its whole lifetime.
    TMemoryTree tree;
    TMemoryList list;
    TPaperMuster muster(&tree, &list);
    try {
        if (cmd == u"new" && args.size() == 2) {
            return muster.CreateFile(path) ? 0 : failed(io, path, muster);
        }
        if (cmd == u"list" && (args.size() == 2 || args.size() == 3)) {
            if (!muster.OpenFile(path, false))
                return failed(io, path, muster);
            if (args.size() == 3) {
                // The grade is looked up by name under node 0 and must exist.
                const TNodeId node = tree.Find(0, args[2]);
                if (node == kNoNode) {
                    io.err << args[2] << ": no such grade\n";
                    return exam::ExitFailed;
                }
                // Selecting the grade before RefreshList makes the list show that grade's papers.
                tree.Select(node);
            }
            muster.RefreshList();
            for (const auto &item : list.items)
                io.out << item.caption << '\t' << item.sizeText << '\t' << item.dateText << '\n';
            return exam::ExitOk;
        }
        if (cmd == u"add" && args.size() == 5) {
            // The input file is read before the paper set is opened for writing, so a missing
            // input leaves the set untouched.
            QFile in(args[4]);
            if (!in.open(QIODevice::ReadOnly)) {
                io.err << args[4] << ": " << in.errorString() << '\n';
                return exam::ExitFailed;
            }
            const QByteArray data = in.readAll();
            if (!muster.OpenFile(path, true))
                return failed(io, path, muster);
            const QByteArray grade = ToGbk(args[2]);
            // A grade that is not found is created and then selected again.
            if (!muster.SelectGrade(grade)) {
                if (!muster.CreateGrade(grade) || !muster.SelectGrade(grade))
                    return failed(io, args[2], muster);
            }
            // The paper is created empty and then written with the file's bytes.
            if (!muster.CreatePaper(ToGbk(args[3])) || !muster.WritePaper(data.constData(), data.size()))
                return failed(io, args[3], muster);
            return exam::ExitOk;
        }
        if (cmd == u"cat" && args.size() == 4) {
            if (!muster.OpenFile(path, false))
                return failed(io, path, muster);
            if (!muster.SelectGrade(ToGbk(args[2])))
                return failed(io, args[2], muster);
            // The stream as stored, without the paper version check.
            auto grade = muster.OpenGrade(ToGbk(args[2]));
            // A stream that fails to open leaves data empty. The outcome is then decided by e
            // alone.
            CfbError e = CfbError::None;
            auto stream = grade->OpenStream(args[3], &e);
            const QByteArray data = stream ? stream->ReadAll(&e) : QByteArray();
            if (e != CfbError::None) {
                io.err << args[3] << ": " << CfbErrorText(e) << '\n';
                return exam::ExitFailed;
            }
            // Pending text is flushed first; the raw bytes then go straight to stdout and bypass
            // the text stream's encoding.
            io.out.flush();
            std::fwrite(data.constData(), 1, size_t(data.size()), stdout);
            std::fflush(stdout);
            return exam::ExitOk;
        }
        if (cmd == u"rm" && (args.size() == 3 || args.size() == 4)) {
            if (!muster.OpenFile(path, true))
                return failed(io, path, muster);
            // With three arguments the whole grade is deleted; with four, one paper in the
            // selected grade.
            if (args.size() == 3)
                return muster.DeleteGrade(ToGbk(args[2])) ? 0 : failed(io, args[2], muster);
            if (!muster.SelectGrade(ToGbk(args[2])))
                return failed(io, args[2], muster);
            return muster.DeletePaper(ToGbk(args[3])) ? 0 : failed(io, args[3], muster);
        }
        if (cmd == u"mv" && args.size() == 5) {
            if (!muster.OpenFile(path, true))
                return failed(io, path, muster);
            if (!muster.SelectGrade(ToGbk(args[2])))
                return failed(io, args[2], muster);
            // Renames the paper named by the fourth argument to the fifth; a failure is reported
            // under the new name.
            return muster.RenamePaper(ToGbk(args[3]), ToGbk(args[4])) ? 0 : failed(io, args[4], muster);
        }
    } catch (const TExamError &e) {
        // A TExamError from any step is printed and ends the command with ExitFailed.
        io.err << e.Text << '\n';
        return exam::ExitFailed;
    }
    // A known command with the wrong number of arguments also ends here.
    return usage(io);
}

} // namespace examtool
