// The .xls backend: the workbook is read by the helper program kelvoxls
// (FreeXL in a process of its own) and its cells come back on a pipe
// (xls_cell_stream.h). FreeXL has crashed on damaged workbooks; a crash, a
// hang past the time limit or an output past the size limit ends only the
// helper, and the read fails.
#include <QFile>

#include <cstring>
#include <string_view>

#include "core/helper_process.h"
#include "documents/worksheets/workbook_reader.h"
#include "documents/worksheets/xls_cell_stream.h"

#ifndef KELVO_XLS_READER_BUILT
#define KELVO_XLS_READER_BUILT ""
#endif

namespace {

// Reads the stream's integers and texts; any read past its end fails.
class StreamReader {
 public:
  explicit StreamReader(std::string_view bytes) : bytes_(bytes) {}
  bool Number(int bytes, uint64_t& value) {
    if (bytes_.size() - at_ < static_cast<std::size_t>(bytes)) return false;
    value = 0;
    for (int i = 0; i < bytes; ++i) value |= uint64_t(static_cast<uint8_t>(bytes_[at_ + i])) << (8 * i);
    at_ += static_cast<std::size_t>(bytes);
    return true;
  }
  bool Text(QString& text) {
    uint64_t length = 0;
    if (!Number(4, length) || bytes_.size() - at_ < length) return false;
    text = QString::fromUtf8(bytes_.data() + at_, static_cast<qsizetype>(length));
    at_ += static_cast<std::size_t>(length);
    return true;
  }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// The sheet in `bytes`; false on anything but a whole, well-formed stream.
bool ParseStream(std::string_view bytes, WorkbookSheet& sheet) {
  if (bytes.size() < sizeof xls_stream::kMagic ||
      std::memcmp(bytes.data(), xls_stream::kMagic, sizeof xls_stream::kMagic) != 0)
    return false;
  StreamReader in(bytes.substr(sizeof xls_stream::kMagic));
  bool named = false;
  for (;;) {
    uint64_t tag = 0;
    if (!in.Number(1, tag)) return false;
    if (tag == xls_stream::kEnd) return named && in.AtEnd();
    if (tag == xls_stream::kName) {
      if (named || !in.Text(sheet.name)) return false;
      named = true;
      continue;
    }
    if (!named || (tag != xls_stream::kNumber && tag != xls_stream::kText)) return false;
    uint64_t row = 0, column = 0;
    WorkbookCell cell;
    if (!in.Number(4, row) || !in.Number(2, column) || !in.Text(cell.value)) return false;
    if (row >= xls_stream::kMaxRows || column >= xls_stream::kMaxColumns) return false;
    cell.kind = tag == xls_stream::kNumber ? WorkbookCell::Kind::Number : WorkbookCell::Kind::Text;
    sheet.Set(int(row) + 1, int(column) + 1, std::move(cell));
  }
}

}  // namespace

THelperLimits& TWorkbookReader::XlsLimits() {
  static THelperLimits limits{std::chrono::seconds(20), std::size_t(kWorkbookPartLimit)};
  return limits;
}

TWorkbookReader::XlsRead TWorkbookReader::ReadXls(const QString& path, WorkbookSheet& sheet) {
  QFile file(path);
  if (!file.exists() || file.size() > kWorkbookPartLimit) return XlsRead::NotAWorkbook;
  const std::string helper = HelperProgramPath("kelvoxls", KELVO_XLS_READER_BUILT);
  if (helper.empty()) return XlsRead::Failed;
  const THelperResult run = RunHelperProcess(helper, {QFile::encodeName(path).toStdString()}, XlsLimits());
  if (run.How != THelperResult::Ending::Exited) return XlsRead::Failed;
  if (run.ExitCode == xls_stream::kNotAWorkbook) return XlsRead::NotAWorkbook;
  if (run.ExitCode != 0 || !ParseStream(run.Output, sheet)) return XlsRead::Failed;
  return XlsRead::Read;
}
