#pragma once
// TAreaView: what releasing a sheet's attached-file area into a freshly prepared student
// folder would leave there, read from the area in memory: which files and folders exist,
// their attributes and contents. Marking checks operation questions against it instead of
// writing every file to disk and reading it back.
//
// The view only answers where it knows the release's outcome for sure. Build returns false
// for an area whose release is not plain (an entry cut short, the release limits passed,
// an entry the release refuses, two entries on one path, a file where a folder is or the
// other way round, a name the file system may not take); the caller then releases to
// disk as before. Answerable is false for a question name the view cannot resolve the way
// the file system does (the folder marker, "." or empty parts).
#include <QByteArrayView>
#include <QHash>
#include <QString>

namespace exam
{

class TAreaView
{
public:
    struct TNode {
        bool Folder = false;
        quint32 Attributes = 0; // as the file system reads them back after the release
        QByteArrayView Content; // a file's bytes, inside the area given to Build
        bool Explicit = false;  // an entry of its own, not a folder made on the way to one
    };

    // Reads the entries of bytes[start, end of bytes). The bytes must outlive the view.
    // `folder` is the student folder the release would write into (for the path lengths).
    bool Build(QByteArrayView bytes, qsizetype start, const QString &folder);
    void Clear();

    // Whether a name relative to the student folder ("/" between parts) can be resolved here.
    bool Answerable(const QString &relative) const;
    // The file or folder at that name, or nullptr when the release leaves none there.
    const TNode *Find(const QString &relative) const;

private:
    QHash<QString, TNode> FNodes;
};

} // namespace exam
