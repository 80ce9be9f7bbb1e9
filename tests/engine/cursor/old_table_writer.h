// Writes tables of the old format versions 0 to 5 byte by byte from their
// layout tables, independently of the engine's own readers of them:
// "Viejos" with the fields
//   1 Codigo INTEGER auto-increment (stored without null flag)
//   2 Nombre VARCHAR(20)
//   3 Importe DECIMAL(,2) (Comp before version 5, packed decimal from 5)
//   4 Notas MEMO
//   5 RecordID INTEGER (a name the current format reserves)
//   6 Alta TIMESTAMP, default "NOW"
//   7 Dia DATE, default "DATE"
// a primary index on Codigo, an index PorNombre on Nombre, and for
// version 5 a full-text index on Notas whose parameters run over two pages.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/engine/storage/storage_test_helpers.h"

namespace upgrade_test {

// One record of the old table.
struct OldRow {
  int32_t code = 0;
  std::string name;
  int64_t comp = 0;          // the old form: value digits, then the decimals digit
  int64_t currency = 0;      // the same amount scaled by 10,000
  std::string notes;         // empty: no value
  int32_t record_id_field = 0;
  double alta = 0;
  int32_t dia = 0;
  bool deleted = false;
};

// Record 1 a value of several blocks, record 2 a short one (which starts
// in block 4 with blocks of 512 bytes), record 3 none, record 4 deleted.
inline std::vector<OldRow> OldRows(int32_t count = 4) {
  std::vector<OldRow> rows = {
      {1, "Ana", 1234562, 12345600, std::string(700, 'n') + "fin", 10, 45000.5, 45001, false},
      {2, "Benito", 52, 500, "corta", 20, 45002.25, 45003, false},
      {3, "Carmen", -751, -75000, "", 30, 45004.75, 45005, false},
      {4, "Borrado", 11, 10000, "", 40, 45006.0, 45007, true},
  };
  rows.resize(static_cast<size_t>(count));
  return rows;
}

inline std::vector<std::string> OldStopWords() {
  std::vector<std::string> words;
  for (int32_t i = 0; i < 400; ++i) words.push_back("palabra" + std::to_string(1000 + i));
  return words;
}

class OldTableWriter {
 public:
  OldTableWriter(uint8_t version, int32_t block_size) : v_(version), block_size_(block_size) {}
  bool encrypted = false;
  uint16_t language_id = 0;
  uint16_t sort_id = 0;
  std::string dia_default = "DATE";  // versions before 5
  std::vector<OldRow> rows = OldRows();

  // Writes Viejos.dat, .idx and .blb into `dir` (with a trailing "/").
  void Write(const std::string& dir) {
    Layout();
    WriteBlobs(dir + "Viejos.blb");
    WriteData(dir + "Viejos.dat");
    WriteIndex(dir + "Viejos.idx");
  }

  // Old record offsets of the fields, in field order, and the length.
  std::vector<int32_t> offsets;
  int32_t record_length = 0;
  // The first block of each row's value (0 for none).
  std::vector<int32_t> first_blocks;

 private:
  struct Def {
    const char* name;
    uint8_t type, sub_type, length, decimals;
    const char* default_text;
  };
  std::vector<Def> Defs() const {
    return {{"Codigo", 6, 29, 0, 0, ""},      {"Nombre", 1, 0, 20, 0, ""},
            {"Importe", 8, 0, 0, 2, ""},      {"Notas", 3, 22, 0, 0, ""},
            {"RecordID", 6, 0, 0, 0, ""},     {"Alta", 11, 0, 0, 0, v_ == 5 ? "CURRENT_TIMESTAMP" : "NOW"},
            {"Dia", 2, 0, 0, 0, v_ == 5 ? "CURRENT_DATE" : dia_default.c_str()}};
  }
  // Bytes each field takes in the old record.
  std::vector<int32_t> Sizes() const {
    const int32_t bcd = v_ <= 4 ? 9 : 35;
    const int32_t blob = v_ <= 3 ? 5 : 9;
    return {4, 22, bcd, blob, 5, 9, 5};
  }
  void Layout() {
    offsets.clear();
    int32_t at = 9;
    for (int32_t size : Sizes()) {
      offsets.push_back(at);
      at += size;
    }
    record_length = at + 3;  // some slack, as old records had
  }
  // A block reference as the version stores it.
  int32_t Ref(int32_t block) const {
    if (block == 0) return 0;
    return v_ <= 4 ? 512 + (block - 1) * block_size_ : block;
  }

  static void PutI32(std::string& b, size_t at, int32_t value) { std::memcpy(&b[at], &value, 4); }
  static void PutU16(std::string& b, size_t at, uint16_t value) { std::memcpy(&b[at], &value, 2); }
  static void PutShort(std::string& b, size_t at, const std::string& text) {
    b[at] = static_cast<char>(text.size());
    std::memcpy(&b[at + 1], text.data(), text.size());
  }

