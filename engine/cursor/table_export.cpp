// Export of delimited text: one line per record the cursor delivers.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <span>
#include <vector>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/table_rebuild.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_text_conversion.h"
#include "engine/storage/whole_file_writer.h"

namespace nuxtor {

namespace {

// Writes the records a cursor steps through to a text file, one line each, with strings in quotes
// and blank values as nothing between delimiters. ExportTable checks its arguments and looks up
// the fields before it creates the file, then turns each field into text in one reused value
// buffer. The text gathers in a string that is written out in pieces, and the file is placed only
// after the last piece. A remote cursor hands the whole job to RemoteTransferTable instead.
constexpr size_t kExportFlushSize = 65535;
constexpr size_t kExportValueBufferSize = 520;
constexpr int32_t kExportTextSize = 513;

// Formatting reads "/" and ":" as the locale's separators, but import reads
// the format's own characters: quoted here, so that an export reads back
// whatever the locale.
std::string LiteralSeparators(std::string_view format) {
  std::string literal;
  // Holds the quote mark that opened the current literal, or 0 outside one. A separator already
  // inside quotes is copied as it is, so mm/dd becomes mm"/"dd, while mm"/"dd stays unchanged.
  char quote = 0;
  for (char c : format) {
    if (quote != 0) {
      if (c == quote) quote = 0;
      literal += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      literal += c;
    } else if (c == '/' || c == ':') {
      literal += '"';
      literal += c;
      literal += '"';
    } else {
      literal += c;
    }
  }
  return literal;
}

}  // namespace

int32_t TDataCursor::ExportTable(std::string_view ExportToFile, char Delimiter,
                                 const std::vector<std::string>& FieldNames, std::string_view DateFormat,
                                 std::string_view TimeFormat, char DecSeparator, bool WriteHeaders,
                                 bool SendProgress) {
  if (GetIsRemote()) {
    return RemoteTransferTable(false, ExportToFile, Delimiter, FieldNames, DateFormat, TimeFormat, DecSeparator,
                               WriteHeaders, SendProgress);
  }
  const std::string remote = GetDataSession()->GetRemoteLocation();
  const std::string database = GetProperDataDirectoryName();
  const std::string table = GetProperTableName();
  // The code after a call to fail counts on it not returning, as none of the checks is followed by
  // a return.
  auto fail = [&](const std::string& message, std::string_view field_name = "") {
    DataEngine()->RaiseError(NUXTOR_EXPORTERROR, remote, "", database, table, field_name, "", message, "", "", 0,
                             0);
  };
  if (FieldNames.empty()) fail("No fields specified for export data");
  // A number such as 1,5 would read back as two values.
  if (DecSeparator == Delimiter) fail("The decimal separator may not be the delimiter for export data");
  const std::string date_format = LiteralSeparators(DateFormat);
  const std::string time_format = LiteralSeparators(TimeFormat);
  std::vector<const TFieldDefinition*> fields;
  // Looked up before the file is created, so an unknown name raises with no file made.
  for (const std::string& name : FieldNames) fields.push_back(&GetFieldDefinitionByName(name));

  const std::string path(ExportToFile);
  TWholeFileWriter file(path);
  if (!file.IsOpen()) fail("Cannot create the file " + path + " (" + std::strerror(errno) + ")");
  std::string out;
  auto flush = [&]() {
    if (!file.Write(out)) fail("Cannot write the file " + path + " (" + std::strerror(errno) + ")");
    out.clear();
  };
  auto put = [&](const std::string& text) {
    // Flushing comes before the append: with 65530 bytes held, a text of 10 would make 65540, so
    // the 65530 go out first. A single text longer than the limit is still kept whole.
    if (out.size() + text.size() > kExportFlushSize) flush();
    out += text;
  };
  auto end_value = [&](size_t index) { put(index + 1 == fields.size() ? std::string("\r\n") : std::string(1, Delimiter)); };

  if (WriteHeaders) {
    for (size_t i = 0; i < fields.size(); ++i) {
      put(fields[i]->FieldName);
      end_value(i);
    }
  }

  TExpressionServices& conversions = DataEngine()->ExpressionServices();
  const int32_t total = GetRecordCount();
  TRebuildProgress progress(SendProgress ? FProgressCallback : nullptr, FProgressClientData,
                            FDataDirectory->GetProgressPercent(), total);
  std::vector<uint8_t> record(static_cast<size_t>(FRecordSize));
  size_t value_size = kExportValueBufferSize;
  // Room for the widest chosen field and a closing zero: a DataSize of 600 gives 601 bytes, while
  // one of 20 leaves the 520.
  for (const TFieldDefinition* field : fields) value_size = std::max<size_t>(value_size, field->DataSize + 1u);
  std::vector<uint8_t> value(value_size);
  int32_t written = 0;
  SetToBegin();
  while (GetNextRecord(record.data()) == 0) {
    for (size_t i = 0; i < fields.size(); ++i) {
      const TFieldDefinition& field = *fields[i];
      // Cleared for each value, as the text is read up to the first zero and a short value could
      // otherwise run on into the tail of a longer one before it.
      std::fill(value.begin(), value.end(), 0);
      // Stays true for a BLOB field, which is not fetched and so leaves an empty column.
      bool blank = true;
      if (field.DataType != kFieldTypeBlob) InternalGetField(field, record.data(), blank, value.data());
      std::string text;
      if (!blank) {
        const std::span<uint8_t> span(value.data(), value.size());
        bool converted = true;
        switch (field.DataType) {
          case kFieldTypeString:
            break;
          case kFieldTypeFloat:
          case kFieldTypeBCD:
            converted = ConvertNumberToFormat(span, field.DataType, DecSeparator);
            break;
          case kFieldTypeDate:
          case kFieldTypeTime:
          case kFieldTypeTimeStamp:
            converted = ConvertDateTimeToFormat(span, field.DataType, date_format, time_format);
            break;
          default:
            converted = conversions.ConvertValue(field.DataType, field.DataSize, field.DataDecimals,
                                                 kFieldTypeString, kExportTextSize, 0, value.data(), value.size());
            break;
        }
        if (!converted) fail("Error exporting data value", field.FieldName);
        value.back() = 0;
        text = reinterpret_cast<const char*>(value.data());
        // Quotes keep a delimiter inside a string from splitting it, and inner quotes are doubled:
        // say "hi" becomes "say ""hi""". A string that is empty but not blank gives two quotes, a
        // blank one nothing.
        if (field.DataType == kFieldTypeString) {
          std::string quoted = "\"";
          for (char c : text) {
            if (c == '"') quoted += '"';
            quoted += c;
          }
          text = quoted + "\"";
        }
      }
      put(text);
      end_value(i);
    }
    progress.Step(++written);
  }
  flush();
  if (!file.Place()) fail("Cannot write the file " + path + " (" + std::strerror(errno) + ")");
  progress.Finish();
  return written;
}

}  // namespace nuxtor
