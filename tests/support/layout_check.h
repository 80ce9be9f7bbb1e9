// The layout check of a shown window, as a person would look at it: no
// visible widget lies outside its window, no two visible input widgets or
// buttons overlap, no label, button or column title is cut (its text's width
// by QFontMetrics fits), grid rows are as tall as their font, and no caption
// is a field name (FI_CODIGO and the like). Each fault names the window and
// the widget.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The faults of `window` (shown and laid out); empty when it passes.
QStringList LayoutFaults(QWidget& window);

// Whether `text` carries a field name of the tables (two capitals and an
// underscore, such as FI_DESCRIPCION).
bool ShowsFieldName(const QString& text);
