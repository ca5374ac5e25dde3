#pragma once
// TDJBackup: the answer-sheet backup file (*.DJB), a compound file holding the stream
// "Students.DAT" (128-byte student records one after the other) and the sheets below
// school / grade / class storages, each sheet a stream named by the seat number.
#include "Compoundfile.h"

#include <QByteArray>

#include <memory>

namespace exam
{

struct TDJStudent {
    QByteArray school; // GBK texts, at most 19 bytes are kept
    QByteArray grade;
    QByteArray className;
    qint32 seat = 0;
    QByteArray name;
    QByteArray ticket;
    qint32 state = 0;
    qint32 total = 0;
    qint32 fillIn = 0;
    qint32 choice = 0;
    qint32 typing = 0;
    qint32 operate = 0;

    QByteArray Encode() const;                                  // exactly 128 bytes
    static bool Decode(QByteArrayView record, TDJStudent &out); // false unless 128 bytes
    bool operator==(const TDJStudent &) const = default;
};

class TDJBackup
{
public:
    TDJBackup() = default;
    ~TDJBackup();
    TDJBackup(const TDJBackup &) = delete;
    TDJBackup &operator=(const TDJBackup &) = delete;

    // A created file holds its allocation tables and directory in memory until Flush or
    // Close writes them; only then does it open elsewhere.
    bool Create(const QString &path);
    // Writes what a created file still holds in memory; false when that fails.
    bool Flush();
    bool Open(const QString &path, bool forWriting = true);
    void Close();
    CfbError LastError() const { return FLastError; }

    // Opens "Students.DAT" at its start (created when missing in a writable file).
    bool OpenStudents();
    bool WriteStudent(const TDJStudent &student);
    bool ReadStudent(TDJStudent &student);
    quint64 StudentsSize() const { return FStudentsSize; }
    quint64 BytesDone() const { return FPosition; }

    // size receives the sheet's length; true when school/grade/class/seat exists.
    bool HasSheet(const QByteArray &school, const QByteArray &grade, const QByteArray &className, qint32 seat,
                  quint64 &size);
    bool ReadSheet(const QByteArray &school, const QByteArray &grade, const QByteArray &className,
                   qint32 seat, QByteArray &data);
    // Opens each storage level when it exists and creates it otherwise.
    bool WriteSheet(const QByteArray &school, const QByteArray &grade, const QByteArray &className,
                    qint32 seat, QByteArrayView data);

    // The sheets held, for listings: one entry per seat stream.
    struct TSheetInfo {
        QByteArray school, grade, className, seat;
        quint64 size;
    };
    QList<TSheetInfo> Sheets();

private:
    std::shared_ptr<TCfbStream> sheet(const QByteArray &school, const QByteArray &grade,
                                      const QByteArray &className, qint32 seat);
    bool fail(CfbError e);

    TCompoundFile FFile;
    std::shared_ptr<TCfbStream> FStudents;
    quint64 FStudentsSize = 0;
    quint64 FPosition = 0;
    CfbError FLastError = CfbError::None;
};

} // namespace exam
