/*
 * Keeps a process-wide table of window classes by name and opens windows from it.
 * ShowRegisteredWindow notifies the spy, looks up the class, creates the window, applies
 * properties and caption, runs it modally and frees it unless it is long-lived.
 */
#include "core/shell/window_factory.h"

#include <vector>

#include <map>

#include <QDialog>
#include <QPointer>

#include "core/prompt_service.h"
#include "core/under_construction.h"

namespace {

struct TFactory {
  // std::less<> lets a string_view be looked up without building a string; the map's order also
  // gives RegisteredWindowClasses its sorted names.
  std::map<std::string, TWindowClass, std::less<>> classes;
  TWindowFactorySpy spy;
};

TFactory& Factory() {
  static TFactory factory;
  return factory;
}

}  // namespace

void RegisterWindowClass(std::string_view class_name, TWindowClass window_class) {
  // Registering a name again replaces the earlier entry.
  Factory().classes[std::string(class_name)] = std::move(window_class);
}

void UnregisterWindowClass(std::string_view class_name) {
  auto& classes = Factory().classes;
  if (auto found = classes.find(class_name); found != classes.end()) classes.erase(found);
}

const TWindowClass* FindWindowClass(std::string_view class_name) {
  const auto& classes = Factory().classes;
  const auto found = classes.find(class_name);
  // Points into the map: valid while other classes are added, but not after this one is removed or
  // the factory is reset.
  return found == classes.end() ? nullptr : &found->second;
}

std::vector<std::string> RegisteredWindowClasses() {
  std::vector<std::string> names;
  for (const auto& [name, window_class] : Factory().classes) names.push_back(name);
  return names;
}

void ResetWindowFactory() {
  Factory().classes.clear();
  Factory().spy = nullptr;
}

void SetWindowFactorySpy(TWindowFactorySpy spy) { Factory().spy = std::move(spy); }

void NotifyWindowFactorySpy(const TWindowRequest& request) {
  if (Factory().spy) Factory().spy(request);
}

std::string WindowNotAvailableText(const TWindowRequest& request) {
  // The choice is made before trimming, so an option caption of blanks does not fall back to
  // Caption but ends in the area's message.
  const QString caption = (request.OptionCaption.isEmpty() ? request.Caption : request.OptionCaption).trimmed();
  // A window opened from another window has no option: its area is named.
  if (caption.isEmpty()) return OpcionEnConstruccionText(request.Subsystem);
  return "Opción en construcción: " + caption.toStdString();
}

bool ShowRegisteredWindow(const TWindowRequest& request, const std::function<void(QDialog& window)>& after_exec) {
  NotifyWindowFactorySpy(request);
  const TWindowClass* window_class = FindWindowClass(request.ClassName);
  // An entry without a Create function is treated like an unregistered class.
  if (window_class == nullptr || !window_class->Create) {
    MessageDlg(WindowNotAvailableText(request), mtInformation, mbOK);
    return false;
  }
  // QPointer turns null if the window is destroyed while it is shown, which the later checks rely
  // on.
  QPointer<QDialog> window = window_class->Create(request);
  if (!window) return false;
  for (auto it = request.Properties.cbegin(); it != request.Properties.cend(); ++it) {
    window->setProperty(it.key().toUtf8().constData(), it.value());
  }
  // Set after the properties, so the caller's caption wins over a title set through them.
  if (!request.Caption.isEmpty()) window->setWindowTitle(request.Caption);
  // Frees the window on every way out, exceptions included; if it has already gone, the pointer is
  // null and delete does nothing.
  struct TFree {
    QPointer<QDialog>& window;
    bool long_lived;
    ~TFree() {
      if (!long_lived) delete window.data();
    }
  } free_window{window, window_class->LongLived};
  window->exec();
  // A window that closed itself with deleteLater is still here until the
  // event loop runs; one deleted outright answers nothing.
  if (after_exec && window) after_exec(*window);
  return true;
}
