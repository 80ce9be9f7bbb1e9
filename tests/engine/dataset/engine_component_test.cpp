#include "engine/dataset/engine_component.h"

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/nuxtor_string_list.h"
#include "engine/storage/convert_error.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/date_time_parts.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/number_helpers.h"

namespace nuxtor {
namespace {

// Stands in for the session component: registers itself when created,
// leaves the registry when freed, and logs what the registry asks of it.
class StandInSession : public TComponent, public TRegisteredSession {
 public:
  explicit StandInSession(std::vector<std::string>* log = nullptr, TComponent* owner = nullptr)
      : TComponent(owner), log_(log) {
    // At this point the name is still empty: the registry takes the session first, and its creator
    // names it afterwards.
    EngineInstance()->AddSession(this);
  }
  ~StandInSession() override {
    // Logged before leaving the registry, while the name is still alive.
    if (log_ != nullptr) log_->push_back("free " + name_);
    EngineInstance()->RemoveSession(this);
  }
  std::string GetSessionName() const override { return name_; }
  void SetSessionName(std::string_view name) override { name_ = std::string(name); }
  void SetActive(bool value) override {
    active = value;
    if (log_ != nullptr) log_->push_back((value ? "open " : "close ") + name_);
  }
  void SetDefault(bool value) override { is_default = value; }

  bool active = false;
  bool is_default = false;

 private:
  // Null for sessions that log nothing. Otherwise the vector belongs to the test and must outlive
  // the session, whose destructor still writes to it.
  std::vector<std::string>* log_;
  std::string name_;
};

// The caller gets no ownership guard: the session lives until it is deleted or FreeAllSessions
// frees it.
StandInSession* Named(const std::string& name, std::vector<std::string>* log = nullptr) {
  auto* session = new StandInSession(log);
  session->SetSessionName(name);
  return session;
}

// Each test starts with no engine component, no default session and the
// stand-in factory, and ends the same way.
class EngineComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeDefaultComponents();
    // Session() and OpenSession get new sessions from here; these have no log, which matters where
    // a test checks one.
    SetSessionFactory([] { return new StandInSession(); });
  }
  void TearDown() override {
    // Frees the sessions before the factory is taken away.
    FreeDefaultComponents();
    SetSessionFactory(nullptr);
  }
};

TEST_F(EngineComponentTest, ComponentsShareOneInstanceUntilTheLastIsFreed) {
  auto first = std::make_unique<TNUXTOREngine>();
  auto second = std::make_unique<TNUXTOREngine>();
  EXPECT_EQ(&first->Instance(), &second->Instance());
  EXPECT_EQ(EngineInstance(), &first->Instance());
  // Written through one component and read through the other: the settings live in the shared
  // instance. An extension given without a dot gets one, and its case is kept.
  second->SetLockFileName("empresa.lck");
  second->SetTableDataExtension("DAT");
  EXPECT_EQ(first->LockFileName(), "empresa.lck");
  EXPECT_EQ(first->TableDataExtension(), ".DAT");

  first.reset();
  EXPECT_EQ(second->LockFileName(), "empresa.lck") << "the instance lives while a component does";
  second.reset();

  // A fresh instance, and the engine object it shows uses the same values.
  TNUXTOREngine third;
  // The default is back instead of "empresa.lck", which shows that the instance ended with its
  // last component.
  EXPECT_EQ(third.LockFileName(), "nuxtor.lck");
  EXPECT_EQ(third.TableDataExtension(), ".dat");
  EXPECT_EQ(DataEngine()->DataExtension(), ".dat");
  EXPECT_EQ(third.MaxTableIndexBufferSize(), 65536);
  EXPECT_TRUE(third.FilterRecordCounts());
}

TEST_F(EngineComponentTest, TheUnitsEngineAndDefaultSessionComeOnFirstUse) {
  TNUXTOREngine* engine = Engine();
  EXPECT_EQ(Engine(), engine);
  TRegisteredSession* session = Session();
  EXPECT_EQ(DefaultNUXTORSession(), session);
  EXPECT_EQ(session->GetSessionName(), "Default");
  EXPECT_TRUE(static_cast<StandInSession*>(session)->is_default);

  // Freed with its instance, the default session is created again on use.
  FreeDefaultComponents();
  // Checks only for a live engine; the new one may lie at the same address as the freed one, so
  // comparing pointers would prove nothing.
  EXPECT_NE(Engine(), nullptr);
  EXPECT_EQ(Session()->GetSessionName(), "Default");
}

