/*
 * Manages the one engine instance and the default objects a process shares, and converts values to
 * and from SQL text. Constructing a TNUXTOREngine creates or joins the shared instance and raises
 * a use count; the destructor that brings the count to zero deletes the instance. Engine(),
 * EngineInstance() and Session() build what is missing on demand, and a session can be created
 * only after SetSessionFactory has installed a factory. The shared state is a function-local
 * static behind a recursive lock, and its destructor frees the defaults at exit. The text readers
 * convert UTF-8 to Windows-1252 before parsing.
 */
#include "engine/dataset/engine_component.h"

#include <mutex>

#include "engine/dataset/ansi_text.h"
#include "engine/storage/convert_error.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/text_forms.h"
#include "engine/storage/text_helpers.h"

namespace nuxtor {

namespace {

// The unit's globals; every change under `section`.
struct TUnitState {
  // Recursive because the locked functions nest: Session() calls Engine(), whose new component
  // locks again in its constructor, and deleting the last component reaches ForgetSession()
  // through the instance's FreeAllSessions().
  std::recursive_mutex section;
  TNUXTOREngineInstance* FEngineInstance = nullptr;
  TNUXTOREngine* FEngine = nullptr;
  TRegisteredSession* FSession = nullptr;
  int32_t FEngineUseCount = 0;
  TSessionFactory factory;

  // The members are still alive while this body runs, so FreeDefaultComponents() can lock
  // `section` and read the pointers through State().
  ~TUnitState() { FreeDefaultComponents(); }
};

TUnitState& State() {
  // The engine object is created first so that it is destroyed last: the
  // components freed at exit still stop it.
  DataEngine();
  static TUnitState state;
  return state;
}

// Reads `value` with an ANSI reader; a failure quotes the caller's UTF-8
// text, not its Windows-1252 form.
template <typename Reader>
auto ReadAnsi(std::string_view value, std::string_view message, Reader read) {
  try {
    return read(Utf8ToAnsi(value));
  } catch (const EConvertError&) {
    // Catches failures of the conversion as well as of the reader. AnsiStrToDate("abc") ends here
    // with the message 'abc' is not a valid date.
    ConvertErrorFmt(message, {value});
  }
}

}  // namespace

// ---- Lifetime ------------------------------------------------------------------------

TNUXTOREngine::TNUXTOREngine(TComponent* owner) : TComponent(owner) {
  TUnitState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.section);
  // Created before the count is raised, so an instance whose constructor throws leaves both the
  // pointer and the count as they were.
  if (state.FEngineInstance == nullptr) state.FEngineInstance = new TNUXTOREngineInstance();
  FInstance = state.FEngineInstance;
  ++state.FEngineUseCount;
}

TNUXTOREngine::~TNUXTOREngine() {
  TUnitState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.section);
  // The unit's own component may be deleted directly by a caller; clearing the pointer makes the
  // next Engine() call build a new one.
  if (state.FEngine == this) state.FEngine = nullptr;
  // With two components alive the count goes from 2 to 1 and the instance stays; freeing the
  // second brings it to 0 and deletes the instance.
  if (--state.FEngineUseCount == 0) {
    delete state.FEngineInstance;
    state.FEngineInstance = nullptr;
  }
}

TNUXTOREngine* Engine() {
  TUnitState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.section);
  if (state.FEngine == nullptr) state.FEngine = new TNUXTOREngine();
  return state.FEngine;
}

TNUXTOREngineInstance* EngineInstance() {
  TUnitState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.section);
  if (state.FEngineInstance == nullptr) Engine();
  return state.FEngineInstance;
}

TRegisteredSession* Session() {
  TUnitState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.section);
  if (state.FSession == nullptr) {
    // Makes sure a unit component, and with it an engine instance, exists before the factory runs.
    Engine();
    TRegisteredSession* session = CreateSessionComponent();
    session->SetSessionName("Default");
    state.FSession = session;
  }
  return state.FSession;
}

