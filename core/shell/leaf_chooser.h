// A browser ("leaf") used as a chooser, reached by its class name in the
// window factory so that masters, documents and reports need not include the
// library that holds it.
//
// A leaf takes its caller's fields as Qt properties (Title, _Filtered,
// NoDetail and its own), runs its ShowModule from exec(), and leaves the
// result as Qt properties: RecFile (the chosen code; empty: none chosen),
// RectText, StringExit and NameIndex.
#pragma once

#include <string_view>

#include <QString>
#include <QVariantMap>

class QWidget;

struct TLeafChoice {
  bool Shown = false;  // the class was registered and its window ran
  QString RecFile;     // the chosen code; empty when nothing was chosen
  QString RectText;
  QString StringExit;
  QString NameIndex;
  bool Chosen() const { return !RecFile.isEmpty(); }
};

// The inquiry area, whose message names a leaf that is not registered yet
// and whose window has no title.
inline constexpr int LeafSubsystem = 16;

// Creates the leaf `class_name` through the window factory (the spy sees the
// request), sets `properties` and NoDetail true, runs it modally, reads its
// results and frees it. An unregistered class gives the not-available
// message (naming properties["Title"] when given) and Shown false.
TLeafChoice ChooseFromLeaf(QWidget* owner, std::string_view class_name, const QVariantMap& properties = {});