TEST_F(EngineComponentTest, WithoutASessionComponentSessionsAreUnsupported) {
  SetSessionFactory(nullptr);
  // Three routes that would each need a session to be created; the empty name stands for the
  // default one. Without a factory each must raise the same error.
  for (const std::function<void()>& use : std::vector<std::function<void()>>{
           [] { Session(); }, [] { Engine()->OpenSession("Ventas"); }, [] { Engine()->FindSession(""); }}) {
    try {
      use();
      ADD_FAILURE() << "a session without its component";
    } catch (const ENUXTOREngineError& error) {
      EXPECT_EQ(error.ErrorCode, 11308);
    }
  }
}

TEST_F(EngineComponentTest, SessionRegistry) {
  TNUXTOREngine* engine = Engine();
  std::vector<std::string> log;
  // Requested first, so the default session takes index 0. It comes from the factory without a
  // log, so closing or freeing it leaves no line below.
  StandInSession* main = static_cast<StandInSession*>(Session());
  StandInSession* ventas = Named("Ventas", &log);
  StandInSession* compras = Named("Compras", &log);
  EXPECT_FALSE(ventas->is_default);

  // Both the empty name and "default" in any case lead to the default session.
  EXPECT_EQ(engine->FindSession(""), main);
  EXPECT_EQ(engine->FindSession("default"), main);
  EXPECT_EQ(engine->FindSession("VENTAS"), ventas);
  // An unknown name gives null here, while GetSessionByName raises an error for one.
  EXPECT_EQ(engine->FindSession("Nomina"), nullptr);
  EXPECT_EQ(engine->GetSessionByName("compras"), compras);
  try {
    engine->GetSessionByName("Nómina");
    ADD_FAILURE();
  } catch (const EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "Session name 'Nómina' is not valid");
  }
  // The old entry must disappear: the call replaces the list's contents rather than appending.
  std::vector<std::string> names{"stale"};
  engine->GetSessionNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Default", "Ventas", "Compras"}));
  EXPECT_EQ(engine->SessionCount(), 3);
  EXPECT_EQ(engine->Sessions(1), ventas);
  EXPECT_EQ(engine->SessionList(), (std::vector<TRegisteredSession*>{main, ventas, compras}));

  // OpenSession finds a session by name or creates it, and opens it.
  EXPECT_EQ(engine->OpenSession("ventas"), ventas);
  // No session has this name, so one is created through the factory, registered as the fourth and
  // opened.
  TRegisteredSession* created = engine->OpenSession("Caja");
  EXPECT_EQ(created->GetSessionName(), "Caja");
  EXPECT_TRUE(static_cast<StandInSession*>(created)->active);
  EXPECT_EQ(engine->SessionCount(), 4);

  // Stopping the engine closes the sessions, last registered first.
  engine->SetActive(true);
  // Drops the earlier openings. Caja is closed too but has no log, so only Compras and Ventas
  // appear.
  log.clear();
  engine->SetActive(false);
  EXPECT_EQ(log, (std::vector<std::string>{"close Compras", "close Ventas"}));

  // A direct delete is enough, as the destructor removes the session from the registry.
  delete ventas;
  EXPECT_EQ(engine->FindSession("Ventas"), nullptr);
  log.clear();
  // Frees the default session too, so `main`, `compras` and `created` must not be used from here
  // on. It also ends the last session that writes to the local `log`.
  engine->FreeAllSessions();
  EXPECT_EQ(log, (std::vector<std::string>{"free Compras"}));
  EXPECT_EQ(engine->SessionCount(), 0);
  EXPECT_EQ(Session()->GetSessionName(), "Default") << "the freed default session comes back on use";
}

TEST_F(EngineComponentTest, AnOwnedSessionLeavesTheRegistryWithItsOwner) {
  auto module = std::make_unique<TComponent>();
  // Not leaked: the module is its owner and deletes it.
  auto* owned = new StandInSession(nullptr, module.get());
  owned->SetSessionName("Modulo");
  EXPECT_EQ(Engine()->FindSession("Modulo"), owned);
  module.reset();
  EXPECT_EQ(Engine()->FindSession("Modulo"), nullptr);
}

