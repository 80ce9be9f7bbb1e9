// Request 1251: a server procedure run for the client's session. The
// parameters come in as a parameter block with its BLOB copies, the host's
// procedure hook runs them (none installed: no results), its progress goes
// to the client as interim replies, and the results go back as a block.
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/remote/data_server.h"
#include "engine/remote/server_thread.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/data_session.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/parameter_block.h"
#include "engine/storage/remote_session.h"

namespace nuxtor {

namespace {

constexpr uint16_t kCallbackProcedureProgress = 7;

// Routes the progress of the running procedure to the client for the
// length of one call, and takes the route down again on every path.
class TProcedureProgressRoute {
 public:
  using TSend = std::function<void(std::string_view status, uint16_t percent, bool& abort)>;
  TProcedureProgressRoute(TRemoteSession& remote, TSend send) : FRemote(remote), FSend(std::move(send)) {
    FRemote.SetProcedureProgressCallback(this, &Report);
  }
  ~TProcedureProgressRoute() { FRemote.SetProcedureProgressCallback(nullptr, nullptr); }
  TProcedureProgressRoute(const TProcedureProgressRoute&) = delete;
  TProcedureProgressRoute& operator=(const TProcedureProgressRoute&) = delete;

 private:
  static void Report(void* client_data, std::string_view status, uint16_t percent, bool& abort) {
    static_cast<TProcedureProgressRoute*>(client_data)->FSend(status, percent, abort);
  }
  TRemoteSession& FRemote;
  TSend FSend;
};

}  // namespace

void TServerThread::DoProcedure() {
  const std::string name = FCodec.UnpackText();
  TDataEngine& engine = *FDataServer->Engine();
  if (!FDataServer->Config().CheckForProcedure(SessionUserName(), name)) {
    engine.RaiseError(NUXTOR_REMOTENOPROC, "", SessionUserName(), "", "", "", "", "", name, "", 0, 0);
  }
  TParameterBlock parameters;
  UnpackParameterBlock(FCodec, parameters);
  TDataSession& session = *FSession->FDataSession;
  TParameterBlock results;
  {
    TProcedureProgressRoute route(session.Remote(), [this](std::string_view status, uint16_t percent, bool& abort) {
      const bool answered = SendCallback(
          kCallbackProcedureProgress,
          [&] {
            FCodec.PackString(status);
            FCodec.PackU16(percent);
            FCodec.PackBool(abort);
          },
          true);
      // No answer (the client is gone or silent): the procedure stops.
      abort = answered ? FCodec.UnpackBool() : true;
    });
    engine.ServerProcedure(&session, name, parameters, results);
  }
  BeginReply(0);
  PackParameterBlock(FCodec, results);
  EndReply();
}

}  // namespace nuxtor
