// Reading and writing a component's properties by name (the units KelvoProp
// and csProp of the layout loader and the base window), over Qt's
// QObject::property and setProperty.
//
// Names are compared without regard to case, so "ReadOnly", "MaxLength" and
// "Font" find the Qt properties "readOnly", "maxLength" and "font". A few
// names of the program's own design are mapped:
//   Caption      "text" of a button, label or action, "title" of a group box,
//                "windowTitle" of a window
//   Hint         "toolTip"
//   Name         "objectName"
//   Tag          an integer every component carries (0 until set)
//   HelpContext  an integer every control carries (0 until set)
//   Ctl3D        a flag every control carries (true until set)
//   ShowHint     a flag every control carries (true until set)
// A property that is missing is never an error: reading it gives the empty
// value and writing it does nothing. Ask PropertyExists for a check.
#pragma once

#include <cstdint>

#include <QString>
#include <QVariant>

class QObject;

// Whether the component has the property.
bool PropertyExists(const QObject* component, const QString& name);

void SetBooleanProperty(QObject* component, const QString& name, bool value);
// True only when the property is present and its ordinal value is 1.
bool GetBooleanProperty(const QObject* control, const QString& name);
// An object-valued property (a font, a child object); an invalid QVariant
// when absent.
void SetPointerProperty(QObject* component, const QString& name, const QVariant& object);
QVariant GetPointerProperty(const QObject* control, const QString& name);
void SetIntegerProperty(QObject* control, const QString& name, int32_t value);
void SetStringProperty(QObject* control, const QString& name, const QString& text);
// The text, empty when absent.
QString GetStringProperty(const QObject* component, const QString& name);

// The component's Tag and HelpContext.
int32_t ComponentTag(const QObject* component);
void SetComponentTag(QObject* component, int32_t tag);
int32_t ComponentHelpContext(const QObject* component);
