#pragma once
// The look properties of the drawn controls (colours, fonts, heights, glyphs, switches): a
// new value is kept and the control repainted with it.
#include <QWidget>

#include <type_traits>

namespace exam
{

template <class T> void SetLook(QWidget *control, T &field, const std::type_identity_t<T> &value)
{
    field = value;
    control->update();
}

} // namespace exam
