// Full-text indexes: what the index costs an append, and what it saves a
// search. One run appends 10,000 memo rows into a table with a full-text
// index on the memo and into one without, and answers TEXTSEARCH queries
// through the index and by reading and splitting every record; the
// counters give each pair as a ratio (with / without, walk / index).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/storage/byte_order.h"
#include "engine/storage/data_bitmap.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/field_types.h"

namespace {

using namespace nuxtor;
using Clock = std::chrono::steady_clock;

// Fills two tables that differ only in a full-text index with identical generated memos and times
// each fill. Every query then runs twice on the indexed table, once through the index and once by
// scanning all the records, and both must find the same number. The results are the counters,
// computed from separate clock readings; the time the library reports also includes creating and
// deleting the tables.
constexpr int32_t kRows = 10000;

std::string FreshDirectory(const std::string& name) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("full_text_bench_" + std::to_string(getpid()) + "_" + name);
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  return path.string();
}

// A memo of 8 to 40 words from a vocabulary of 2,000, drawn by a fixed
// sequence.
std::string MemoText(uint32_t& seed) {
  std::string text;
  // The caller's seed is advanced in place, so successive memos continue one sequence. The
  // unsigned arithmetic wraps at 32 bits by definition, which gives the same texts on each run.
  seed = seed * 1103515245u + 12345u;
  // The remainder is 0 to 32, hence 8 to 40 words. The shift drops the low bits, which repeat
  // after short periods in a generator of this kind.
  const uint32_t count = 8 + (seed >> 16) % 33;
  for (uint32_t i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    if (!text.empty()) text += ' ';
    text += "word" + std::to_string((seed >> 12) % 2000);
  }
  return text;
}

class MemoTable {
 public:
  // The name becomes part of the directory, so two tables alive at once need different names.
  MemoTable(const std::string& name, bool full_text) : directory_(FreshDirectory(name)) {
    // The engine is shared by both tables, so only the first one to be constructed initializes it.
    if (!DataEngine()->Initialized()) DataEngine()->Initialize("");
    session_ = std::make_unique<TDataSession>(DataEngine());
    TDataDirectory* db = session_->OpenDataDirectory("Bench", directory_, false, false, false);
    cursor_ = std::make_unique<TDataCursor>(db);
    cursor_->SetTableName("Notes");
    cursor_->SetExclusive(true);
    TTableCreateParams params;
    TFieldDefinition code;
    code.FieldNum = 1;
    code.FieldName = "Code";
    code.DataType = kFieldTypeInteger;
    TFieldDefinition notes;
    notes.FieldNum = 2;
    notes.FieldName = "Notes";
    notes.DataType = kFieldTypeBlob;
    notes.SubType = kMemoSubType;
    params.FieldDefinitions = {code, notes};
    // The full-text index has a fixed slot of its own in IndexDefinitions; entering field number
    // 2, the memo, as its key field is all that sets the two tables apart.
    if (full_text) params.IndexDefinitions[kFullTextIndexPos].KeyFields[0] = 2;
    cursor_->CreateTable(params, false, true);
  }
  ~MemoTable() {
    // The cursor is released before the session it was opened through, and the directory is
    // removed once neither is using its files.
    cursor_.reset();
    session_.reset();
    std::filesystem::remove_all(directory_);
  }

  // Seconds to append kRows rows.
  double Fill() {
    // The same starting seed for each table, so both receive the same memos and the two times can
    // be compared.
    uint32_t seed = 11;
    std::vector<uint8_t> record(static_cast<size_t>(cursor_->GetRecordSize()));
    const Clock::time_point start = Clock::now();
    for (int32_t i = 1; i <= kRows; ++i) {
      cursor_->InitRecord(record.data());
      uint8_t value[4];
      WriteI32(value, 0, i);
      cursor_->PutField(1, record.data(), value);
      // Generating the text falls inside the timed span of both tables. This equal addition pulls
      // the append ratio slightly towards 1.
      const std::string text = MemoText(seed);
      int32_t size = 0;
      // The order matters: the blob is opened on the record buffer, written, stored by
      // AppendRecord and only then freed, before the next pass reuses the buffer.
      cursor_->OpenBlob(2, record.data(), TDataCursor::kBlobWrite, false, false, size);
      cursor_->PutBlob(2, record.data(), 0, reinterpret_cast<const uint8_t*>(text.data()),
                       static_cast<int32_t>(text.size()));
      cursor_->AppendRecord(record.data());
      cursor_->FreeBlob(2, record.data());
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  // Records matching `query` through the index.
  int32_t Indexed(const std::string& query) {
    // The search sets one bit per matching record, so the number of set bits is the number of
    // matches.
    TDataBitmap found;
    cursor_->TextSearchIndexedRecords(2, query, found);
    return found.TotalBitsSet();
  }

  // The same answered by reading every record's memo.
  int32_t Walked(const std::string& query) {
    std::vector<uint8_t> record(static_cast<size_t>(cursor_->GetRecordSize()));
    int32_t matches = 0;
    // Each query needs the whole table, and the previous walk left the cursor at the end.
    cursor_->SetToBegin();
    // 0 means that a record was read; any other result ends the walk.
    while (cursor_->GetNextRecord(record.data()) == 0) {
      int32_t size = 0;
      cursor_->OpenBlob(2, record.data(), TDataCursor::kBlobRead, false, false, size);
      std::string text(static_cast<size_t>(size), '\0');
      int32_t count = 0;
      // An empty memo skips the read but still goes through TextSearch, as an empty text.
      if (size > 0) cursor_->GetBlob(2, record.data(), 0, reinterpret_cast<uint8_t*>(text.data()), size, count);
      cursor_->FreeBlob(2, record.data());
      if (cursor_->TextSearch(2, query, text)) ++matches;
    }
    return matches;
  }

 private:
  std::string directory_;
  std::unique_ptr<TDataSession> session_;
  std::unique_ptr<TDataCursor> cursor_;
};

void BM_FullTextAppendAndSearch(benchmark::State& state) {
  const std::vector<std::string> queries = {"word17", "word1* word2", "word999 word1000", "word42*"};
  for (auto _ : state) {
    // Both tables are created anew in each iteration and removed at its end, so a fill starts from
    // an empty table.
    MemoTable plain("plain", false);
    MemoTable indexed("indexed", true);
    const double plain_seconds = plain.Fill();
    const double indexed_seconds = indexed.Fill();
    double index_seconds = 0;
    double walk_seconds = 0;
    for (const std::string& query : queries) {
      Clock::time_point start = Clock::now();
      const int32_t by_index = indexed.Indexed(query);
      index_seconds += std::chrono::duration<double>(Clock::now() - start).count();
      start = Clock::now();
      const int32_t by_walk = indexed.Walked(query);
      walk_seconds += std::chrono::duration<double>(Clock::now() - start).count();
      // Compares only the numbers of matches, not which records matched. A difference marks the
      // run as failed, but the remaining queries are still timed.
      if (by_index != by_walk) state.SkipWithError("the index and the walk disagree");
    }
    // Above 1 means the index slows appends: 3 s against 2 s gives 1.5. The search ratio is the
    // other way up, so a larger value favours the index, and it divides totals over all the
    // queries, which lets the slowest weigh most.
    state.counters["append_with_index_over_without"] = indexed_seconds / plain_seconds;
    state.counters["search_walk_over_index"] = walk_seconds / index_seconds;
    state.counters["appends_per_second_indexed"] = kRows / indexed_seconds;
  }
}
// Fixed at one iteration, because each one creates and fills both tables and overwrites the
// counters.
BENCHMARK(BM_FullTextAppendAndSearch)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
