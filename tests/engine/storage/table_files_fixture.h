// A table's three files over a temporary directory: the data file created
// with chosen fields and sizes (and left open, as the index and BLOB files
// need it), plus byte helpers that read file images independently of the
// engine's own packing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/storage/blob_file.h"
#include "engine/storage/data_file.h"
#include "engine/storage/field_types.h"
#include "engine/storage/index_file.h"
#include "tests/engine/storage/table_owner_stub.h"
#include "tests/support/temp_dir.h"

namespace storage_test {

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteWhole(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline uint32_t U32At(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes.at(at + static_cast<size_t>(i)));
  return value;
}

inline uint16_t U16At(const std::string& bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes.at(at)) | static_cast<uint8_t>(bytes.at(at + 1)) << 8);
}

inline void PutU32(std::string& bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<char>(value >> (8 * i));
}

inline void PutU16(std::string& bytes, size_t at, uint16_t value) {
  bytes.at(at) = static_cast<char>(value);
  bytes.at(at + 1) = static_cast<char>(value >> 8);
}

struct FieldShape {
  std::string name;
  uint8_t type;
  uint16_t length = 0;
  uint8_t subtype = 0;
};

// Definitions numbered by position, sized and placed one after another
// from the 25-byte record header, as a valid table has them.
inline std::vector<nuxtor::TFieldDefinition> Fields(const std::vector<FieldShape>& shapes) {
  std::vector<nuxtor::TFieldDefinition> fields;
  uint16_t offset = 25;
  for (const FieldShape& shape : shapes) {
    nuxtor::TFieldDefinition f;
    f.FieldNum = static_cast<uint16_t>(fields.size() + 1);
    f.FieldName = shape.name;
    f.DataType = shape.type;
    f.SubType = shape.subtype;
    f.Length = shape.length;
    nuxtor::UpdateFieldSize(f);
    f.Offset = offset;
    offset = static_cast<uint16_t>(offset + f.DataSize + 1);
    fields.push_back(f);
  }
  return fields;
}

// Code INTEGER, Name VARCHAR(10), Notes MEMO, Photo BLOB, Amount DECIMAL.
inline std::vector<nuxtor::TFieldDefinition> SampleFields() {
  return Fields({{"Code", nuxtor::kFieldTypeInteger},
                 {"Name", nuxtor::kFieldTypeString, 10},
                 {"Notes", nuxtor::kFieldTypeBlob, 0, nuxtor::kMemoSubType},
                 {"Photo", nuxtor::kFieldTypeBlob},
                 {"Amount", nuxtor::kFieldTypeBCD}});
}

class TableFilesTest : public ::testing::Test {
 protected:
  // Creates the data file (kept open) with `fields` and the given sizes.
  void CreateData(const std::vector<nuxtor::TFieldDefinition>& fields, int32_t page_size = 1024,
                  int32_t block_size = 512) {
    data_.SetFileName(data_path_);
    data_.CreateFile();
    data_.UpdateHeader(0, 0, 0, false, nuxtor::TMD5Digest{}, "", page_size, block_size, 0);
    data_.AddFields(fields);
    data_.WriteHeader(true);
    data_.WriteFields();
    data_.InitializeBuffers();
  }

  // Creates the index file with the automatic primary index and the
  // full-text slot, written and left open.
  void CreateIndex() {
    index_.SetFileName(index_path_);
    index_.CreateFile();
    index_.SetIndexDefinition(0, nuxtor::AutoPrimaryIndexDefinition());
    index_.SetIndexDefinition(31, nuxtor::FullTextIndexDefinition());
    index_.WriteHeader(true);
    index_.WriteIndexes(true);
    index_.InitializeBuffers();
  }

  void CreateBlob() {
    blob_.SetFileName(blob_path_);
    blob_.CreateFile();
    blob_.WriteHeader(true);
    blob_.InitializeBuffers();
  }

  kelvo_test::TempDir dir_;
  std::string data_path_ = dir_.File("orders.dat");
  std::string index_path_ = dir_.File("orders.idx");
  std::string blob_path_ = dir_.File("orders.blb");
  TableOwnerStub owner_;
  nuxtor::TDataFile data_{&owner_};
  nuxtor::TIndexFile index_{&owner_, &data_};
  nuxtor::TBlobFile blob_{&owner_, &data_};
};

}  // namespace storage_test
