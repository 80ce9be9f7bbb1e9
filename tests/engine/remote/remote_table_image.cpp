/*
 * Builds a real table on disk and turns its headers and definitions into the byte items a scripted
 * server can send, so the client tests get a structure made by the engine's own packers. The
 * fixture constructor installs the remote client, initializes the engine, takes the image through
 * a local session, and only then makes the remote session, aimed at the peer's port. The
 * destructor disconnects first and resets the engine last.
 */
#include "tests/engine/remote/remote_table_image.h"

#include "engine/cursor/data_cursor.h"
#include "engine/remote/client_socket.h"
#include "engine/storage/blob_header.h"
#include "engine/storage/data_directory.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/data_table.h"
#include "engine/storage/field_definition.h"
#include "engine/storage/index_definition.h"
#include "engine/storage/index_header.h"
#include "engine/storage/remote_session.h"
#include "tests/support/temp_dir.h"

using namespace nuxtor;

namespace remote_test {

TTableImage MakeTableImage() {
  // Declared before the session, so it is destroyed after it: the table's files stay in place
  // until the session that opened them is gone. The returned image holds copies only and outlives
  // both.
  kelvo_test::TempDir dir;
  TDataSession local(DataEngine());
  TDataDirectory* database = local.OpenDataDirectory("Local", dir.path(), false, false, false);
  auto* cursor = new TDataCursor(database);  // the database owns it
  cursor->SetTableName("Articulos");
  cursor->SetExclusive(true);
  TTableCreateParams params;
  params.NewIndexPageSize = 4096;
  params.NewBlobBlockSize = 512;
  TFieldDefinition code;
  code.FieldNum = 1;
  code.FieldName = "Codigo";
  code.DataType = kFieldTypeInteger;
  TFieldDefinition name;
  name.FieldNum = 2;
  name.FieldName = "Nombre";
  name.DataType = kFieldTypeString;
  name.Length = 20;
  TFieldDefinition notes;
  notes.FieldNum = 3;
  notes.FieldName = "Notas";
  notes.DataType = kFieldTypeBlob;
  params.FieldDefinitions = {code, name, notes};
  cursor->CreateTable(params, false, true);

  TTableImage image;
  TDataTable* table = cursor->GetDataTable();
  Bytes area(512);
  image.Items.push_back({0});  // read-only
  image.Items.push_back({0});  // marked read-only
  PackDataHeader(table->DataFile().GetHeader(), area.data());
  image.Items.push_back(area);
  image.Items.push_back({});  // password
  for (int32_t position = 1; position <= table->GetFieldCount(); ++position) {
    Bytes definition(768);
    PackFieldDefinition(*table->DataFile().GetFieldDefinitionByPos(position), definition.data(),
                        TFieldPacking::Complete);
    image.Items.push_back(definition);
  }
  // The data header was copied into the list by push_back, so the same 512-byte buffer can take
  // the index header now and the blob header below.
  PackIndexHeader(table->IndexFile().GetHeader(), area.data());
  image.Items.push_back(area);
  for (int32_t position : {0, 31}) {
    Bytes definition(768);
    PackIndexDefinition(table->IndexFile().GetIndexDefinition(position), definition.data());
    image.Items.push_back(definition);
  }
  PackBlobHeader(table->GetBlobHeader(), area.data());
  image.Items.push_back(area);
  image.BookmarkSize = static_cast<size_t>(cursor->GetBookmarkSize());
  image.RecordSize = static_cast<size_t>(cursor->GetRecordSize());
  image.BlobOffset = cursor->GetFieldDefinitionByPos(3).Offset;
  return image;
}

void PackCursorInfo(TRemoteCodec& codec, int32_t sequence, int32_t physical, int32_t count, const Bytes& bookmark,
                    bool bof, bool eof) {
  codec.PackI32(sequence);
  codec.PackI32(physical);
  codec.PackI32(count);
  codec.PackI32(count);  // physical records used
  codec.PackI32(0);      // last auto-increment value
  codec.PackDouble(46000.5);
  codec.PackI32(count);  // total records
  codec.Pack(bookmark.data(), bookmark.size());
  codec.PackBool(bof);
  codec.PackBool(eof);
}

TRemoteClientTest::TRemoteClientTest() {
  // The engine is shared by the whole process; an earlier test may have left it initialized, and
  // the client is installed before Initialize.
  if (DataEngine()->Initialized()) DataEngine()->Reset();
  InstallRemoteClient(*DataEngine());
  DataEngine()->Initialize("");
  image = MakeTableImage();
  NewSession();
}

TRemoteClientTest::~TRemoteClientTest() {
  // Disconnecting before the join lets a script that still waits for a request see the end of the
  // connection instead of sitting out its whole wait.
  if (session) remote().Disconnect();
  peer.Join();
  session.reset();
  DataEngine()->Reset();
}

void TRemoteClientTest::NewSession() {
  // The new session is built before the assignment destroys the old one, so for a moment both
  // exist.
  session = std::make_unique<TDataSession>(DataEngine());
  session->SetIsRemote(true);
  session->SetAddress("127.0.0.1");
  remote().SetPort(peer.Port());
  remote().SetTimeOut(5);
  remote().SetUserName("ab");
  remote().SetPassword("xyz");
}

}  // namespace remote_test
