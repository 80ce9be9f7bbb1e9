/*
 * Runs a registered window by class name and hands its results back by value. The callback given
 * to ShowRegisteredWindow copies four Qt properties into the result; if it does not run, those
 * strings stay empty.
 */
#include "core/shell/leaf_chooser.h"

#include <QDialog>

#include "core/shell/window_factory.h"

TLeafChoice ChooseFromLeaf(QWidget* owner, std::string_view class_name, const QVariantMap& properties) {
  TWindowRequest request;
  request.ClassName = std::string(class_name);
  request.Kind = TWindowKind::Window;
  request.Subsystem = LeafSubsystem;
  // The leaf sets its own caption from Title: the request's caption only
  // names it in the not-available message.
  request.OptionCaption = properties.value(QStringLiteral("Title")).toString();
  request.Properties = properties;
  // Inserted after the caller's map is copied, so it overrides a NoDetail passed in it.
  request.Properties.insert(QStringLiteral("NoDetail"), true);
  request.Owner = owner;
  TLeafChoice choice;
  choice.Shown = ShowRegisteredWindow(request, [&choice](QDialog& window) {
    choice.RecFile = window.property("RecFile").toString();
    choice.RectText = window.property("RectText").toString();
    choice.StringExit = window.property("StringExit").toString();
    choice.NameIndex = window.property("NameIndex").toString();
  });
  return choice;
}
