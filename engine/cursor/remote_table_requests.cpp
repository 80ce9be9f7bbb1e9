// TDataCursor: the remote halves of the table operations: creating,
// altering, verifying and repairing, optimising, copying, emptying,
// deleting and renaming a table, its header and full-text parameters,
// delimited text and stream images. The server does the work on its own
// files; progress, log and data-loss questions come back as callbacks
// (served in cursor_remote.cpp).
#include <limits>

#include "engine/cursor/data_cursor.h"
#include "engine/cursor/full_text_words.h"
#include "engine/storage/data_header.h"
#include "engine/storage/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/index_definition.h"

namespace nuxtor {

namespace {

// Each code tells the server which operation to run and so fixes the items that follow it, which
// means a value must agree with what the server expects.
constexpr uint16_t kRequestGetDataHeader = 440;
constexpr uint16_t kRequestCreateTable = 470;
constexpr uint16_t kRequestAlterTable = 480;
constexpr uint16_t kRequestRepairTable = 490;
constexpr uint16_t kRequestEmptyTable = 510;
constexpr uint16_t kRequestDeleteTable = 520;
constexpr uint16_t kRequestRenameTable = 530;
constexpr uint16_t kRequestOptimizeTable = 540;
constexpr uint16_t kRequestCopyTable = 550;
constexpr uint16_t kRequestImportTable = 560;
constexpr uint16_t kRequestExportTable = 570;
constexpr uint16_t kRequestLoadFromStream = 580;
constexpr uint16_t kRequestSaveToStream = 590;
constexpr uint16_t kRequestTextIndexParams = 710;

// The area is zero-filled first, so a byte the packer does not set goes out as zero. The whole
// definition travels as one item of fixed size.
void PackFieldDefinitionItem(TRemoteCodec& codec, const TFieldDefinition& definition) {
  std::vector<uint8_t> area(kFieldDefinitionSize);
  PackFieldDefinition(definition, area.data(), TFieldPacking::Complete);
  codec.Pack(area.data(), area.size());
}

// Built like a field definition item: one zero-filled area of kIndexDefinitionSize bytes, whatever
// number of key fields is in use.
void PackIndexDefinitionItem(TRemoteCodec& codec, const TIndexDefinition& definition) {
  std::vector<uint8_t> area(kIndexDefinitionSize);
  PackIndexDefinition(definition, area.data());
  codec.Pack(area.data(), area.size());
}

// The table parameters both 470 and 480 carry, up to the full-text
// parameters: stop words (count -1: none given), space and include
// characters (empty: none given).
void PackTableParams(TRemoteCodec& codec, const TTableCreateParams& params, const std::vector<std::string>* stop_words,
                     const TCharSet* space_chars, const TCharSet* include_chars) {
  // The items carry no names, so their order and widths are the agreement with the server. Both
  // creating and altering go through here, and a change would affect the two requests together.
  codec.PackI32(params.NewLocaleID);
  codec.PackU16(params.NewUserMajorVersion);
  codec.PackU16(params.NewUserMinorVersion);
  codec.PackBool(params.NewEncrypted);
  codec.PackString(params.NewPassword);
  codec.PackString(params.NewDescription);
  codec.PackI32(params.NewIndexPageSize);
  codec.PackI32(params.NewBlobBlockSize);
  codec.PackI32(params.NewLastAutoIncID);
  // Null and an empty list differ: null sends -1, while an empty list sends 0 and no words.
  // AlterTable makes the same distinction locally, keeping the current words for null and taking
  // an empty list as the new one. Two words send 2 and then two strings.
  codec.PackI32(stop_words == nullptr ? -1 : static_cast<int32_t>(stop_words->size()));
  if (stop_words != nullptr)
    for (const std::string& word : *stop_words) codec.PackString(word);
  // Null has no marker of its own here and travels as an empty text. AlterTable agrees locally: a
  // set without characters keeps the current one, just as null does.
  codec.PackString(space_chars == nullptr ? std::string() : CharSetText(*space_chars));
  codec.PackString(include_chars == nullptr ? std::string() : CharSetText(*include_chars));
}

// Fields, then indexes 0 .. count and the full-text index.
void PackTableStructure(TRemoteCodec& codec, const TTableCreateParams& params) {
  // The count goes ahead of the definitions because the reader needs it to know where the fields
  // end and the indexes begin.
  codec.PackU16(static_cast<uint16_t>(params.FieldDefinitions.size()));
  for (const TFieldDefinition& definition : params.FieldDefinitions) PackFieldDefinitionItem(codec, definition);
  // The count leaves out position 0 and the full-text index. A value of 2 is followed by positions
  // 0, 1 and 2 and then the full-text definition, four items in all.
  codec.PackU8(static_cast<uint8_t>(params.NumberOfIndexes));
  for (int32_t position = 0; position <= params.NumberOfIndexes && position < kIndexSlotCount; ++position)
    PackIndexDefinitionItem(codec, params.IndexDefinitions[static_cast<size_t>(position)]);
  // The full-text index has its own slot, and its definition is sent even when NumberOfIndexes is
  // 0.
  PackIndexDefinitionItem(codec, params.IndexDefinitions[kFullTextIndexPos]);
}

}  // namespace

void TDataCursor::RemoteCreateTable(const TTableCreateParams& Params, bool OverwriteExisting) {
  RemoteExchange(
      kRequestCreateTable,
      [&](TRemoteCodec& codec) {
        codec.PackString(FTableName);
        codec.PackBool(FTemporary);
        // Creation passes no full-text parameters, so -1 and two empty texts fill their places and
        // the layout stays that of an alteration.
        PackTableParams(codec, Params, nullptr, nullptr, nullptr);
        codec.PackBool(OverwriteExisting);
        PackTableStructure(codec, Params);
      },
      {});
}

// AlterTable calls this after its checks and after rounding the page and block sizes up to a
// multiple of 8 (1001 becomes 1008). A NewLastAutoIncID of -1 goes out as it is, because
// AlterTable puts the table's own value there only on its local path.
void TDataCursor::RemoteAlterTable(const TTableCreateParams& Params, bool SuppressBackups, bool SendProgress,
                                   bool SendDataLost, const std::vector<std::string>* StopWords,
                                   const TCharSet* SpaceChars, const TCharSet* IncludeChars) {
  RemoteExchange(
      kRequestAlterTable,
      [&](TRemoteCodec& codec) {
        codec.PackString(FTableName);
        PackTableParams(codec, Params, StopWords, SpaceChars, IncludeChars);
        codec.PackBool(SuppressBackups);
        codec.PackBool(SendProgress);
        codec.PackBool(SendDataLost);
        PackTableStructure(codec, Params);
      },
      {});
}

bool TDataCursor::RemoteRepairTable(bool VerifyOnly, bool FixBlobSignatures, bool ForceIndexRebuild, bool SendLog,
                                    bool SendProgress) {
  bool result = false;
  RemoteExchange(
      kRequestRepairTable,
      [&](TRemoteCodec& codec) {
        codec.PackString(FTableName);
        codec.PackBool(VerifyOnly);
        codec.PackBool(FixBlobSignatures);
        // From here the order differs from the parameter list: progress, log, then forced rebuild.
        // All are booleans, so a swap would compile and silently change the request.
        codec.PackBool(SendProgress);
        codec.PackBool(SendLog);
        codec.PackBool(ForceIndexRebuild);
      },
      [&](TReplyReader& reader) { result = reader.UnpackBool(); });
  return result;
}

void TDataCursor::RemoteOptimizeTable(std::string_view OptimizeIndexName, bool SuppressBackups, bool SendProgress) {
  RemoteExchange(
      kRequestOptimizeTable,
      [&](TRemoteCodec& codec) {
        codec.PackString(FTableName);
        codec.PackString(OptimizeIndexName);
        codec.PackBool(SuppressBackups);
        codec.PackBool(SendProgress);
      },
      {});
}

void TDataCursor::RemoteCopyTable(std::string_view NewDataDirectoryName, std::string_view NewTableName,
                                  bool CopyIndexes, bool SendProgress) {
  // No source name is packed: the table is the one the server's cursor, whose ID is in the
  // request, stands on.
  RemotePositioning(kRequestCopyTable, [&](TRemoteCodec& codec) {
    codec.PackString(NewDataDirectoryName);
    codec.PackString(NewTableName);
    codec.PackBool(CopyIndexes);
    codec.PackBool(SendProgress);
  });
}

// It has no items of its own, since the server's cursor ID already identifies the table.
void TDataCursor::RemoteEmptyTable() { RemotePositioning(kRequestEmptyTable); }

void TDataCursor::RemoteDeleteTable() {
  RemoteExchange(kRequestDeleteTable, [&](TRemoteCodec& codec) { codec.PackString(FTableName); }, {});
}

// FTableName goes out as the old name and is not changed here.
void TDataCursor::RemoteRenameTable(std::string_view NewTableName) {
  RemoteExchange(
      kRequestRenameTable,
      [&](TRemoteCodec& codec) {
        codec.PackString(FTableName);
        codec.PackString(NewTableName);
      },
      {});
}

void TDataCursor::RemoteGetDataHeader(TDataHeader& Header, std::string& Password) {
  RemoteExchange(
      kRequestGetDataHeader, [&](TRemoteCodec& codec) { codec.PackString(FTableName); },
      [&](TReplyReader& reader) {
        // The header is a fixed block of kDataHeaderSize bytes in its stored layout, decoded by
        // UnpackDataHeader. The password follows as a separate text.
        std::vector<uint8_t> area(kDataHeaderSize);
        reader.Unpack(area.data(), area.size());
        Header = UnpackDataHeader(area.data());
        Password = reader.UnpackText();
      });
}

void TDataCursor::RemoteReadTextIndexParams() {
  // The parameters are built aside and moved into FTextParams only after the whole reply is read,
  // so a damaged reply leaves the earlier ones in place.
  auto params = std::make_unique<TTextIndexParams>();
  // Set before the first Add, so that no word enters the list under another locale.
  params->StopWords.SetLocaleID(FLocaleID);
  RemoteExchange(kRequestTextIndexParams, {}, [&](TReplyReader& reader) {
    // With 40 bytes left in the reply, a count of 10 passes and 11 raises the error before any
    // word is read.
    const int32_t count = reader.UnpackI32();
    // Each word is an item of at least 4 bytes: a count beyond them is damage.
    if (count < 0 || count > reader.Remaining() / 4) NUXTORError(NUXTOR_UNCOMPRESS);
    for (int32_t i = 0; i < count; ++i) params->StopWords.Add(reader.UnpackText());
    params->SpaceChars = TextCharSet(reader.UnpackText());
    params->IncludeChars = TextCharSet(reader.UnpackText());
  });
  FTextParams = std::move(params);
  // What was just read is the server's own set, so it holds no local change.
  FTextParamsDirty = false;
}

int32_t TDataCursor::RemoteTransferTable(bool Import, std::string_view FileName, char Delimiter,
                                         const std::vector<std::string>& FieldNames, std::string_view DateFormat,
                                         std::string_view TimeFormat, char DecSeparator, bool Headers,
                                         bool SendProgress) {
  // Columns by field definition; an empty name skips its column.
  std::vector<TFieldDefinition> columns;
  // A skipped column still takes a place as a default definition. The names "ID", "", "Name" give
  // three columns, so the third one in the text still belongs to Name.
  for (const std::string& name : FieldNames)
    columns.push_back(name.empty() ? TFieldDefinition() : GetFieldDefinitionByName(name));
  // Taken before the request, because an import's result is a difference: 120 records before and
  // 150 after give 30.
  const int32_t before = FDataTable->GetRecordCount();
  RemotePositioning(Import ? kRequestImportTable : kRequestExportTable, [&](TRemoteCodec& codec) {
    // The position goes first so that the server's cursor stands where the client's does before
    // the transfer starts.
    PackPosition(codec);
    codec.PackString(FileName);
    // 8-bit characters travel as 2-byte values, the character first.
    codec.PackU16(static_cast<uint8_t>(Delimiter));
    codec.PackU16(static_cast<uint16_t>(columns.size()));
    for (const TFieldDefinition& column : columns) PackFieldDefinitionItem(codec, column);
    codec.PackString(DateFormat);
    codec.PackString(TimeFormat);
    // The cast to an unsigned byte comes first because char may be signed: 0xE9 would otherwise
    // widen to 65513 instead of 233.
    codec.PackU16(static_cast<uint8_t>(DecSeparator));
    codec.PackBool(Headers);
    codec.PackBool(SendProgress);
  });
  // The reply carries no count: what the table gained, or what the cursor
  // delivers.
  return Import ? FDataTable->GetRecordCount() - before : GetRecordCount();
}

void TDataCursor::RemoteSaveToStream(std::vector<uint8_t>& DestBuffer, uint8_t Mode, bool SendProgress) {
  RemoteExchange(
      kRequestSaveToStream,
      [&](TRemoteCodec& codec) {
        PackPosition(codec);
        codec.PackU8(Mode);
        codec.PackBool(SendProgress);
      },
      [&](TReplyReader& reader) {
        // The size comes twice, as this number and as the length of the byte item after it, and
        // the two must agree.
        const int32_t size = reader.UnpackI32();
        reader.UnpackBytes(DestBuffer);
        if (size < 0 || static_cast<size_t>(size) != DestBuffer.size()) NUXTORError(NUXTOR_UNCOMPRESS);
        // The stream comes ahead of the cursor information in this reply, so the information is
        // unpacked here, last, to keep the position in step with the server.
        UnpackCursorInfo(reader);
      });
}

void TDataCursor::RemoteLoadFromStream(const uint8_t* SourceBuffer, int64_t SourceBufferSize, uint8_t Mode,
                                       bool SendProgress) {
  // The size travels as a signed 32-bit number. 2147483647 bytes still pass, and one more raises
  // the error before any request is made.
  if (SourceBufferSize < 0 || SourceBufferSize > std::numeric_limits<int32_t>::max()) RaiseError(NUXTOR_LOADSTREAMERROR);
  RemotePositioning(kRequestLoadFromStream, [&](TRemoteCodec& codec) {
    PackPosition(codec);
    codec.PackI32(static_cast<int32_t>(SourceBufferSize));
    codec.Pack(SourceBuffer, static_cast<size_t>(SourceBufferSize));
    codec.PackU8(Mode);
    codec.PackBool(SendProgress);
    codec.PackBool(false);  // no cached-update errors: the cursor keeps none
  });
}

}  // namespace nuxtor
