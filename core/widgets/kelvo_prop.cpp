#include "core/widgets/kelvo_prop.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMetaProperty>
#include <QWidget>
#include <functional>
#include <unordered_map>

namespace {

// The properties every component or control carries as dynamic properties,
// with the value they have until written.
struct TDesignProperty {
  const char* name;
  bool controls_only;
  QVariant initial;
};

const TDesignProperty* DesignProperty(const QString& name) {
  static const TDesignProperty properties[] = {
      {"Tag", false, QVariant(0)},
      {"HelpContext", true, QVariant(0)},
      {"Ctl3D", true, QVariant(true)},
      {"ShowHint", true, QVariant(true)},
  };
  for (const auto& property : properties) {
    if (name.compare(QLatin1String(property.name), Qt::CaseInsensitive) == 0) return &property;
  }
  return nullptr;
}

// The Qt name behind one of the program's names, or the name itself.
QByteArray Aliased(const QObject* component, const QString& name) {
  if (name.compare(QLatin1String("Caption"), Qt::CaseInsensitive) == 0) {
    if (qobject_cast<const QAbstractButton*>(component) || qobject_cast<const QLabel*>(component) ||
        qobject_cast<const QAction*>(component)) {
      return "text";
    }
    if (qobject_cast<const QGroupBox*>(component)) return "title";
    const auto* widget = qobject_cast<const QWidget*>(component);
    if (widget != nullptr && widget->isWindow()) return "windowTitle";
    return {};
  }
  if (name.compare(QLatin1String("Hint"), Qt::CaseInsensitive) == 0) return "toolTip";
  if (name.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0) return "objectName";
  return name.toUtf8();
}

enum class TKind { Missing, Static, Dynamic, Design };

struct TResolved {
  TKind kind = TKind::Missing;
  int index = -1;                           // kind Static: in the class's meta-object
  QByteArray name;                          // kinds Dynamic and Design: the Qt name
  const TDesignProperty* design = nullptr;  // kind Design
};

// The first of a class's declared properties whose name matches without
// regard to case, or -1. Screens read the same few names of the same few
// classes thousands of times while they load, and a class's properties
// never change: the answer is kept per class and name (per thread, so no
// lock is needed).
int StaticPropertyIndex(const QMetaObject* meta, const QByteArray& wanted) {
  struct TKey {
    const QMetaObject* meta;
    QByteArray name;
    bool operator==(const TKey&) const = default;
  };
  struct THash {
    size_t operator()(const TKey& key) const noexcept {
      return std::hash<const void*>()(key.meta) ^ (qHash(key.name) * 31);
    }
  };
  thread_local std::unordered_map<TKey, int, THash> known;
  TKey key{meta, wanted};
  if (const auto found = known.find(key); found != known.end()) return found->second;
  int index = -1;
  for (int i = 0; i < meta->propertyCount() && index < 0; ++i) {
    const char* name = meta->property(i).name();
    // By its exact name, as QObject::property finds it (a class that
    // declares a name again wins over its base).
    if (qstricmp(name, wanted.constData()) == 0) index = meta->indexOfProperty(name);
  }
  key.name = QByteArray(wanted.constData(), wanted.size());  // kept: its own copy of the bytes
  known.emplace(std::move(key), index);
  return index;
}

TResolved Resolve(const QObject* component, const QString& name) {
  TResolved resolved;
  if (component == nullptr || name.isEmpty()) return resolved;
  const QByteArray wanted = Aliased(component, name);
  if (wanted.isEmpty()) return resolved;
  const QMetaObject* meta = component->metaObject();
  const int index = StaticPropertyIndex(meta, wanted);
  if (index >= 0) {
    resolved.kind = TKind::Static;
    resolved.index = index;
    return resolved;
  }
  for (const QByteArray& dynamic : component->dynamicPropertyNames()) {
    if (qstricmp(dynamic.constData(), wanted.constData()) == 0) {
      resolved.kind = TKind::Dynamic;
      resolved.name = dynamic;
      resolved.design = DesignProperty(name);
      return resolved;
    }
  }
  const TDesignProperty* design = DesignProperty(name);
  if (design != nullptr && (!design->controls_only || component->isWidgetType())) {
    resolved.kind = TKind::Design;
    resolved.name = design->name;
    resolved.design = design;
  }
  return resolved;
}

QVariant Read(const QObject* component, const QString& name) {
  const TResolved resolved = Resolve(component, name);
  switch (resolved.kind) {
    case TKind::Missing:
      return {};
    case TKind::Design:
      return resolved.design->initial;
    case TKind::Static:
      return component->metaObject()->property(resolved.index).read(component);
    default:
      return component->property(resolved.name.constData());
  }
}

void Write(QObject* component, const QString& name, const QVariant& value) {
  const TResolved resolved = Resolve(component, name);
  if (resolved.kind == TKind::Missing) return;
  QVariant converted = value;
  if (resolved.design != nullptr && !converted.convert(resolved.design->initial.metaType())) return;
  // A value the property cannot take is left out, as a missing property is.
  if (resolved.kind == TKind::Static)
    component->metaObject()->property(resolved.index).write(component, converted);
  else
    component->setProperty(resolved.name.constData(), converted);
}

}  // namespace

bool PropertyExists(const QObject* component, const QString& name) {
  return Resolve(component, name).kind != TKind::Missing;
}

void SetBooleanProperty(QObject* component, const QString& name, bool value) { Write(component, name, value); }

bool GetBooleanProperty(const QObject* control, const QString& name) {
  const QVariant value = Read(control, name);
  if (!value.isValid()) return false;
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  bool ok = false;
  const qlonglong ordinal = value.toLongLong(&ok);
  return ok && ordinal == 1;
}

void SetPointerProperty(QObject* component, const QString& name, const QVariant& object) {
  Write(component, name, object);
}

QVariant GetPointerProperty(const QObject* control, const QString& name) { return Read(control, name); }

void SetIntegerProperty(QObject* control, const QString& name, int32_t value) { Write(control, name, value); }

void SetStringProperty(QObject* control, const QString& name, const QString& text) { Write(control, name, text); }

QString GetStringProperty(const QObject* component, const QString& name) {
  const QVariant value = Read(component, name);
  return value.canConvert<QString>() ? value.toString() : QString();
}

namespace {

// An integer every component carries, read the short way when it is kept
// as this unit writes it (a dynamic property under the exact name): tool
// bars and screens ask every control's tag many times over.
int32_t DesignInteger(const QObject* component, const char* name) {
  if (component == nullptr) return 0;
  if (StaticPropertyIndex(component->metaObject(), QByteArray::fromRawData(name, qstrlen(name))) < 0) {
    const QVariant value = component->property(name);
    if (value.isValid()) return value.toInt();
  }
  return Read(component, QString::fromLatin1(name)).toInt();
}

}  // namespace

int32_t ComponentTag(const QObject* component) { return DesignInteger(component, "Tag"); }

void SetComponentTag(QObject* component, int32_t tag) { Write(component, QStringLiteral("Tag"), tag); }

int32_t ComponentHelpContext(const QObject* component) { return DesignInteger(component, "HelpContext"); }
