// What the .xls reading helper (tools/kelvoxls) writes on its standard
// output and the workbook reader takes back: the first sheet's name and its
// cells, then an end mark. A stream without its end mark, or with anything
// out of the format's bounds, is a failed read.
//
//   "KXL1"
//   record*: tag (1 byte), then
//     kName:   length (4 bytes) and the name's UTF-8 bytes
//     kNumber, kText: row (4), column (2), length (4), the bytes (the
//              number's decimal text, or the text in UTF-8)
//     kEnd:    nothing; last record
// Integers are little-endian. Rows and columns are counted from 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace xls_stream {

inline constexpr char kMagic[4] = {'K', 'X', 'L', '1'};
enum Tag : uint8_t { kName = 1, kNumber = 2, kText = 3, kEnd = 4 };

// The format's own bounds; a sheet past them is a damaged file.
inline constexpr uint32_t kMaxRows = 65536;
inline constexpr uint32_t kMaxColumns = 256;
// The helper's exit status when the file is not a workbook it can read
// (FreeXL refused it); any other failure is a read that went wrong.
inline constexpr int kNotAWorkbook = 3;

}  // namespace xls_stream