TEST_F(EngineComponentTest, SessionNumbersTakeTheLowestFree) {
  TNUXTOREngine* engine = Engine();
  EXPECT_EQ(engine->GetSessionNumber(), 0);
  EXPECT_EQ(engine->GetSessionNumber(), 1);
  EXPECT_EQ(engine->GetSessionNumber(), 2);
  // Of the numbers 0, 1 and 2 handed out, only 1 comes back. Returning -1 or 40, which were not
  // handed out, changes nothing, so the next numbers are 1 and then 3.
  engine->PutSessionNumber(1);
  engine->PutSessionNumber(-1);
  engine->PutSessionNumber(40);
  EXPECT_EQ(engine->GetSessionNumber(), 1);
  EXPECT_EQ(engine->GetSessionNumber(), 3);
}

TEST_F(EngineComponentTest, ExtensionsNamingTheSameFileAreRefused) {
  TNUXTOREngine* engine = Engine();
  // Each setter asks for an extension another kind of table file already has. The comparison
  // ignores case and a missing dot, so ".DAT" meets ".dat" and "idx" meets ".idx".
  const std::function<void()> clashes[] = {
      [&] { engine->SetTableIndexExtension(".DAT"); },
      [&] { engine->SetTableBlobBackupExtension("idx"); },
      [&] { engine->SetTableDataUpgradeExtension(".Blb"); },
      [&] { engine->SetTableDataExtension(".ibk"); },
  };
  for (const auto& clash : clashes) {
    try {
      clash();
      ADD_FAILURE() << "two table files under one extension";
    } catch (const EDatabaseError& error) {
      EXPECT_NE(std::string(error.what()).find("is already in use"), std::string::npos) << error.what();
    }
  }
  // A refused change leaves the old value both in the component and in the engine object behind
  // it.
  EXPECT_EQ(engine->TableIndexExtension(), ".idx");
  EXPECT_EQ(DataEngine()->IndexExtension(), ".idx");
  EXPECT_EQ(engine->TableBlobBackupExtension(), ".bbk");

  // The temporary files may share the others' extensions, and an extension
  // may be set to its own value in another case.
  EXPECT_NO_THROW(engine->SetTableBlobTempExtension(".dat"));
  EXPECT_NO_THROW(engine->SetTableDataExtension(".DAT"));
  EXPECT_EQ(DataEngine()->DataExtension(), ".DAT");
}

TEST_F(EngineComponentTest, FullTextWordListsAndDefaults) {
  TNUXTOREngine* engine = Engine();
  TNUXTORStringList words;
  // "-" is a space character, the apostrophe belongs to neither set.
  engine->BuildWordList("Clientes", "Notas", false, true, "abcdefghijklmnopqrstuvwxyz", " -", words,
                        "don't stop, e-mail e");
  // The hyphen splits "e-mail" into "e" and "mail", and the apostrophe drops out of "don't". With
  // the last "e" that word occurs twice, so it is stored once with a count of 2. The words come
  // out sorted.
  ASSERT_EQ(words.Count(), 4);
  EXPECT_EQ(words.Strings(0), "dont");
  EXPECT_EQ(words.Strings(1), "e");
  EXPECT_EQ(words.Objects(1), 2);
  EXPECT_EQ(words.Strings(2), "mail");
  EXPECT_EQ(words.Strings(3), "stop");  // the comma is dropped, as the apostrophe
  std::string spaces;
  std::string includes;
  engine->GetDefaultTextIndexParams(words, spaces, includes);
  // The same list is passed again, and the four words from before are replaced, not added to.
  EXPECT_EQ(words.Count(), 22);
  EXPECT_EQ(words.Strings(0), "A");
  EXPECT_EQ(spaces.substr(spaces.size() - 2), "\\`");
  EXPECT_NE(includes.find("_"), std::string::npos);
  EXPECT_EQ(includes.find("'"), std::string::npos);
}

