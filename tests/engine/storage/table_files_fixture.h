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
#include "tests/engine/storage/storage_test_helpers.h"
#include "tests/engine/storage/table_owner_stub.h"
#include "tests/support/temp_dir.h"

namespace storage_test {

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
