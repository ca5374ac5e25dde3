/*
 * Turns a running exam's state into one byte blob and back, and keeps that blob in the file
 * resume.dat. Encode writes the fields through a QDataStream and appends a SHA-1 digest of them.
 * Decode accepts a blob only when the digest, magic and version match, the stream reads cleanly
 * and the console and questions are not empty. TResumeStore creates its folder, writes the blob
 * with WriteFileDurably, reads it back through Decode and deletes it, syncing the folder.
 * Resumable judges the stored stamp against kResumeSecs.
 */
#include "Resume.h"

#include "Durable.h"
#include "Pending.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QStandardPaths>

namespace exam
{

namespace
{

constexpr quint32 kMagic = 0x53525845; // "EXRS"
constexpr quint32 kVersion = 1;
// Decode takes this many trailing bytes as the digest, so it must equal SHA-1's output size.
constexpr int kDigestSize = 20; // SHA-1 of everything before it

QByteArray Digest(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
}

} // namespace

QByteArray TResumeState::Encode() const
{
    QByteArray out;
    {
        // The stream's scope closes before the digest is computed, so no write lands after the
        // digest.
        QDataStream s(&out, QIODevice::WriteOnly);
        // Decode sets the same version; the two sides must agree for the bytes to read back.
        s.setVersion(QDataStream::Qt_6_0);
        // The field order here must match Decode's reads exactly; the typing count goes first so
        // Decode knows how many records follow.
        s << kMagic << kVersion << Console << Identity.Seat << Identity.Name << Identity.Class
          << Identity.Grade << Identity.School << Identity.AllowID << TicketLogin << StudentFolder
          << PaperTitle << PaperDigest << Questions << qint32(Typing.size());
        for (const TTyping &t : Typing)
            s << t.GUID << t.TypingClock << t.CaretCol << t.CaretRow << t.TopRow << t.Finished
              << t.TypedLines;
        // The stamp is stored as UTC milliseconds, and Decode rebuilds it with Qt::UTC.
        s << Remaining << Current << Stamp.toUTC().toMSecsSinceEpoch();
    }
    // A body of N bytes becomes a blob of N+20 bytes.
    out += Digest(out);
    return out;
}

std::optional<TResumeState> TResumeState::Decode(const QByteArray &bytes)
{
    // A blob of 20 bytes or fewer has no body to check.
    if (bytes.size() <= kDigestSize)
        return std::nullopt;
    const QByteArray body = bytes.left(bytes.size() - kDigestSize);
    if (Digest(body) != bytes.right(kDigestSize))
        return std::nullopt; // damaged: never taken up
    QDataStream s(body);
    s.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, version = 0;
    s >> magic >> version;
    // These two are checked before any field is trusted.
    if (magic != kMagic || version != kVersion)
        return std::nullopt;
    TResumeState st;
    qint32 typing = 0;
    s >> st.Console >> st.Identity.Seat >> st.Identity.Name >> st.Identity.Class >> st.Identity.Grade >>
        st.Identity.School >> st.Identity.AllowID >> st.TicketLogin >> st.StudentFolder >> st.PaperTitle >>
        st.PaperDigest >> st.Questions >> typing;
    // The count is checked before the loop uses it, so a negative or oversized count is refused
    // without allocating.
    if (s.status() != QDataStream::Ok || typing < 0 || typing > 100000)
        return std::nullopt;
    for (qint32 i = 0; i < typing; ++i) {
        TTyping t;
        s >> t.GUID >> t.TypingClock >> t.CaretCol >> t.CaretRow >> t.TopRow >> t.Finished >> t.TypedLines;
        st.Typing.append(t);
    }
    qint64 stamp = 0;
    s >> st.Remaining >> st.Current >> stamp;
    // A read that ran short inside the loop is caught here. An empty console or question stream is
    // refused even when the read was clean.
    if (s.status() != QDataStream::Ok || st.Console.isEmpty() || st.Questions.isEmpty())
        return std::nullopt;
    st.Stamp = QDateTime::fromMSecsSinceEpoch(stamp, Qt::UTC);
    return st;
}

bool TResumeState::SameExam(const QString &console, const TIdentity &identity) const
{
    // TicketLogin, the folder and the paper fields are not compared.
    return console == Console && identity.Seat == Identity.Seat && identity.Name == Identity.Name &&
           identity.Class == Identity.Class && identity.Grade == Identity.Grade &&
           identity.School == Identity.School && identity.AllowID == Identity.AllowID;
}

TResumeStore::TResumeStore(const QString &folder)
    : FFolder(folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                               : folder)
{
}

QString TResumeStore::Path() const
{
    return FFolder + QStringLiteral("/resume.dat");
}

bool TResumeStore::Write(const TResumeState &state)
{
    // Short-circuit: when the folder cannot be created, nothing is written.
    return QDir().mkpath(FFolder) && WriteFileDurably(Path(), state.Encode());
}

std::optional<TResumeState> TResumeStore::Read() const
{
    QFile f(Path());
    // A missing or unreadable file gives the same result as a damaged one.
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return TResumeState::Decode(f.readAll());
}

void TResumeStore::Remove()
{
    if (QFile::exists(Path())) {
        QFile::remove(Path());
        // The folder is synced only when there was a file to remove.
        SyncFolder(FFolder);
    }
}

bool TResumeStore::Resumable(const TResumeState &state, const QDateTime &now)
{
    return StampWithin(state.Stamp, now, kResumeSecs);
}

} // namespace exam
