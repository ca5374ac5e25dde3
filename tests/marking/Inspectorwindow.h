#pragma once
// The marking window of a widget test: opened on its own connection to the test's
// database, shown and active.
#include "Answer.h"
#include "Connection.h"
#include "Inspectordlg.h"
#include "Settings.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <utility>

namespace exam::test
{

// The window with its questions and messages recorded instead of shown; every question
// gets the answer the test gave when it opened the window, after `OnAsk` (once) has run.
class TRecordingInspector : public TInspectorDlg
{
public:
    TRecordingInspector(std::unique_ptr<TDbConnection> main, testsupport::TAnswer whenAsked)
        : TInspectorDlg(std::move(main)), FWhenAsked(whenAsked)
    {
    }
    void Show(QWidget *, const QString &text, const QString &, MsgIcon) override { Shown << text; }
    TButton Ask(QWidget *, const QString &text, const QString &, TButton) override
    {
        Asked << text;
        if (OnAsk)
            std::exchange(OnAsk, nullptr)();
        return FWhenAsked;
    }
    QStringList Shown, Asked;
    std::function<void()> OnAsk;

private:
    testsupport::TAnswer FWhenAsked;
};

// The installation root, the marking folder and the sheet store of a test, all below `dir`.
inline void UseMarkingFolders(const QTemporaryDir &dir)
{
    qputenv("EXAM_ROOT", dir.filePath(QStringLiteral("root")).toUtf8());
    OpenSettings()->setValue(QStringLiteral("DirRoot"), dir.filePath(QStringLiteral("tmp")));
    OpenSettings()->setValue(QStringLiteral("DJFile"), dir.filePath(QStringLiteral("store")));
}

// Nothing when the database or the window cannot be opened.
template <typename W> std::unique_ptr<W> OpenInspector(testsupport::TAnswer whenAsked)
{
    auto conn = TDbConnection::Open(TDbSettings::Read());
    if (!conn)
        return nullptr;
    auto w = std::make_unique<W>(std::move(conn), whenAsked);
    w->show();
    QApplication::setActiveWindow(w.get());
    if (!QTest::qWaitForWindowActive(w.get()))
        return nullptr;
    return w;
}

} // namespace exam::test
