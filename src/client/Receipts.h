#pragma once
// The pupil's hand-in receipts: for every sheet the console confirmed, the time, the
// console, the seat and the receipt code of the bytes sent. The last kKeep of them lie in
// the program's data folder ("receipts.json"), written durably, so that a pupil who is told
// that his sheet never arrived can show the code the console gave back.
#include <QDateTime>
#include <QList>
#include <QString>

namespace exam
{

struct TReceipt {
    QDateTime Stamp; // UTC time of the console's confirmation
    QString Console; // the console's address
    qint32 Seat = 0;
    QString Code; // ReceiptCode of the sheet's bytes as sent

    bool operator==(const TReceipt &) const = default;
};

class TReceiptStore
{
public:
    static constexpr int kKeep = 20;

    // Folder empty: the program's own data folder (beside the kept sheet).
    explicit TReceiptStore(const QString &folder = QString());

    QString Path() const;
    // The kept receipts, oldest first; none when the file is missing or damaged.
    QList<TReceipt> Read() const;
    // Adds a receipt, keeping the newest kKeep; false when the file could not be written.
    bool Add(const TReceipt &receipt);

private:
    QString FFolder;
};

} // namespace exam
