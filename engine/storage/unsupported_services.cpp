// Stand-ins for the subsystems that fill the engine's seams: until the real
// one is installed, every request that needs it fails with the engine's
// error for an unsupported request, naming what is missing in the message.
#include "engine/storage/data_engine.h"
#include "engine/storage/error_codes.h"
#include "engine/storage/expression_services.h"
#include "engine/storage/remote_connection.h"

namespace nuxtor {

namespace {

// The attribute lets overrides with a result, such as ReceiveSome, end without a return statement.
// It relies on the engine's RaiseUnsupported throwing every time, since returning from a noreturn
// function is undefined behaviour.
[[noreturn]] void RaiseUnsupported(std::string_view what) { DataEngine()->RaiseUnsupported(what); }

constexpr std::string_view kNoRemoteClient = "remote client not available";
constexpr std::string_view kNoExpressionEngine = "expression engine not available";

// A connection that is permanently closed. Connecting and moving data raise the error, while
// asking for its state or closing it succeeds quietly, so callers can query it or clean up without
// handling an exception.
class TUnsupportedRemoteConnection final : public TRemoteConnection {
 public:
  bool Connected() const override { return false; }
  void Connect(const TRemoteEndpoint&) override { RaiseUnsupported(kNoRemoteClient); }
  void Disconnect() override {}
  void Send(const uint8_t*, size_t) override { RaiseUnsupported(kNoRemoteClient); }
  void Receive(uint8_t*, size_t, int32_t) override { RaiseUnsupported(kNoRemoteClient); }
  // Reports that nothing arrived, at once and without waiting for the given time; a loop that
  // polls on this result alone would spin.
  bool WaitForData(int32_t) override { return false; }
  size_t ReceiveSome(uint8_t*, size_t) override { RaiseUnsupported(kNoRemoteClient); }
};

// Raises for anything that needs a real expression. The exceptions are freeing a null tree and
// unpacking zero bytes, which let an absent expression pass through.
class TUnsupportedExpressionServices final : public TExpressionServices {
 public:
  TExpToken* ParseExpression(std::string_view, int32_t, int32_t, bool, const TExpressionErrorContext&) override {
    RaiseUnsupported(kNoExpressionEngine);
  }
  void VerifyExpression(TExpToken*, void*, TExpressionFieldResolver, int32_t, int32_t,
                        const TExpressionErrorContext&) override {
    RaiseUnsupported(kNoExpressionEngine);
  }
  void EvaluateExpressionToken(TExpToken*, const uint8_t*, void*, TExpressionFieldValue, uint32_t) override {
    RaiseUnsupported(kNoExpressionEngine);
  }
  // No tree can exist without the expression engine; only "none" comes here.
  void FreeExpressionTokens(TExpToken*& tree) override {
    if (tree != nullptr) RaiseUnsupported(kNoExpressionEngine);
  }
  std::vector<uint8_t> PackExpressionTokens(const TExpToken*) override { RaiseUnsupported(kNoExpressionEngine); }
  TExpToken* UnpackExpressionTokens(const uint8_t*, size_t size) override {
    // No bytes stand for no expression, and the null returned here is what FreeExpressionTokens
    // accepts. PackExpressionTokens makes no such exception and raises for a null tree too.
    if (size == 0) return nullptr;
    RaiseUnsupported(kNoExpressionEngine);
  }
  TExpToken* PrepareCursorFilter(std::string_view, TDataCursor&, bool, bool,
                                 const TExpressionErrorContext&) override {
    RaiseUnsupported(kNoExpressionEngine);
  }
  bool EvaluateCursorFilter(TExpToken*, TDataCursor&, const uint8_t*) override {
    RaiseUnsupported(kNoExpressionEngine);
  }
  void DescribeFilter(TExpToken*, TFilterNode&) override { RaiseUnsupported(kNoExpressionEngine); }
  void CalculateField(const void*, TDataCursor&, uint8_t*, const TFieldDefinition&) override {
    RaiseUnsupported(kNoExpressionEngine);
  }
  bool ConvertValue(uint8_t, int32_t, int32_t, uint8_t, int32_t, int32_t, uint8_t*, size_t) override {
    RaiseUnsupported(kNoExpressionEngine);
  }
};

}  // namespace

// The caller owns the result and sees only the interface, as the class is local to this file. The
// object holds no data of its own, so separate instances behave alike.
std::unique_ptr<TRemoteConnection> MakeUnsupportedRemoteConnection() {
  return std::make_unique<TUnsupportedRemoteConnection>();
}

std::unique_ptr<TExpressionServices> MakeUnsupportedExpressionServices() {
  return std::make_unique<TUnsupportedExpressionServices>();
}

}  // namespace nuxtor
