/*
 * Keeps the most recent kKeep hand-in receipts as a JSON array in one file. Add reads the whole
 * file, appends the new receipt, drops the oldest beyond kKeep and rewrites the file through
 * WriteFileDurably, so every Add costs a full read and a full write.
 */
#include "Receipts.h"

#include "Pending.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace exam
{

TReceiptStore::TReceiptStore(const QString &folder)
    : FFolder(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                               : folder)
{
}

QString TReceiptStore::Path() const
{
    return FFolder + QStringLiteral("/receipts.json");
}

QList<TReceipt> TReceiptStore::Read() const
{
    QFile f(Path());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Unparsable JSON or a non-array gives an empty array, so Read returns nothing rather than
    // failing.
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    QList<TReceipt> out;
    for (const QJsonValue &v : doc.array()) {
        const QJsonObject o = v.toObject();
        TReceipt r;
        r.Stamp = QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
        r.Console = o.value(QStringLiteral("console")).toString();
        r.Seat = o.value(QStringLiteral("seat")).toInt();
        r.Code = o.value(QStringLiteral("code")).toString();
        // Entries without a valid time or with an empty code are skipped, so a partly damaged file
        // still yields the rest.
        if (r.Stamp.isValid() && !r.Code.isEmpty())
            out.append(r);
    }
    return out;
}

bool TReceiptStore::Add(const TReceipt &receipt)
{
    QList<TReceipt> all = Read();
    all.append(receipt);
    // 20 kept plus one new makes 21, so the first is removed and the newest 20 remain in order.
    if (all.size() > kKeep)
        all.remove(0, all.size() - kKeep);
    QJsonArray array;
    for (const TReceipt &r : std::as_const(all))
        array.append(QJsonObject{{QStringLiteral("time"), r.Stamp.toUTC().toString(Qt::ISODateWithMs)},
                                 {QStringLiteral("console"), r.Console},
                                 {QStringLiteral("seat"), r.Seat},
                                 {QStringLiteral("code"), r.Code}});
    // mkpath comes first because the data folder may not exist yet. A failed write leaves the
    // previous file whole.
    return QDir().mkpath(FFolder) && WriteFileDurably(Path(), QJsonDocument(array).toJson());
}

} // namespace exam
