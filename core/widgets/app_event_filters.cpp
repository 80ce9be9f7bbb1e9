#include "core/widgets/app_event_filters.h"

#include <QApplication>
#include <QPointer>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace AppEventFilters {
namespace {

struct TEntry {
  const QObject* owner;
  std::shared_ptr<const TFilter> filter;
};

// Installed once on the application, of which it is a child.
class THub : public QObject {
 public:
  explicit THub(QObject* application) : QObject(application) { application->installEventFilter(this); }

  std::vector<TEntry> entries;
  uint64_t changes = 0;  // entries added or removed so far

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (entries.empty()) return false;
    const std::vector<TEntry> listed = entries;
    const uint64_t before = changes;
    for (const TEntry& entry : listed) {
      // Removed by an earlier filter of this event (its owner may be gone).
      if (changes != before && std::none_of(entries.begin(), entries.end(),
                                            [&](const TEntry& e) { return e.filter == entry.filter; }))
        continue;
      if ((*entry.filter)(watched, event)) return true;
    }
    return false;
  }
};

QPointer<THub>& Hub() {
  static QPointer<THub> hub;
  return hub;
}

}  // namespace

void Add(const QObject* owner, TFilter filter) {
  if (QCoreApplication::instance() == nullptr) return;
  if (Hub().isNull()) Hub() = new THub(QCoreApplication::instance());
  Remove(owner);
  ++Hub()->changes;
  Hub()->entries.insert(Hub()->entries.begin(), TEntry{owner, std::make_shared<const TFilter>(std::move(filter))});
}

void Remove(const QObject* owner) {
  if (Hub().isNull()) return;
  if (std::erase_if(Hub()->entries, [owner](const TEntry& e) { return e.owner == owner; }) != 0) ++Hub()->changes;
}

bool Contains(const QObject* owner) {
  if (Hub().isNull()) return false;
  return std::any_of(Hub()->entries.begin(), Hub()->entries.end(),
                     [owner](const TEntry& e) { return e.owner == owner; });
}

}  // namespace AppEventFilters