  void WriteBlobs(const std::string& path) {
    // Block 1 is free; the values follow from block 2.
    const int32_t data = block_size_ - 18;
    std::string blocks(static_cast<size_t>(block_size_), '\0');
    int32_t next = 2;
    first_blocks.clear();
    for (const OldRow& row : rows) {
      if (row.notes.empty() || row.deleted) {
        first_blocks.push_back(0);
        continue;
      }
      const int32_t count = (static_cast<int32_t>(row.notes.size()) + data - 1) / data;
      first_blocks.push_back(next);
      for (int32_t i = 0; i < count; ++i) {
        std::string block(static_cast<size_t>(block_size_), '\0');
        const int32_t number = next + i;
        const size_t from = static_cast<size_t>(i * data);
        const size_t length = std::min(row.notes.size() - from, static_cast<size_t>(data));
        PutI32(block, 0, i == 0 ? 0 : Ref(number - 1));
        PutI32(block, 4, i + 1 == count ? 0 : Ref(number + 1));
        PutU16(block, 8, static_cast<uint16_t>(length));
        if (i == 0) {
          PutI32(block, 10, v_ <= 3 ? 0 : Signature(row));
          PutI32(block, 14, static_cast<int32_t>(row.notes.size()));
        }
        std::memcpy(&block[18], row.notes.data() + from, length);
        blocks += block;
      }
      next += count;
    }
    std::string header(512, '\0');
    PutI32(header, 0, 3);
    header[8] = static_cast<char>(v_);
    PutI32(header, 9, Ref(1));
    PutI32(header, 13, Ref(next));
    storage_test::WriteWhole(path, header + blocks);
  }
  static int32_t Signature(const OldRow& row) { return 100 + row.code; }

  void WriteData(const std::string& path) {
    std::string header(127, '\0');
    PutI32(header, 0, 7);
    PutI32(header, 4, block_size_);
    header[8] = static_cast<char>(v_);
    const bool has_deleted = !rows.empty() && rows.back().deleted;
    PutI32(header, 9, has_deleted ? static_cast<int32_t>(rows.size()) : 0);
    PutI32(header, 13, static_cast<int32_t>(rows.size()) + 1);
    PutI32(header, 17, static_cast<int32_t>(rows.size()));
    PutU16(header, 21, static_cast<uint16_t>(record_length));
    PutU16(header, 23, 7);
    PutU16(header, 25, 1);
    PutShort(header, 35, "Tabla vieja");
    header[86] = encrypted ? 1 : 0;
    PutU16(header, 103, language_id);
    PutU16(header, 105, sort_id);
    PutU16(header, 107, 2);
    PutU16(header, 109, 5);
    PutI32(header, 112, 104);

    std::string definitions;
    const std::vector<Def> defs = Defs();
    for (size_t i = 0; i < defs.size(); ++i) {
      const Def& d = defs[i];
      std::string b(v_ <= 2 ? 265 : 768, '\0');
      PutU16(b, 0, static_cast<uint16_t>(i + 1));
      PutShort(b, 2, d.name);
      PutShort(b, 33, std::string("Campo ") + d.name);
      b[84] = static_cast<char>(d.type);
      b[85] = static_cast<char>(d.sub_type);
      b[86] = static_cast<char>(d.length);
      b[87] = static_cast<char>(d.decimals);
      if (v_ <= 2) {
        PutU16(b, 88, static_cast<uint16_t>(offsets[i]));
        PutShort(b, 194, d.default_text);
      } else {
        b[88] = static_cast<char>(Sizes()[i] - 1);
        b[89] = static_cast<char>(d.decimals);
        PutU16(b, 90, static_cast<uint16_t>(offsets[i]));
        b[93] = d.type == 1 ? 2 : 0;  // upper case for the name
        PutShort(b, 196, d.default_text);
      }
      definitions += b;
    }

    std::string records;
    for (size_t n = 0; n < rows.size(); ++n) {
      const OldRow& row = rows[n];
      std::string r(static_cast<size_t>(record_length), '\0');
      r[0] = row.deleted ? 1 : 0;
      PutI32(r, 5, row.code);
      PutI32(r, static_cast<size_t>(offsets[0]), row.code);
      r[static_cast<size_t>(offsets[1])] = 1;
      std::memcpy(&r[static_cast<size_t>(offsets[1]) + 1], row.name.data(), row.name.size());
      r[static_cast<size_t>(offsets[2])] = 1;
      if (v_ <= 4) {
        std::memcpy(&r[static_cast<size_t>(offsets[2]) + 1], &row.comp, 8);
      } else {
        WritePackedDecimal(r, static_cast<size_t>(offsets[2]) + 1, row.currency);
      }
      if (first_blocks[n] != 0) {
        r[static_cast<size_t>(offsets[3])] = 1;
        PutI32(r, static_cast<size_t>(offsets[3]) + 1, Ref(first_blocks[n]));
        if (v_ >= 4) PutI32(r, static_cast<size_t>(offsets[3]) + 5, Signature(row));
      }
      r[static_cast<size_t>(offsets[4])] = 1;
      PutI32(r, static_cast<size_t>(offsets[4]) + 1, row.record_id_field);
      r[static_cast<size_t>(offsets[5])] = 1;
      std::memcpy(&r[static_cast<size_t>(offsets[5]) + 1], &row.alta, 8);
      r[static_cast<size_t>(offsets[6])] = 1;
      PutI32(r, static_cast<size_t>(offsets[6]) + 1, row.dia);
      records += r;
    }
    storage_test::WriteWhole(path, header + definitions + records);
  }

