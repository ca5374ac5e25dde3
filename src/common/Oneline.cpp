/*
 * Replaces each control character with a space, in GBK bytes or in Unicode text, and tells whether
 * any was replaced.
 */
#include "Oneline.h"

namespace exam
{

namespace
{

bool isControl(unsigned code)
{
    return code < 0x20 || code == 0x7F;
}

} // namespace

QByteArray SpacedControls(QByteArray text, bool *changed)
{
    bool any = false;
    for (char &c : text) {
        // The cast keeps bytes 0x80 and above from turning negative and passing the below-0x20
        // test.
        if (isControl(static_cast<unsigned char>(c))) {
            c = ' ';
            any = true;
        }
    }
    if (changed)
        *changed = any;
    return text;
}

QString SpacedControls(QString text, bool *changed)
{
    bool any = false;
    for (QChar &c : text) {
        if (isControl(c.unicode())) {
            c = u' ';
            any = true;
        }
    }
    if (changed)
        *changed = any;
    return text;
}

} // namespace exam
