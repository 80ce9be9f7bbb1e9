// The number edit of the commission and margin windows: two decimals, no
// negatives, at most 999999999999, "%" optional (it marks a percentage).
#pragma once

#include <QString>

class QWidget;
class TKelvoNumberEdit;

TKelvoNumberEdit* NewLevelValueEdit(QWidget* parent, const QString& name, const QString& hint);
