#pragma once
// The keys a typing test is typed with in the tests: letters type themselves, "<" is
// Backspace, "~" is Enter.
#include <QString>
#include <QTest>

namespace exam::test
{

// Types `keys` one by one: `control` takes Backspace (8) and Enter (13), `text` a letter
// and says whether the typing test took it.
template <class TControl, class TText> void TypeKeys(const QString &keys, TControl control, TText text)
{
    for (QChar c : keys) {
        if (c == u'<')
            control(8);
        else if (c == u'~')
            control(13);
        else
            QVERIFY(text(QString(c)));
    }
}

} // namespace exam::test
