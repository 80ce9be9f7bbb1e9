// The engine's caches for the benchmarks that compare it with SQLite:
// SQLite's default page cache is 2 MB, so each table of ours gets 2 MB for
// its records and 2 MB for its index pages, and the byte budget alone sets
// how much is kept (the count limits, 8,192 records or pages by default,
// would otherwise stop a table of small records well short of 2 MB). The
// setting is process-wide and every such benchmark makes the same one, so
// a result does not depend on which benchmark ran first.
#pragma once

#include <cstdint>

#include "engine/storage/data_engine.h"

namespace kelvo_bench {

inline constexpr int32_t kSqliteCacheBytes = 2 << 20;

// Sets the caches unless the engine is running already (then they are set).
inline void UseSqliteSizedCaches() {
  nuxtor::TDataEngine& engine = *nuxtor::DataEngine();
  if (engine.Initialized()) return;
  engine.SetMaxDataBufferSize(kSqliteCacheBytes);
  engine.SetMaxIndexBufferSize(kSqliteCacheBytes);
  // A count no budget of this size can reach: every buffer takes a byte.
  engine.SetMaxDataBufferCount(kSqliteCacheBytes);
  engine.SetMaxIndexBufferCount(kSqliteCacheBytes);
}

}  // namespace kelvo_bench