TEST_F(EngineComponentTest, LocalesAnswerWhetherOrNotTheEngineRuns) {
  TNUXTOREngine* engine = Engine();
  for (bool active : {false, true}) {
    engine->SetActive(active);
    SCOPED_TRACE(active);
    EXPECT_TRUE(engine->IsValidLocale(0));
    EXPECT_FALSE(engine->IsValidLocale(12345));
    std::vector<std::pair<std::string, int32_t>> names;
    engine->GetLocaleNames(names);
    // Stops the test here if it fails, because names[1] is read next.
    ASSERT_GT(names.size(), 1u);
    EXPECT_EQ(names[0], (std::pair<std::string, int32_t>{"ANSI Standard", 0}));
    // Which locale comes second depends on the machine, so the test checks that its name and
    // number lead to each other rather than naming one.
    const auto& [name, id] = names[1];
    EXPECT_TRUE(engine->IsValidLocale(id));
    EXPECT_EQ(engine->ConvertIDToLocaleConstant(id), name);
    EXPECT_EQ(engine->ConvertLocaleConstantToID(name), id);
    EXPECT_TRUE(engine->IsValidLocaleConstant("ansi standard"));
    // An unknown name gives 0, which is also the number of "ANSI Standard"; the result alone
    // cannot tell the two apart.
    EXPECT_EQ(engine->ConvertLocaleConstantToID("Klingon"), 0);
  }
  engine->SetActive(false);
}

// ---- Text conversions ----------------------------------------------------------------

TDateTime Moment(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
             int32_t millisecond) {
  TDateTime date = 0, time = 0;
  EXPECT_TRUE(TryEncodeDate(year, month, day, date));
  EXPECT_TRUE(TryEncodeTime(hour, minute, second, millisecond, time));
  return date + time;
}

TEST(EngineConversions, QuotedSQLStr) {
  // A control character cannot stand inside the quotes, so the literal is closed, the character
  // added by its number, and a new literal opened.
  EXPECT_EQ(TNUXTOREngine::QuotedSQLStr("a\rb"), "'a'+#13+'b'");
  EXPECT_EQ(TNUXTOREngine::QuotedSQLStr("O'Brien"), "'O''Brien'");
  EXPECT_EQ(TNUXTOREngine::QuotedSQLStr("Año"), "'Año'");
  EXPECT_EQ(TNUXTOREngine::QuotedSQLStr(""), "''");
  // Text that begins with a control character gets an empty literal first, so the expression still
  // starts with a string.
  EXPECT_EQ(TNUXTOREngine::QuotedSQLStr("\t中"), "''+#9+'中'") << "nothing the code page lacks is lost";
}

TEST(EngineConversions, DatesAndTimes) {
  EXPECT_EQ(TNUXTOREngine::DateToAnsiStr(Moment(2026, 3, 7, 0, 0, 0, 0)), "2026-03-07");
  // Seconds are left out when seconds and milliseconds are both zero, but 13:05:00.040 keeps its
  // zero seconds because the milliseconds need them. A quarter past midnight is 12:15 AM, or 00:15
  // in military form.
  struct Case {
    TDateTime value;
    bool military;
    const char* text;
  } cases[] = {
      {Moment(2026, 1, 1, 0, 15, 0, 0), false, "12:15 AM"},
      {Moment(2026, 1, 1, 0, 15, 0, 0), true, "00:15"},
      {Moment(2026, 1, 1, 13, 5, 9, 0), false, "01:05:09 PM"},
      {Moment(2026, 1, 1, 13, 5, 9, 40), true, "13:05:09.040"},
      {Moment(2026, 1, 1, 13, 5, 0, 40), true, "13:05:00.040"},
  };
  for (const Case& c : cases) EXPECT_EQ(TNUXTOREngine::TimeToAnsiStr(c.value, c.military), c.text);
  EXPECT_EQ(TNUXTOREngine::DateTimeToAnsiStr(Moment(2026, 12, 31, 23, 59, 0, 0), false), "2026-12-31 11:59 PM");

  EXPECT_DOUBLE_EQ(TNUXTOREngine::AnsiStrToDate("2026-03-07"), Moment(2026, 3, 7, 0, 0, 0, 0));
  // 1899-12-30 is day zero of TDateTime, so this moment is the bare time. The tolerance of 1e-9
  // days is under a tenth of a millisecond.
  EXPECT_NEAR(TNUXTOREngine::AnsiStrToTime("12:15 am"), Moment(1899, 12, 30, 0, 15, 0, 0), 1e-9);
  EXPECT_NEAR(TNUXTOREngine::AnsiStrToTime("01:05:09 PM"), Moment(1899, 12, 30, 13, 5, 9, 0), 1e-9);
  EXPECT_NEAR(TNUXTOREngine::AnsiStrToDateTime("2026-12-31 11:59 PM"), Moment(2026, 12, 31, 23, 59, 0, 0), 1e-9);
}

