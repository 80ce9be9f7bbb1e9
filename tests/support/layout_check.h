// The layout check of a shown window, as a person would look at it: the
// window with its frame lies inside the available part of its screen, no
// visible widget lies outside its window, no two visible input widgets,
// buttons or label texts overlap, no label, button or column title is cut
// (its text's width by QFontMetrics fits), no field or combo box is
// narrower than its text (an empty field than a few characters), grid rows
// are as tall as their font, and no caption is a field name (FI_CODIGO and
// the like). Each fault names the window and the widget.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The faults of `window` (shown and laid out); empty when it passes.
QStringList LayoutFaults(QWidget& window);

// Whether `text` carries a field name of the tables (a prefix of two to
// four capitals and an underscore, such as FI_DESCRIPCION or FBC_TIPO).
bool ShowsFieldName(const QString& text);
