// The program's application-wide event filters, gathered behind one filter
// of the application.
//
// Qt walks its application filters by position. A filter added while an
// event is being filtered (a window built, a sub-editor shown, the
// interrupt probe started by a key) moves the others down one place, and
// the filter that was running is called a second time for the same event.
// Here the filters are called from a copy of the list taken when the event
// arrives, in Qt's order (the last added first): one added during the event
// sees the next one, one removed sees no more.
#pragma once

#include <functional>

class QEvent;
class QObject;

namespace AppEventFilters {

// true: the event is consumed and goes no further.
using TFilter = std::function<bool(QObject* watched, QEvent* event)>;

// Lists the owner's filter first (moved there when already listed). The
// owner must Remove it before it is destroyed.
void Add(const QObject* owner, TFilter filter);
void Remove(const QObject* owner);
bool Contains(const QObject* owner);

}  // namespace AppEventFilters