  // Precision byte, sign-and-places byte, then the digits packed two a
  // byte, most significant first; two places.
  static void WritePackedDecimal(std::string& r, size_t at, int64_t currency) {
    const bool negative = currency < 0;
    std::string digits = std::to_string((negative ? -currency : currency) / 100);
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');  // places within the digits
    r[at] = static_cast<char>(digits.size());
    r[at + 1] = static_cast<char>((negative ? 0x80 : 0) | 2);
    for (size_t i = 0; i < digits.size(); ++i) {
      const int digit = digits[i] - '0';
      r[at + 2 + i / 2] = static_cast<char>(r[at + 2 + i / 2] | (i % 2 == 0 ? digit << 4 : digit));
    }
  }

  void WriteIndex(const std::string& path) {
    const bool v1 = v_ <= 2;
    std::string header(v1 ? 2560 : 4096, '\0');
    PutI32(header, 0, 9);
    header[8] = static_cast<char>(v_);
    header[13] = 1;  // one secondary index
    const size_t size = v1 ? 76 : 120;
    auto entry = [&](size_t i, const std::string& name, uint16_t field, bool unique) {
      const size_t at = 14 + i * size;
      PutShort(header, at, name);
      if (v1) {
        header[at + 31] = 23;
        header[at + 34] = unique ? 1 : 0;
        header[at + 35] = 1;
        PutU16(header, at + 36, field);
      } else {
        PutU16(header, at + 31, 23);
        header[at + 35] = unique ? 1 : 0;
        header[at + 37] = 1;
        PutU16(header, at + 54, field);
      }
    };
    entry(0, "", 1, true);
    entry(1, "PorNombre", 2, false);
    std::string pages;
    if (v_ == 5) {
      // The parameters over old pages 3 and 2, in that order; page 1 is
      // some other page of the file.
      entry(32, "Sys Text", 4, false);
      PutI32(header, 14 + 32 * 120 + 96, 3);
      PutI32(header, 9, 4);
      std::string stream;
      std::vector<std::string> page_data(2, std::string(4096 - 13, '\0'));
      size_t page = 0, offset = 0;
      auto put = [&](const void* bytes, size_t length) {
        if (offset + length > page_data[page].size()) {
          ++page;
          offset = 0;
        }
        std::memcpy(&page_data[page][offset], bytes, length);
        offset += length;
      };
      const std::vector<std::string> words = OldStopWords();
      const int32_t count = static_cast<int32_t>(words.size());
      put(&count, 4);
      for (const std::string& word : words) {
        const int32_t length = static_cast<int32_t>(word.size());
        put(&length, 4);
        put(word.data(), word.size());
      }
      const int32_t set_size = 32;
      std::string space(32, '\0'), include(32, '\0');
      for (int c = 1; c <= 32; ++c) space[static_cast<size_t>(c / 8)] |= static_cast<char>(1 << (c % 8));
      for (int c = '0'; c <= 'z'; ++c) include[static_cast<size_t>(c / 8)] |= static_cast<char>(1 << (c % 8));
      put(&set_size, 4);
      put(space.data(), 32);
      put(&set_size, 4);
      put(include.data(), 32);
      std::string other(4096, '\0');
      std::string second(4096, '\0'), first(4096, '\0');
      first[0] = second[0] = 4;
      PutI32(first, 7, 2);
      std::memcpy(&first[13], page_data[0].data(), page_data[0].size());
      std::memcpy(&second[13], page_data[1].data(), page_data[1].size());
      pages = other + second + first;  // pages 1, 2, 3
    } else if (!v1) {
      PutI32(header, 9, 1);
      header[3978] = 0;
    }
    storage_test::WriteWhole(path, header + pages);
  }

  uint8_t v_;
  int32_t block_size_;
};

}  // namespace upgrade_test
