// Small makers of the supplier document window's controls, shared by its
// header and its panels: each control gets the object name the function-key
// file and the tests find it by.
#pragma once

class QBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

QLabel* NamedLabel(QWidget* parent, const char* name, const char* caption);
// A panel button, disabled until its panel opens, with its tag.
QPushButton* PanelButton(QWidget* parent, QBoxLayout* row, const char* name, const char* caption, int tag);