TRegisteredSession* DefaultNUXTORSession() { return Session(); }

void SetSessionFactory(TSessionFactory factory) {
  TUnitState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.section);
  state.factory = std::move(factory);
}

TRegisteredSession* CreateSessionComponent() {
  TUnitState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.section);
  // The raise leaves the function, so an empty factory is never called.
  if (!state.factory) DataEngine()->RaiseUnsupported("session components");
  return state.factory();
}

void ForgetSession(TRegisteredSession* session) {
  TUnitState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.section);
  // Compares addresses without touching the session, so it can be called while the session is
  // being destroyed. Sessions other than the default one change nothing.
  if (state.FSession == session) state.FSession = nullptr;
}

void FreeDefaultComponents() {
  TUnitState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.section);
  // A session removes itself from the registry (and so from FSession) when
  // it is freed; clearing first keeps a session that does not from being
  // freed twice.
  TRegisteredSession* session = std::exchange(state.FSession, nullptr);
  if (session != nullptr && state.FEngineInstance != nullptr) state.FEngineInstance->RemoveSession(session);
  delete session;
  // Comes after the session because this may be the last component, and its destructor would then
  // delete the instance. Other live components keep the instance going.
  delete std::exchange(state.FEngine, nullptr);
}

// ---- Text conversions ------------------------------------------------------------------

// ConvertToLiteral changes only quotes and bytes below 32, which UTF-8 never
// uses inside a character, so the UTF-8 text goes through whole and keeps
// characters the code page lacks.
std::string TNUXTOREngine::QuotedSQLStr(std::string_view value) { return ConvertToLiteral(value); }

std::string TNUXTOREngine::DateToAnsiStr(TDateTime value) { return AnsiDateToStr(value); }

std::string TNUXTOREngine::TimeToAnsiStr(TDateTime value, bool military_time) {
  return AnsiTimeToStr(value, military_time);
}

std::string TNUXTOREngine::DateTimeToAnsiStr(TDateTime value, bool military_time) {
  return AnsiDateTimeToStr(value, military_time);
}

TDateTime TNUXTOREngine::AnsiStrToDate(std::string_view value) {
  return ReadAnsi(value, "'%s' is not a valid date", [](const std::string& text) { return StrToAnsiDate(text); });
}

TDateTime TNUXTOREngine::AnsiStrToTime(std::string_view value) {
  return ReadAnsi(value, "'%s' is not a valid time", [](const std::string& text) { return StrToAnsiTime(text); });
}

TDateTime TNUXTOREngine::AnsiStrToDateTime(std::string_view value) {
  return ReadAnsi(value, "'%s' is not a valid date and time",
                  [](const std::string& text) { return StrToAnsiDateTime(text); });
}

std::string TNUXTOREngine::BooleanToAnsiStr(bool value) { return AnsiBooleanToStr(value); }

bool TNUXTOREngine::AnsiStrToBoolean(std::string_view value) {
  return ReadAnsi(value, "'%s' is not a valid boolean",
                  [](const std::string& text) { return StrToAnsiBoolean(text); });
}

std::string TNUXTOREngine::FloatToAnsiStr(double value) { return AnsiFloatToStr(value); }

double TNUXTOREngine::AnsiStrToFloat(std::string_view value) {
  return ReadAnsi(value, "'%s' is not a valid floating point value",
                  [](const std::string& text) { return StrToAnsiFloat(text); });
}

std::string TNUXTOREngine::CurrToAnsiStr(Currency value) { return AnsiCurrToStr(value.Scaled()); }

// The reader's result is already in Currency's scaled form, so FromScaled takes it without a
// detour through double.
Currency TNUXTOREngine::AnsiStrToCurr(std::string_view value) {
  return ReadAnsi(value, "'%s' is not a valid floating point value",
                  [](const std::string& text) { return Currency::FromScaled(StrToAnsiCurr(text)); });
}

}  // namespace nuxtor
