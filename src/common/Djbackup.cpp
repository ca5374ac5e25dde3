// Answer-sheet backup files in the compound-file store.
#include "Djbackup.h"

#include "Djbackup_p.h"
#include "Gbk.h"
#include "Memcpy.h"

#include <QtEndian>

namespace exam
{

using namespace djb;

namespace
{
// The one stream at the root that holds the student records back to back, each kRecordSize bytes;
// WriteStudent and ReadStudent step through it from position 0.
const QString kStudentsStream = QStringLiteral("Students.DAT");

// Copies text into the kTextField-byte text field that starts `at` bytes into the record r.
void putText(QByteArray &r, int at, const QByteArray &text)
{
    CopyToField(r.data() + at, text, kTextField);
}
} // namespace

QByteArray TDJStudent::Encode() const
{
    // The record starts all zero, so field bytes that the encoding leaves unset stay zero on disk.
    QByteArray r(kRecordSize, '\0');
    putText(r, rSchool, school);
    putText(r, rGrade, grade);
    putText(r, rClass, className);
    qToLittleEndian<qint32>(seat, r.data() + rSeat);
    putText(r, rName, name);
    putText(r, rTicket, ticket);
    qToLittleEndian<qint32>(state, r.data() + rState);
    qToLittleEndian<qint32>(total, r.data() + rTotal);
    qToLittleEndian<qint32>(fillIn, r.data() + rFillIn);
    qToLittleEndian<qint32>(choice, r.data() + rChoice);
    qToLittleEndian<qint32>(typing, r.data() + rTyping);
    qToLittleEndian<qint32>(operate, r.data() + rOperate);
    return r;
}

bool TDJStudent::Decode(QByteArrayView record, TDJStudent &out)
{
    // Any length other than kRecordSize is refused, so a partial record never decodes.
    if (record.size() != kRecordSize)
        return false;
    const char *p = record.data();
    out.school = FieldBytes(p + rSchool, kTextField);
    out.grade = FieldBytes(p + rGrade, kTextField);
    out.className = FieldBytes(p + rClass, kTextField);
    out.seat = qFromLittleEndian<qint32>(p + rSeat);
    out.name = FieldBytes(p + rName, kTextField);
    out.ticket = FieldBytes(p + rTicket, kTextField);
    out.state = qFromLittleEndian<qint32>(p + rState);
    out.total = qFromLittleEndian<qint32>(p + rTotal);
    out.fillIn = qFromLittleEndian<qint32>(p + rFillIn);
    out.choice = qFromLittleEndian<qint32>(p + rChoice);
    out.typing = qFromLittleEndian<qint32>(p + rTyping);
    out.operate = qFromLittleEndian<qint32>(p + rOperate);
    return true;
}

TDJBackup::~TDJBackup()
{
    Close();
}

// Keeps e as FLastError and returns true only for None, so steps chained with && stop at the first
// failure and leave its error behind.
bool TDJBackup::fail(CfbError e)
{
    FLastError = e;
    return e == CfbError::None;
}

bool TDJBackup::Create(const QString &path)
{
    // Closing first drops the students stream and releases the lock of any file that was open
    // before.
    Close();
    // A new backup is written in bulk: its tables and directory once, by Flush or Close.
    return fail(FFile.Create(path)) && fail(FFile.SetDeferred(true));
}

bool TDJBackup::Flush()
{
    return fail(FFile.Flush());
}

bool TDJBackup::Open(const QString &path, bool forWriting)
{
    Close();
    return fail(FFile.Open(path, forWriting ? TCompoundFile::Mode::ReadWrite : TCompoundFile::Mode::Read));
}

void TDJBackup::Close()
{
    // The stream handle is dropped before the file is closed, so this object keeps no handle to a
    // closed file.
    FStudents.reset();
    FStudentsSize = 0;
    FPosition = 0;
    FFile.Close();
}

// Reading and writing restart at record 0. A missing stream is made only when the file is
// writable; a read-only file without it fails with NotFound.
bool TDJBackup::OpenStudents()
{
    FStudents.reset();
    FPosition = 0;
    FStudentsSize = 0;
    auto root = FFile.Root();
    if (!root)
        return fail(CfbError::Closed);
    CfbError e = CfbError::None;
    FStudents = root->OpenStream(kStudentsStream, &e);
    if (!FStudents && e == CfbError::NotFound && FFile.IsWritable())
        FStudents = root->CreateStream(kStudentsStream, &e);
    if (!FStudents)
        return fail(e);
    FStudentsSize = FStudents->Size();
    return fail(CfbError::None);
}

bool TDJBackup::WriteStudent(const TDJStudent &student)
{
    if (!FStudents)
        return fail(CfbError::NotFound);
    const QByteArray r = student.Encode();
    // Writes at the current position, so it overwrites a record that is already there or appends
    // one; the position moves on only when the write succeeded.
    if (!fail(FStudents->Write(FPosition, r.constData(), r.size())))
        return false;
    FPosition += kRecordSize;
    FStudentsSize = FStudents->Size();
    return true;
}

bool TDJBackup::ReadStudent(TDJStudent &student)
{
    if (!FStudents)
        return fail(CfbError::NotFound);
    char r[kRecordSize];
    CfbError e = CfbError::None;
    const qint64 got = FStudents->Read(FPosition, r, kRecordSize, &e);
    // A short read, including 0 bytes at the end, reports NotFound unless the stream gave an
    // error, so the end of the list reads as NotFound. For example, a stream of 2.5 records yields
    // two records, then fails on the third, and the position stays where it was.
    if (got != kRecordSize)
        return fail(e == CfbError::None ? CfbError::NotFound : e);
    FPosition += kRecordSize;
    return fail(TDJStudent::Decode(QByteArrayView(r, kRecordSize), student) ? CfbError::None
                                                                            : CfbError::Corrupt);
}

// Finds the sheet by walking root, school, grade and class storages, whose names come from GBK,
// and then takes the stream named by the seat in decimal, for example seat 7 is stream "7". The
// first level that fails stops the walk and leaves its error.
std::shared_ptr<TCfbStream> TDJBackup::sheet(const QByteArray &school, const QByteArray &grade,
                                             const QByteArray &className, qint32 seat)
{
    std::shared_ptr<TCfbStorage> s = FFile.Root();
    if (!s)
        return fail(CfbError::Closed), nullptr;
    CfbError e = CfbError::None;
    for (const QByteArray &level : {school, grade, className}) {
        s = s->OpenStorage(FromGbk(level), &e);
        if (!s)
            return fail(e), nullptr;
    }
    auto stream = s->OpenStream(QString::number(seat), &e);
    fail(e);
    return stream;
}

bool TDJBackup::HasSheet(const QByteArray &school, const QByteArray &grade, const QByteArray &className,
                         qint32 seat, quint64 &size)
{
    auto s = sheet(school, grade, className, seat);
    // A missing sheet gives size 0 as well as false.
    size = s ? s->Size() : 0;
    return s != nullptr;
}

bool TDJBackup::ReadSheet(const QByteArray &school, const QByteArray &grade, const QByteArray &className,
                          qint32 seat, QByteArray &data)
{
    auto s = sheet(school, grade, className, seat);
    if (!s)
        return false;
    CfbError e = CfbError::None;
    data = s->ReadAll(&e);
    return fail(e);
}

bool TDJBackup::WriteSheet(const QByteArray &school, const QByteArray &grade, const QByteArray &className,
                           qint32 seat, QByteArrayView data)
{
    std::shared_ptr<TCfbStorage> s = FFile.Root();
    if (!s)
        return fail(CfbError::Closed);
    CfbError e = CfbError::None;
    for (const QByteArray &level : {school, grade, className}) {
        const QString name = FromGbk(level);
        auto next = s->OpenStorage(name, &e);
        // Only a missing level is created; any other error, such as WrongKind when a stream has
        // that name, stops the write.
        if (!next && e == CfbError::NotFound)
            next = s->CreateStorage(name, &e);
        if (!next)
            return fail(e);
        s = next;
    }
    const QString seatName = QString::number(seat);
    auto stream = s->OpenStream(seatName, &e);
    if (!stream && e == CfbError::NotFound)
        stream = s->CreateStream(seatName, &e);
    if (!stream)
        return fail(e);
    // An existing sheet is overwritten and cut to the new length.
    if (!fail(stream->Write(0, data.data(), data.size())))
        return false;
    // Without this cut, a shorter sheet would keep the old tail: an old sheet of 100 bytes written
    // with 60 would still read as 100 bytes, and SetSize(60) drops the last 40.
    return fail(stream->SetSize(quint64(data.size())));
}

QList<TDJBackup::TSheetInfo> TDJBackup::Sheets()
{
    QList<TSheetInfo> out;
    auto root = FFile.Root();
    if (!root)
        return out;
    // Lists every stream found three storages below the root as a sheet. The root's own streams
    // (Students.DAT among them), elements of the wrong kind at any level and storages that fail to
    // open are skipped silently. The order follows each storage's directory order, and names go
    // back to GBK.
    for (const TCfbElement &school : root->Elements()) {
        if (!school.isStorage)
            continue;
        auto s = root->OpenStorage(school.name);
        if (!s)
            continue;
        for (const TCfbElement &grade : s->Elements()) {
            auto g = grade.isStorage ? s->OpenStorage(grade.name) : nullptr;
            if (!g)
                continue;
            for (const TCfbElement &cls : g->Elements()) {
                auto c = cls.isStorage ? g->OpenStorage(cls.name) : nullptr;
                if (!c)
                    continue;
                for (const TCfbElement &seat : c->Elements())
                    if (!seat.isStorage)
                        out.append({ToGbk(school.name), ToGbk(grade.name), ToGbk(cls.name), ToGbk(seat.name),
                                    seat.size});
            }
        }
    }
    return out;
}

} // namespace exam
