// Import of delimited text: one appended record per line of the file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/import_parser.h"
#include "engine/cursor/table_rebuild.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_text_conversion.h"

namespace nuxtor {

namespace {

// Reads a delimited text file in pieces of up to 64 KB and appends a record for each line that
// holds data. ImportTable carries the unread tail of a piece to the front of the next, so that a
// line is scanned in one go, while TImportParser cuts the text into tokens. Values go into one
// record buffer by column, through a list of fields that comes from the caller or from the header
// line. Records are appended as their lines end, so a failure in a later line comes after the
// earlier appends.
constexpr size_t kImportBufferSize = 65536;
constexpr size_t kMaxImportValue = 512;
constexpr size_t kImportValueBufferSize = 520;

// Closes the file on every path.
struct TImportFile {
  int fd = -1;
  ~TImportFile() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads up to `size` bytes, going on after short reads; -1 on failure.
ssize_t ReadFull(int fd, char* buffer, size_t size) {
  // A count below size means the end of the file, which ImportTable relies on to know the last
  // piece. A read broken off by a signal is tried again, and a failure gives -1 even when some
  // bytes had arrived.
  size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, buffer + done, size - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

int32_t TDataCursor::ImportTable(std::string_view FileToImport, char Delimiter,
                                 const std::vector<std::string>& FieldNames, std::string_view DateFormat,
                                 std::string_view TimeFormat, char DecSeparator, bool ReadHeaders,
                                 bool SendProgress) {
  if (GetIsRemote()) {
    return RemoteTransferTable(true, FileToImport, Delimiter, FieldNames, DateFormat, TimeFormat, DecSeparator,
                               ReadHeaders, SendProgress);
  }
  const std::string remote = GetDataSession()->GetRemoteLocation();
  const std::string database = GetProperDataDirectoryName();
  const std::string table = GetProperTableName();
  auto fail = [&](const std::string& message) {
    DataEngine()->RaiseError(NUXTOR_IMPORTERROR, remote, "", database, table, "", "", message, "", "", 0, 0);
  };
  if (FieldNames.empty() && !ReadHeaders) fail("No fields specified in import data");
  // A number such as 1,5 would split into two values.
  if (DecSeparator == Delimiter) fail("The decimal separator may not be the delimiter in import data");

  // Fields column by column (null: the column is skipped); unknown names
  // raise 9985 before anything is read.
  std::vector<const TFieldDefinition*> columns;
  // With ReadHeaders set, FieldNames is not used here: columns stays empty until store_header
  // fills it from the first line.
  if (!ReadHeaders) {
    for (const std::string& name : FieldNames)
      columns.push_back(name.empty() ? nullptr : &GetFieldDefinitionByName(name));
  }

  TImportFile file;
  const std::string path(FileToImport);
  file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (file.fd < 0 || ::fstat(file.fd, &status) != 0)
    fail("Cannot open the file " + path + " (" + std::strerror(errno) + ")");
  const int64_t file_size = status.st_size;

  TRebuildProgress progress(SendProgress ? FProgressCallback : nullptr, FProgressClientData,
                            FDataDirectory->GetProgressPercent(), file_size);
  TExpressionServices& conversions = DataEngine()->ExpressionServices();
  // The extra byte holds the zero that ends the text for the parser, even when a piece fills all
  // 65536 bytes.
  std::vector<char> buffer(kImportBufferSize + 1, 0);
  std::vector<uint8_t> record(static_cast<size_t>(FRecordSize));
  size_t value_size = kImportValueBufferSize;
  for (int32_t position = 1; position <= GetFieldCount(); ++position)
    value_size = std::max<size_t>(value_size, GetFieldDefinitionByPos(position).DataSize + 1u);
  std::vector<uint8_t> value(value_size);
  TImportParser parser(Delimiter, NUXTOR_IMPORTERROR, remote, database, table, "import data");

  int32_t appended = 0;
  int32_t line = 1;
  bool header_pending = ReadHeaders;
  int32_t column = 0;
  bool line_has_data = false;
  size_t filled = 0;
  int64_t bytes_read = 0;
  InitRecord(record.data());

  // Appends the line's record; a failing append names the line.
  auto append_line = [&](int32_t line_number) {
    try {
      AppendRecord(record.data());
    } catch (ENUXTOREngineError& error) {
      // Only the line is set here. The handler at the end skips an error that already has a line,
      // so a failing append is not given the column where the parser happens to stand.
      if (error.ErrorLine == 0) error.ErrorLine = line_number;
      throw;
    }
    ++appended;
  };

  auto store_value = [&]() {
    // Checked before the lookup: with 3 columns, a fourth value has index 3 and is refused. A line
    // with fewer values leaves the other fields as InitRecord set them.
    if (column >= static_cast<int32_t>(columns.size())) parser.InvalidError("Invalid number of fields");
    const TFieldDefinition* field = columns[static_cast<size_t>(column)];
    if (field == nullptr) return;
    std::string text = parser.TokenAsString();
    // Cut to 512 bytes, the text fits the buffer of at least 520 with a zero after it.
    if (text.size() > kMaxImportValue) text.resize(kMaxImportValue);
    // An empty value, and whatever stands in a BLOB column, is stored as no value, passed as a
    // null pointer.
    if (field->DataType == kFieldTypeBlob || text.empty()) {
      InternalPutField(*field, record.data(), nullptr, false, field->DataType == kFieldTypeBlob);
      return;
    }
    std::fill(value.begin(), value.end(), 0);
    std::memcpy(value.data(), text.data(), text.size());
    bool converted = true;
    const std::span<uint8_t> span(value.data(), value.size());
    switch (field->DataType) {
      case kFieldTypeString:
        // Stored as text; the field cuts it to its length.
        break;
      case kFieldTypeDate:
      case kFieldTypeTime:
      case kFieldTypeTimeStamp:
        converted = ConvertFormatToDateTime(span, field->DataType, DateFormat, TimeFormat);
        break;
      case kFieldTypeFloat:
      case kFieldTypeBCD:
        converted = ConvertFormatToNumber(span, field->DataType, field->DataDecimals, DecSeparator);
        break;
      default:
        converted = conversions.ConvertValue(kFieldTypeString, static_cast<int32_t>(text.size() + 1), 0,
                                             field->DataType, field->DataSize, field->DataDecimals, value.data(),
                                             value.size());
        break;
    }
    if (!converted) parser.InvalidExpressionError();
    InternalPutField(*field, record.data(), value.data(), false, false);
  };

  auto store_header = [&]() {
    if (column >= GetFieldCount()) parser.InvalidError("Invalid number of fields");
    // Fills gaps with null, so that an unnamed column is skipped: with a comma as delimiter, the
    // header ID,,Name gives ID, null, Name.
    if (columns.size() <= static_cast<size_t>(column)) columns.resize(static_cast<size_t>(column) + 1, nullptr);
    columns[static_cast<size_t>(column)] = &GetFieldDefinitionByName(parser.TokenAsString());
  };

  // Ends the current line: appends it (or takes it as the header line).
  auto end_line = [&](int32_t line_number) {
    // An empty line ends with no append, but as the header line it raises, since columns is still
    // empty.
    if (header_pending) {
      if (columns.empty()) parser.InvalidError("No fields specified");
      header_pending = false;
    } else if (line_has_data) {
      append_line(line_number);
    }
    InitRecord(record.data());
    column = 0;
    line_has_data = false;
  };

  bool done = false;
  try {
  while (!done) {
    const size_t asked = kImportBufferSize - filled;
    const ssize_t got = ReadFull(file.fd, buffer.data() + filled, asked);
    if (got < 0) fail("Cannot read the file " + path + " (" + std::strerror(errno) + ")");
    filled += static_cast<size_t>(got);
    bytes_read += got;
    // A file of exactly 65536 bytes that ends in a line break needs a second read, which brings 0
    // bytes and so counts as the last.
    const bool last = static_cast<size_t>(got) < asked;
    buffer[filled] = 0;
    const char* const data_end = buffer.data() + filled;
    parser.SetExpression(buffer.data(), line);
    const char* rest = nullptr;  // unread tail to carry into the next piece
    while (rest == nullptr && !done) {
      const uint8_t token = parser.NextToken();
      if (token == '\r' || token == '\n') {
        if (token == '\r' && parser.NextToken() != '\n') parser.ExpectedTokenError('\n');
        // Runs before IncLine, so that an append error names the line just read.
        end_line(parser.GetCurLine());
        parser.IncLine();
        // Scanning goes on only over whole lines; a partial one waits.
        if (!last && std::memchr(parser.Position(), '\n', static_cast<size_t>(data_end - parser.Position())) ==
                         nullptr)
          rest = parser.Position();
      } else if (token == TImportParser::kTokenEnd) {
        // A zero byte inside the data, or a line longer than the buffer.
        if (!last || parser.TokenStart() < data_end) parser.InvalidExpressionError();
        // Takes a last line that has no line break; after a final line break nothing is pending
        // and no record is added.
        if (line_has_data) end_line(parser.GetCurLine());
        done = true;
      } else if (token == static_cast<uint8_t>(Delimiter)) {
        // Two delimiters in a row only move the column on, so the field between them keeps its
        // InitRecord state. A line of delimiters alone still counts as data.
        ++column;
        line_has_data = true;
      } else {
        line_has_data = true;
        if (header_pending) {
          store_header();
        } else {
          store_value();
        }
      }
    }
    line = parser.GetCurLine();
    if (rest != nullptr) {
      // The tail begins a new line, so column and record are already reset for it. If rest lies 36
      // bytes before the end of a full buffer, 36 bytes are kept and the next read asks for 65500.
      // The two ranges may overlap, hence memmove.
      filled = static_cast<size_t>(data_end - rest);
      std::memmove(buffer.data(), rest, filled);
    }
    progress.Step(bytes_read);
  }
  } catch (ENUXTOREngineError& error) {
    // Conversions and field lookups fail without knowing the place.
    if (error.ErrorLine == 0) {
      error.ErrorLine = parser.GetCurLine();
      error.ErrorColumn = parser.GetCurColumn();
    }
    throw;
  }
  progress.Finish();
  return appended;
}

}  // namespace nuxtor
