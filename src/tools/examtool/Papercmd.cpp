// examtool paper: shows a paper stream as JSON, builds one from JSON and a folder, and
// releases its attached files into a folder.
#include "Papercmd.h"
#include "Exitcode.h"

#include "Enumfile.h"
#include "Examerror.h"
#include "Gbk.h"
#include "Memcpy.h"
#include "Messages.h"
#include "Subjects.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

using namespace exam;
using namespace Qt::StringLiterals;

namespace examtool
{
namespace
{

// Messages of the library go to stderr as "caption: text".
class StderrSink : public TPrompter
{
public:
    // Keeps a reference to the stream, which must outlive the sink.
    explicit StderrSink(QTextStream &err) : err(err) {}
    void Show(QWidget *, const QString &text, const QString &caption, MsgIcon) override
    {
        err << caption << ": " << text << '\n';
    }
    // Nothing here asks; a question would be answered No.
    TButton Ask(QWidget *, const QString &text, const QString &caption, TButton) override
    {
        // The question is printed like any other message and always answered No, so nothing waits
        // for input.
        err << caption << ": " << text << '\n';
        return TButton::No;
    }

private:
    QTextStream &err;
};

// ---- ordered JSON output (the keys keep the order of the paper's fields) ----

QString quoted(const QString &s)
{
    // Builds a JSON string literal with all its escapes. The value is written as a one-element
    // compact array and the brackets are removed: a"b gives ["a\"b"] and then "a\"b".
    const QByteArray a = QJsonDocument(QJsonArray{QJsonValue(s)}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(a.mid(1, a.size() - 2));
}

QString number(double v)
{
    // Uses the same array trick for a double, so numbers are written the way Qt's JSON writer
    // formats them.
    const QByteArray a = QJsonDocument(QJsonArray{QJsonValue(v)}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(a.mid(1, a.size() - 2));
}

// Writes a JSON object as text, field by field, so the keys stay in the order they were added. A
// QJsonObject would put them in its own key order.
class Fields
{
public:
    Fields &text(const char *key, const QByteArray &gbk) { return raw(key, quoted(FromGbk(gbk))); }
    Fields &num(const char *key, qint64 v) { return raw(key, QString::number(v)); }
    Fields &real(const char *key, double v) { return raw(key, number(v)); }
    Fields &raw(const char *key, const QString &json)
    {
        // Each part has the form "key": value, where the value is JSON text that is already
        // formatted.
        parts << quoted(QString::fromLatin1(key)) + u": "_s + json;
        return *this;
    }
    QString object(const QString &indent) const
    {
        // The fields sit two spaces deeper than indent and the closing brace sits at indent. With
        // indent "  ", fields get four spaces and the brace two.
        return u"{\n"_s + indent + u"  "_s + parts.join(u",\n"_s + indent + u"  "_s) + u"\n"_s + indent +
               u"}"_s;
    }

private:
    QStringList parts;
};

QString sha256(const QByteArray &bytes)
{
    // The digest is returned as lowercase hex.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString headerJson(const TSubjects &s)
{
    Fields f;
    // The first six fields are 32-bit header values read at byte offsets 0 to 20. TypingOwnClock
    // is the single byte at offset 48.
    f.num("Tag", s.HeaderU32(0))
        .num("Version", s.HeaderU32(4))
        .num("SubjectOffset", s.HeaderU32(8))
        .num("SubjectSize", s.HeaderU32(12))
        .num("FileOffset", s.HeaderU32(16))
        .num("FileSize", s.HeaderU32(20))
        .text("Title", s.HeaderText(htTitle))
        .num("ExamTime", s.ExamTime())
        .num("TypingOwnClock", quint8(s.Header()[48]))
        .text("Author", s.HeaderText(htAuthor))
        .text("Invigilator", s.HeaderText(htInvigilator))
        .text("Marker", s.HeaderText(htMarker))
        .num("Seat", s.Seat())
        .text("StudentName", s.HeaderText(htStudentName))
        .text("ClassName", s.HeaderText(htClassName))
        .text("GradeName", s.HeaderText(htGradeName))
        .text("SchoolName", s.HeaderText(htSchoolName))
        .text("AllowID", s.HeaderText(htAllowID))
        .text("ClientIP", s.HeaderText(htClientIP));
    // Indented two spaces because the header is a member of the top-level object.
    return f.object(u"  "_s);
}

QString questionJson(const TSubject *q)
{
    Fields f;
    f.num("Kind", q->Kind)
        .num("GUID", q->GUID)
        .num("Points", q->Points)
        .num("Score", q->Score)
        .num("State", q->State);
    // The concrete type decides which fields are added after the five common ones. A question of
    // any other type shows only the common fields.
    if (auto *c = dynamic_cast<const TChoice *>(q)) {
        f.text("Subject", c->Subject)
            .text("Option1", c->Option1)
            .text("Option2", c->Option2)
            .text("Option3", c->Option3)
            .text("Option4", c->Option4)
            .text("Reply", c->Reply)
            .text("Result", c->Result);
    } else if (auto *b = dynamic_cast<const TFillIn *>(q)) {
        f.text("Subject", b->Subject).text("Reply", b->Reply).text("Result", b->Result);
    } else if (auto *t = dynamic_cast<const TTypped *>(q)) {
        f.text("Mother", t->Mother)
            .num("LimitByTime", t->LimitByTime)
            .num("LimitSecs", t->LimitSecs)
            .num("LimitChars", t->LimitChars)
            .real("Deduct", double(t->Deduct))
            .num("RightChars", t->RightChars)
            .num("UsedSecs", t->UsedSecs)
            .num("TotalChars", t->TotalChars);
    } else if (auto *o = dynamic_cast<const TOperate *>(q)) {
        // A question without a picture is shown as size 0 with the SHA-256 of empty input.
        const QByteArray picture = o->Picture.value_or(QByteArray());
        f.text("Subject", o->Subject)
            .num("OpType", o->OpType)
            .text("SrcName", o->SrcName)
            .text("DestName", o->DestName)
            .num("Attrib", o->Attrib)
            .text("Result", o->Result)
            .num("PictureSize", picture.size())
            .raw("PictureSha256", quoted(sha256(picture)));
    }
    // Indented four spaces because questions are elements of the "Questions" array.
    return f.object(u"    "_s);
}

QString fileJson(const TEnumFile::TEntry &e)
{
    Fields f;
    f.text("Dir", e.Dir)
        .text("Name", e.Name)
        .num("Attributes", e.Attributes)
        .num("Size", e.Content.size())
        .raw("Sha256", quoted(sha256(e.Content)));
    return f.object(u"    "_s);
}

// An empty list is written as []. Otherwise each item goes on its own line, indented four spaces,
// and the closing bracket sits at two.
QString listJson(const QStringList &items)
{
    if (items.isEmpty())
        return u"[]"_s;
    return u"[\n    "_s + items.join(u",\n    "_s) + u"\n  ]"_s;
}

// On failure the error is already reported and out is left unchanged.
bool readFile(const QString &path, QByteArray &out, Io &io)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        io.err << "cannot read " << path << ": " << f.errorString() << '\n';
        return false;
    }
    out = f.readAll();
    return true;
}

int show(const QStringList &args, Io &io)
{
    if (args.size() != 1)
        return exam::ExitUsage;
    QByteArray bytes;
    if (!readFile(args.at(0), bytes, io))
        return exam::ExitFailed;
    TSubjects paper;
    TLoadResult loaded;
    const QString mismatch = u"试卷版本与当前程序版本不匹配!"_s;
    // An empty stream is a new paper; anything else must carry this system's header
    // (the model reads streams of up to 256 bytes as empty papers without looking).
    if (!bytes.isEmpty()) {
        // Checks the size first, so the two little-endian reads of the tag at offset 0 and the
        // version at offset 4 stay inside the data.
        if (bytes.size() < kPaperHeaderSize || qFromLittleEndian<quint32>(bytes.constData()) != kPaperTag ||
            qFromLittleEndian<quint32>(bytes.constData() + 4) != kPaperVersion) {
            io.err << mismatch << '\n';
            return exam::ExitFailed;
        }
        paper.Clear();
        try {
            loaded = paper.Load(bytes);
        } catch (const TExamError &e) {
            io.err << e.Text << '\n';
            return exam::ExitFailed;
        }
    } else {
        // An empty file shows a cleared paper: header defaults and no questions.
        paper.Clear();
    }
    QStringList questions;
    // Questions are listed kind by kind in kDisplayOrder, following each kind's Next chain.
    for (int kind : kDisplayOrder)
        for (const TSubject *q = paper.First(kind); q; q = q->Next)
            questions << questionJson(q);
    bool cut = false;
    QStringList files;
    // The file area is parsed only when there is data past the header. The offset taken from the
    // header is clamped to the stream length, and the parse reports truncation through cut.
    if (bytes.size() > kPaperHeaderSize) {
        const qsizetype fileOffset = std::min<qsizetype>(paper.HeaderU32(16), bytes.size());
        for (const TEnumFile::TEntry &e : ParseFileArea(bytes, fileOffset, &cut))
            files << fileJson(e);
    }
    io.out << "{\n  \"Header\": " << headerJson(paper) << ",\n  \"Questions\": " << listJson(questions)
           << ",\n  \"Files\": " << listJson(files) << "\n}\n";
    // The JSON is already printed at this point. A cut stream only changes the exit code and adds
    // a note.
    if (loaded.Truncated || cut) {
        io.err << "the paper is cut short: the parts shown were read before its end\n";
        return exam::ExitCutShort;
    }
    return exam::ExitOk;
}

// ---- build ----

QByteArray gbkOf(const QJsonObject &o, const char *key, const QByteArray &fallback)
{
    // Only a JSON string replaces the fallback; a missing key or any other type keeps it.
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? ToGbk(v.toString()) : fallback;
}

qint64 intOf(const QJsonObject &o, const char *key, qint64 fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // JSON numbers arrive as doubles and the cast drops the fraction, so 2.9 becomes 2. A missing
    // key or any non-number keeps the fallback.
    return v.isDouble() ? qint64(v.toDouble()) : fallback;
}

bool buildQuestion(TSubjects &paper, const QJsonObject &o, const QString &baseDir, Io &io)
{
    // A missing Kind reads as 0 and goes through the same IsKind check.
    const int kind = int(intOf(o, "Kind", 0));
    if (!IsKind(kind)) {
        io.err << "a question needs \"Kind\" 1 (choice), 2 (fill-in), 3 (operation) or 4 (typing)\n";
        return false;
    }
    // A GUID given in the JSON is used as it is; otherwise the paper makes a new one for this
    // kind.
    const qint32 guid = o.contains(u"GUID"_s) ? qint32(intOf(o, "GUID", 0)) : paper.NewGUID(kind);
    // Rejects a GUID whose kind disagrees with Kind, whose serial is not positive, or that is
    // already in the paper.
    if (KindOfGUID(guid) != kind || SerialOfGUID(guid) <= 0 || paper.FindQuestion(guid)) {
        io.err << "GUID " << guid << " does not fit kind " << kind << " or is used twice\n";
        return false;
    }
    // A GUID taken from the JSON does not come from NewGUID, so its serial is passed to
    // NextSerial() explicitly.
    NextSerial().Seen(SerialOfGUID(guid));
    TSubject *q = paper.AddQuestion(kind, guid);
    // Points goes through SetPoints, while Score and State are set directly. For all three, a
    // missing key keeps the new question's own value.
    paper.SetPoints(guid, qint32(intOf(o, "Points", q->Points)));
    q->Score = qint32(intOf(o, "Score", q->Score));
    q->State = quint32(intOf(o, "State", q->State));
    if (auto *c = dynamic_cast<TChoice *>(q)) {
        c->Subject = gbkOf(o, "Subject", c->Subject);
        c->Option1 = gbkOf(o, "Option1", c->Option1);
        c->Option2 = gbkOf(o, "Option2", c->Option2);
        c->Option3 = gbkOf(o, "Option3", c->Option3);
        c->Option4 = gbkOf(o, "Option4", c->Option4);
        c->Reply = gbkOf(o, "Reply", c->Reply);
        c->Result = gbkOf(o, "Result", c->Result);
    } else if (auto *b = dynamic_cast<TFillIn *>(q)) {
        b->Subject = gbkOf(o, "Subject", b->Subject);
        b->Reply = gbkOf(o, "Reply", b->Reply);
        b->Result = gbkOf(o, "Result", b->Result);
    } else if (auto *t = dynamic_cast<TTypped *>(q)) {
        t->Mother = gbkOf(o, "Mother", t->Mother);
        t->LimitByTime = quint8(intOf(o, "LimitByTime", t->LimitByTime));
        t->LimitSecs = qint32(intOf(o, "LimitSecs", t->LimitSecs));
        t->LimitChars = qint32(intOf(o, "LimitChars", t->LimitChars));
        // Deduct is changed only when the key holds a number; the double is narrowed to float.
        if (o.value(u"Deduct"_s).isDouble())
            t->Deduct = float(o.value(u"Deduct"_s).toDouble());
        t->RightChars = qint32(intOf(o, "RightChars", t->RightChars));
        t->UsedSecs = qint32(intOf(o, "UsedSecs", t->UsedSecs));
        t->TotalChars = qint32(intOf(o, "TotalChars", t->TotalChars));
    } else if (auto *p = dynamic_cast<TOperate *>(q)) {
        p->Subject = gbkOf(o, "Subject", p->Subject);
        p->OpType = qint32(intOf(o, "OpType", p->OpType));
        p->SrcName = gbkOf(o, "SrcName", p->SrcName);
        p->DestName = gbkOf(o, "DestName", p->DestName);
        p->Attrib = qint32(intOf(o, "Attrib", p->Attrib));
        p->Result = gbkOf(o, "Result", p->Result);
        // A relative PictureFile is resolved against the JSON file's folder.
        const QString pictureFile = o.value(u"PictureFile"_s).toString();
        if (!pictureFile.isEmpty()) {
            const QString path = QDir(baseDir).filePath(pictureFile);
            QByteArray bytes;
            if (!readFile(path, bytes, io))
                return false;
            // Picture is made present before the bytes are known. For a non-BMP image it stays
            // empty and the decoded Bitmap carries the picture.
            p->Picture.emplace();
            if (bytes.startsWith("BM")) {
                *p->Picture = bytes; // a BMP file travels as it is
            } else if (!p->Bitmap.loadFromData(bytes)) {
                io.err << "not an image: " << path << '\n';
                return false;
            } // other images are saved as BMP when the question is written
        }
    }
    return true;
}

int build(const QStringList &argsIn, Io &io)
{
    QStringList args = argsIn;
    QString folder;
    // --folder may appear anywhere. It is removed together with its value, which must leave
    // exactly the JSON and OUT paths.
    const qsizetype f = args.indexOf(u"--folder"_s);
    if (f >= 0) {
        if (f + 1 >= args.size())
            return exam::ExitUsage;
        folder = args.at(f + 1);
        args.remove(f, 2);
    }
    if (args.size() != 2)
        return exam::ExitUsage;
    QByteArray text;
    if (!readFile(args.at(0), text, io))
        return exam::ExitFailed;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
    // Rejects unparsable text as well as valid JSON whose top level is not an object.
    if (!doc.isObject()) {
        io.err << "not a JSON object: " << parseError.errorString() << '\n';
        return exam::ExitFailed;
    }
    // The folder is checked only after the JSON parses, so a bad JSON file is reported first.
    if (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        io.err << "no such folder: " << folder << '\n';
        return exam::ExitFailed;
    }
    StderrSink sink(io.err);
    TSubjects paper(nullptr, folder, &sink);
    const QJsonObject h = doc.object().value(u"Header"_s).toObject();
    // Maps header keys to text fields. Only keys holding strings are applied; the others keep the
    // paper's defaults.
    static const struct {
        const char *key;
        THeaderText field;
    } texts[] = {{"Title", htTitle},         {"Author", htAuthor},           {"Invigilator", htInvigilator},
                 {"Marker", htMarker},       {"StudentName", htStudentName}, {"ClassName", htClassName},
                 {"GradeName", htGradeName}, {"SchoolName", htSchoolName},   {"AllowID", htAllowID},
                 {"ClientIP", htClientIP}};
    for (const auto &t : texts)
        if (h.value(QLatin1String(t.key)).isString())
            paper.SetHeaderText(t.field, ToGbk(h.value(QLatin1String(t.key)).toString()));
    // Each missing number keeps the paper's current value. Any nonzero TypingOwnClock turns it on.
    paper.SetExamTime(qint32(intOf(h, "ExamTime", paper.ExamTime())));
    paper.SetTypingOwnClock(intOf(h, "TypingOwnClock", paper.TypingOwnClock() ? 1 : 0) != 0);
    paper.SetSeat(qint32(intOf(h, "Seat", paper.Seat())));

    // The absolute folder of the JSON file, used to resolve PictureFile paths.
    const QString baseDir = QFileInfo(args.at(0)).absolutePath();
    // The first bad question stops the build, and no output file is written.
    for (const QJsonValue v : doc.object().value(u"Questions"_s).toArray())
        if (!buildQuestion(paper, v.toObject(), baseDir, io))
            return exam::ExitFailed;

    QByteArray stream;
    // A failed save returns ExitFailed without a message from this function.
    const TSaveResult saved = paper.Save(stream);
    if (!saved.Ok)
        return exam::ExitFailed;
    QFile out(args.at(1));
    // A write shorter than the stream counts as a failure.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(stream) != stream.size()) {
        io.err << "cannot write " << args.at(1) << ": " << out.errorString() << '\n';
        return exam::ExitFailed;
    }
    return exam::ExitOk;
}

// ---- release ----

int release(const QStringList &args, Io &io)
{
    // Takes FILE and DIR.
    if (args.size() != 2)
        return exam::ExitUsage;
    const QString folder = args.at(1);
    // The release empties the folder first: refuse a folder with content the system did
    // not make, so a mistyped path never wipes someone's files.
    const QDir existing(folder);
    // A folder that is missing, empty, or carries the marker is allowed. Any entry counts as
    // content, including hidden and system entries.
    if (existing.exists() && !IsMarkedFolder(folder) &&
        !existing.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        io.err << "refusing to empty " << folder << ": it has content and no marker file\n";
        return exam::ExitFailed;
    }
    QByteArray bytes;
    if (!readFile(args.at(0), bytes, io))
        return exam::ExitFailed;
    StderrSink sink(io.err);
    // Because the paper is given the folder, Load itself prepares it and releases the files into
    // it.
    TSubjects paper(nullptr, folder, &sink);
    TLoadResult loaded;
    try {
        loaded = paper.Load(bytes);
    } catch (const TExamError &e) {
        io.err << e.Text << '\n';
        return exam::ExitFailed;
    }
    // Both the folder preparation and the file release must have succeeded.
    if (!loaded.FilesReleased || !loaded.FolderPrepared)
        return exam::ExitFailed;
    // A cut stream still counts its earlier files as released, but exits with ExitCutShort.
    if (loaded.Truncated) {
        io.err << "the paper is cut short: the files before its end were released\n";
        return exam::ExitCutShort;
    }
    return exam::ExitOk;
}

} // namespace

int paperGroup(const QStringList &argsIn, Io &io)
{
    QStringList args = argsIn;
    // The first argument chooses the subcommand, and the rest go to it unchanged.
    const QString command = args.isEmpty() ? QString() : args.takeFirst();
    // Starts at 2, the value tested below, so an unknown subcommand prints the usage text. Any
    // subcommand that returns 2 gets it printed too.
    int rc = 2;
    if (command == u"show"_s)
        rc = show(args, io);
    else if (command == u"build"_s)
        rc = build(args, io);
    else if (command == u"release"_s)
        rc = release(args, io);
    else if (command == u"mark"_s)
        rc = PaperMarkCommand(args, io);
    if (rc == 2)
        io.err << "usage:\n" << QString::fromUtf8(kPaperUsage) << '\n';
    return rc;
}

} // namespace examtool
