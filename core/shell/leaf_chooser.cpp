#include "core/shell/leaf_chooser.h"

#include <QDialog>
#include <QPointer>

#include "core/prompt_service.h"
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
  request.Properties.insert(QStringLiteral("NoDetail"), true);
  request.Owner = owner;
  NotifyWindowFactorySpy(request);

  TLeafChoice choice;
  const TWindowClass* window_class = FindWindowClass(request.ClassName);
  if (window_class == nullptr || !window_class->Create) {
    MessageDlg(WindowNotAvailableText(request), mtInformation, mbOK);
    return choice;
  }
  QPointer<QDialog> window = window_class->Create(request);
  if (!window) return choice;
  // Freed on every path, an exception out of the leaf included.
  struct TFree {
    QPointer<QDialog>& window;
    bool long_lived;
    ~TFree() {
      if (!long_lived) delete window.data();
    }
  } free_window{window, window_class->LongLived};
  for (auto it = request.Properties.cbegin(); it != request.Properties.cend(); ++it) {
    window->setProperty(it.key().toUtf8().constData(), it.value());
  }
  window->exec();
  choice.Shown = true;
  // A leaf that closed itself with deleteLater is still here until the
  // event loop runs; one deleted outright answers nothing.
  if (!window) return choice;
  choice.RecFile = window->property("RecFile").toString();
  choice.RectText = window->property("RectText").toString();
  choice.StringExit = window->property("StringExit").toString();
  choice.NameIndex = window->property("NameIndex").toString();
  return choice;
}
