// A new demo company with its shipped screens (as mkempresa --demo makes
// it), its data modules connected, prompts answered from a queue and
// recorded, application errors recorded: the ground of the master-screen
// tests that drive a screen by its tool buttons and keys.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "core/data/data_modules.h"
#include "core/prompt_service.h"
#include "core/schema/company_installer.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/menu_data_module.h"
#include "core/shell/menu_principal.h"
#include "core/shell/window_factory.h"
#include "engine/dataset/engine_component.h"
#include "engine/dataset/fields.h"
#include "engine/dataset/nuxtor_table.h"
#include "engine/storage/data_engine.h"
#include "engine/storage/engine_error.h"
#include "core/browser/browser_search.h"
#include "core/browser/info_form.h"
#include "masters/main_form_files.h"
#include "masters/master_services.h"
#include "tests/core/core_fixture.h"
#include "tests/documents_posting/posting_fixture.h"
#include "tests/masters_windows/screens_company.h"
#include "tests/support/temp_dir.h"

// The record `code` of a master screen opened, as picked from its recent
// records.
inline void PickRecent(TKelvoMainFormFiles& screen, const std::string& code) {
  screen.Url_Users->clear();
  screen.SearchSource.clear();
  screen.InsertCombo(code, code);
  screen.AllowComboEdit = false;
  screen.Url_Users->setCurrentIndex(0);
  screen.Url_UsersChange();
}

// Runs `open`, which shows a modal TWindow; once that window is active,
// `step` runs in it and `close` ends it. False when it never showed.
template <class TWindow>
bool StepInModal(QObject* owner, const std::function<void(TWindow&)>& step, const std::function<void(TWindow&)>& close,
                 const std::function<void()>& open) {
  bool shown = false;
  auto* poll = new QTimer(owner);
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [&, poll] {
    auto* window = qobject_cast<TWindow*>(QApplication::activeModalWidget());
    if (window == nullptr) return;
    // The keys follow the focus, which only an active window has.
    if (QApplication::activeWindow() != window) {
      window->activateWindow();
      return;
    }
    poll->stop();
    poll->deleteLater();
    shown = true;
    step(*window);
    close(*window);
  });
  poll->start();
  open();
  return shown;
}

class MasterCompanyTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // A test that starts over (TearDown, SetUp) gets a company of its own.
    folder = dir.File("Kelvo" + std::to_string(++installs));
    CopyDemoCompanyWithScreens(folder);
    nuxtor::FreeDefaultComponents();
    nuxtor::DataEngine()->Reset();
    UseCompany(folder);
    modules = std::make_unique<TKelvoDataModules>(terminator);
    ConnectCompany(*modules);
    SetApplicationExceptionHandler([this](std::exception_ptr error) {
      try {
        std::rethrow_exception(error);
      } catch (const nuxtor::EAbort&) {
      } catch (const std::exception& e) {
        errors.push_back(e.what());
      }
    });
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
      prompts.push_back(text);
      if (answers.empty()) return mrOk;
      const TModalResult answer = answers.front();
      answers.pop_front();
      return answer;
    });
    Settings()._MASTERTIMEACTIVE = false;
    ResetBrowserIndex();
  }
  void TearDown() override {
    ResetBrowserIndex();
    screen.reset();
    for (auto& table : tables) table->Close();
    tables.clear();
    SetApplicationExceptionHandler(nullptr);
    ResetMasterServices();
    ResetWindowFactory();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    modules.reset();
    nuxtor::FreeDefaultComponents();
    CoreTest::TearDown();
  }

  // The record browsers share the index last chosen (a search by name in
  // one opens the next on its second index, its list empty until a search):
  // each test starts and ends as a freshly started program does.
  static void ResetBrowserIndex() {
    ActiveIndex = 0;
    FirstIndex = 0;
  }

  // Creates the screen (`make` builds it over the modules) and shows it.
  void Create(const std::function<std::unique_ptr<TKelvoMainFormFiles>(TKelvoDataModules&)>& make) {
    screen = make(*modules);
    screen->AfterCreate();
    ASSERT_FALSE(screen->NoShowForm) << (errors.empty() ? std::string() : errors[0]);
    screen->show();
  }
  template <class Screen>
  Screen& As() {
    return static_cast<Screen&>(*screen);
  }

  // A second table component over a data table (another station's view).
  nuxtor::TNUXTORTable& Open(const std::string& name, const std::string& path = {}) {
    tables.push_back(std::make_unique<nuxtor::TNUXTORTable>());
    const TKelvoSettings& s = Settings();
    modules->SistemaFiles.Openfiles(*tables.back(), name + s.EXTDATOS,
                                    path.empty() ? s.DATABASEPATH + s.DATAPATH : path,
                                    &modules->SistemaFiles.qzDataBaseI, true);
    return *tables.back();
  }
  QLineEdit* Edit(const char* name) { return screen->findChild<QLineEdit*>(name); }
  void Click(int tag) {
    QToolButton* button = screen->ToolButton(tag);
    ASSERT_NE(button, nullptr) << tag;
    ASSERT_TRUE(button->isEnabled()) << tag;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // Chooses the record `code` through the recent-records list (modify).
  void Choose(const std::string& code) {
    screen->Url_Users->clear();
    screen->SearchSource.clear();
    screen->InsertCombo(code, code);
    screen->AllowComboEdit = false;
    screen->Url_Users->setCurrentIndex(0);
    screen->Url_UsersChange();
  }
  void Type(const char* edit, const QString& text) {
    QLineEdit* control = Edit(edit);
    ASSERT_NE(control, nullptr) << edit;
    control->setFocus();
    control->selectAll();
    QTest::keyClicks(control, text);
    QTest::keyClick(control, Qt::Key_Return);
  }
  // The running-totals row (type, code) as stored, or null.
  nuxtor::TNUXTORTable* Fixed(const std::string& type, const std::string& code) {
    nuxtor::TNUXTORTable& fixed = Open("SFixed");
    return fixed.FindKey({nuxtor::Variant(type), nuxtor::Variant(code)}) ? &fixed : nullptr;
  }
  // Runs `step` on the first modal window of class T that shows up (polled:
  // a single shot can fire before the window is modal), once it is active:
  // the focus of a window not yet active moves nowhere, and a busy machine
  // activates it late.
  template <class T>
  void OnModal(std::function<void(T&)> step) {
    auto* poll = new QTimer(screen.get());
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, step] {
      auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
      if (window == nullptr || !window->isActiveWindow()) return;
      poll->stop();
      poll->deleteLater();
      step(*window);
    });
    poll->start();
  }
  // Triggers the main menu's entry `item` and answers the title of the
  // modal screen of class T it opened (closed at once, saved to the file
  // KELVO_SCREENSHOT names when set), or "<ninguna>" when none opened.
  template <class T>
  std::string TitleOpenedFromMenu(const char* item) {
    TMenuDataModule menu_data;
    TMenuPrincipal main(menu_data);
    main.InitMenu();
    main.ShowMenusWithoutUsers(Settings().TipoSucursal);
    std::string title = "<ninguna>";
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* opened = qobject_cast<T*>(QApplication::activeModalWidget());
      if (opened == nullptr) return;
      poll.stop();
      title = opened->windowTitle().toStdString();
      if (const char* path = std::getenv("KELVO_SCREENSHOT")) opened->grab().save(path);
      opened->close();
    });
    poll.start();
    main.Item(item)->trigger();
    QApplication::processEvents();
    return title;
  }
  // Opens the screen of the menu entry `item`, presses its search tool
  // button while browsing and picks the browser's second row by Enter or
  // by a double click; answers what the controls of `fields` then show,
  // trimmed, followed by the mode and "read-only" when the first control
  // stays disabled, and the same fields of the second row of `table` in
  // the browser's order (the oracle).
  std::pair<std::vector<std::string>, std::vector<std::string>> PickSecondInSearch(
      const char* item, bool by_enter, const std::string& table, const std::vector<std::string>& fields) {
    auto trim = [](const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); };
    TMenuDataModule menu_data;
    TMenuPrincipal main(menu_data);
    main.InitMenu();
    main.ShowMenusWithoutUsers(Settings().TipoSucursal);
    std::vector<std::string> shown;
    std::string index;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* window = qobject_cast<TKelvoMainFormFiles*>(QApplication::activeModalWidget());
      if (window == nullptr || !window->isActiveWindow()) return;
      poll.stop();
      auto* browse = new QTimer(window);
      browse->setInterval(10);
      QObject::connect(browse, &QTimer::timeout, [&, browse] {
        auto* info = qobject_cast<TKelvoInfoForm*>(QApplication::activeModalWidget());
        if (info == nullptr || !info->isActiveWindow()) return;
        browse->stop();
        index = info->TableSource->IndexName();
        QListView* list = info->ListItems;
        const QPoint second = list->visualRect(list->model()->index(1, 0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
        if (by_enter)
          QTest::keyClick(list, Qt::Key_Return);
        else
          QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second);
        if (info->isVisible()) info->reject();
      });
      browse->start();
      QTest::mouseClick(window->ToolButton(4), Qt::LeftButton);
      QLineEdit* first = nullptr;
      for (const std::string& field : fields)
        for (const TNewControl& entry : window->ListComponent)
          if (auto* edit = qobject_cast<QLineEdit*>(entry._Source); edit != nullptr && entry.NameCampo == field) {
            shown.push_back(trim(edit->text().toStdString()));
            if (first == nullptr) first = edit;
            break;
          }
      shown.push_back(std::to_string(window->Operacion));
      if (first != nullptr && !first->isEnabled()) shown.push_back("read-only");
      window->close();
    });
    poll.start();
    main.Item(item)->trigger();
    QApplication::processEvents();
    std::vector<std::string> expected;
    nuxtor::TNUXTORTable& rows = Open(table);
    rows.SetIndexName(index);
    rows.First();
    if (!rows.Eof()) rows.Next();
    if (rows.Eof()) return {shown, {"<no hay segundo registro>"}};
    for (const std::string& field : fields) expected.push_back(trim(rows.FieldByName(field)->AsString()));
    expected.insert(expected.end(), {"0", "read-only"});
    return {shown, expected};
  }
  bool Prompted(const std::string& text) const {
    for (const std::string& prompt : prompts)
      if (prompt.find(text) != std::string::npos) return true;
    return false;
  }

  // In memory: these tests commit often, and many kill their children at
  // every step of a commit (temp_dir.h).
  kelvo_test::TempDir dir{kelvo_test::TempDir::Place::Memory};
  int installs = 0;
  std::string folder;
  TRecordingTerminator terminator;
  std::unique_ptr<TKelvoDataModules> modules;
  std::unique_ptr<TKelvoMainFormFiles> screen;
  std::vector<std::unique_ptr<nuxtor::TNUXTORTable>> tables;
  std::vector<std::string> prompts;
  std::vector<std::string> errors;
  std::deque<TModalResult> answers;
};

inline constexpr const char* kMessage69 = "El registro fue modificado por una transacción";
inline constexpr const char* kMessage4 = "El registro no puede ser eliminado.";
inline constexpr const char* kMessage44 =
    "El registro fue modificado por otro usuario, la actualización no puede ser ejecutada.";
