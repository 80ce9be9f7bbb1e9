/*
 * Gives the engine its database server and reads back the listening port, or 0 when the engine's
 * server is not a TDatabaseServer.
 */
#include "tests/engine/dataset/procedure_server_access.h"

#include "engine/remote/data_server.h"
#include "engine/storage/data_engine.h"

namespace nuxtor::session_test {

void InstallTestServer(TDataEngine& engine) { InstallDataServer(engine); }

int32_t ServerMainPort(TDataEngine& engine) {
  auto* server = dynamic_cast<TDatabaseServer*>(engine.Server());
  return server != nullptr ? server->MainPort() : 0;
}

}  // namespace nuxtor::session_test