TEST(EngineConversions, BooleansNumbersAndAmounts) {
  EXPECT_EQ(TNUXTOREngine::BooleanToAnsiStr(true), "True");
  EXPECT_FALSE(TNUXTOREngine::AnsiStrToBoolean("fAlSe"));
  EXPECT_EQ(TNUXTOREngine::FloatToAnsiStr(1.5), "1.5");
  EXPECT_EQ(TNUXTOREngine::FloatToAnsiStr(1e20), "1E20");
  EXPECT_DOUBLE_EQ(TNUXTOREngine::AnsiStrToFloat("-2.25"), -2.25);
  EXPECT_EQ(TNUXTOREngine::CurrToAnsiStr(Curr("1234.5600")), "1234.56");
  EXPECT_EQ(TNUXTOREngine::CurrToAnsiStr(Curr("-0.0001")), "-0.0001");
  // The largest amount: 9223372036854775807 ten-thousandths. Its 19 digits do not fit in a double,
  // so the text must be read as an integer.
  EXPECT_EQ(TNUXTOREngine::AnsiStrToCurr("922337203685477.5807"), Currency::FromScaled(INT64_MAX));
  EXPECT_EQ(TNUXTOREngine::AnsiStrToCurr("0.1"), Curr("0.1")) << "exact, never through a double";
}

TEST(EngineConversions, FailuresQuoteTheTextGiven) {
  // The message quotes the whole input, even where only the date half of a date and time is wrong.
  struct Case {
    std::function<void()> read;
    const char* message;
  } cases[] = {
      {[] { TNUXTOREngine::AnsiStrToDate("31/12/2026"); }, "'31/12/2026' is not a valid date"},
      {[] { TNUXTOREngine::AnsiStrToTime("medianoche"); }, "'medianoche' is not a valid time"},
      {[] { TNUXTOREngine::AnsiStrToDateTime("2026-13-01 10:00"); }, "'2026-13-01 10:00' is not a valid date and time"},
      {[] { TNUXTOREngine::AnsiStrToBoolean("Sí"); }, "'Sí' is not a valid boolean"},
      {[] { TNUXTOREngine::AnsiStrToFloat("1,5"); }, "'1,5' is not a valid floating point value"},
      {[] { TNUXTOREngine::AnsiStrToCurr("1e400"); }, "'1e400' is not a valid floating point value"},
  };
  for (const Case& c : cases) {
    try {
      c.read();
      ADD_FAILURE() << c.message;
    } catch (const EConvertError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

// A Spanish desktop sets a comma as the C library's decimal separator; SQL
// texts must not follow it.
TEST(EngineConversions, NumbersIgnoreTheProcessLocale) {
  // Copied at once, since a later setlocale call may overwrite the string the pointer refers to.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  const char* comma_locale = nullptr;
  for (const char* name : {"es_ES.UTF-8", "es_VE.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", "es_ES.utf8", "de_DE"}) {
    // Null means the locale is not installed. One without a comma is passed over, and the first
    // match stays set for the conversions below.
    if (std::setlocale(LC_ALL, name) != nullptr && *std::localeconv()->decimal_point == ',') {
      comma_locale = name;
      break;
    }
  }
  if (comma_locale == nullptr) {
    // Needed even without a match, because the loop may have left a locale with a decimal point
    // active.
    std::setlocale(LC_ALL, previous.c_str());
    GTEST_SKIP() << "no locale with a decimal comma on this machine";
  }
  // The results are only collected under the comma locale and checked after the old one is back,
  // so a failed check cannot leave the process in a foreign locale.
  const std::string written = TNUXTOREngine::FloatToAnsiStr(1.5);
  const std::string big = TNUXTOREngine::FloatToAnsiStr(-2.5e-7);
  const double read = TNUXTOREngine::AnsiStrToFloat("0.25");
  const std::string helper = FloatToString(1.5);
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_EQ(written, "1.5") << comma_locale;
  EXPECT_EQ(big, "-2.5E-7");
  EXPECT_DOUBLE_EQ(read, 0.25);
  EXPECT_EQ(helper, "1.5");
}

}  // namespace
}  // namespace nuxtor
