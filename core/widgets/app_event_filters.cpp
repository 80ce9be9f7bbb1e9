#include "core/widgets/app_event_filters.h"

#include <QApplication>
#include <QPointer>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace AppEventFilters {
namespace {

struct TEntry {
  const QObject* owner;
  std::shared_ptr<const TFilter> filter;
};

using TList = std::vector<TEntry>;

// Installed once on the application, of which it is a child. The list is
// never changed in place: an add or remove puts a new one, so that an
// event walks the list as it was when it arrived without copying it (the
// filter sees every event of the program).
class THub : public QObject {
 public:
  explicit THub(QObject* application) : QObject(application) { application->installEventFilter(this); }

  std::shared_ptr<const TList> entries = std::make_shared<const TList>();

  // The list without `owner`'s filter, or null when it has none.
  std::shared_ptr<TList> Without(const QObject* owner) const {
    if (std::none_of(entries->begin(), entries->end(), [owner](const TEntry& e) { return e.owner == owner; }))
      return nullptr;
    auto next = std::make_shared<TList>(*entries);
    std::erase_if(*next, [owner](const TEntry& e) { return e.owner == owner; });
    return next;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const std::shared_ptr<const TList> listed = entries;
    for (const TEntry& entry : *listed) {
      // Removed by an earlier filter of this event (its owner may be gone).
      if (entries != listed && std::none_of(entries->begin(), entries->end(),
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
  std::shared_ptr<TList> next = Hub()->Without(owner);
  if (next == nullptr) next = std::make_shared<TList>(*Hub()->entries);
  next->insert(next->begin(), TEntry{owner, std::make_shared<const TFilter>(std::move(filter))});
  Hub()->entries = std::move(next);
}

void Remove(const QObject* owner) {
  if (Hub().isNull()) return;
  if (std::shared_ptr<TList> next = Hub()->Without(owner)) Hub()->entries = std::move(next);
}

bool Contains(const QObject* owner) {
  if (Hub().isNull()) return false;
  const TList& entries = *Hub()->entries;
  return std::any_of(entries.begin(), entries.end(), [owner](const TEntry& e) { return e.owner == owner; });
}

}  // namespace AppEventFilters
