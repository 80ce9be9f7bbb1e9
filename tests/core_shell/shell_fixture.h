// Base fixture of the main-window tests: program-wide objects at their
// defaults, every MessageDlg recorded and answered OK, an 800 × 600 screen,
// the window factory and module registry emptied, and every window request
// and module call recorded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QStringList>
#include <QToolButton>
#include <QTest>

#include "core/data/data_modules.h"
#include "core/data/terminator.h"
#include "core/environment.h"
#include "core/pascal_format.h"
#include "core/path_mapper.h"
#include "core/prompt_service.h"
#include "core/schema/company_installer.h"
#include "core/settings.h"
#include "core/shell/app_exception.h"
#include "core/shell/menu_data_module.h"
#include "core/shell/menu_principal.h"
#include "core/shell/module_registry.h"
#include "core/shell/shell_services.h"
#include "core/shell/window_factory.h"
#include "core/system_messages.h"
#include "core/widgets/eform.h"
#include "engine/dataset/nuxtor_session.h"
#include "engine/storage/data_engine.h"
#include "tests/support/temp_dir.h"

// The visible controls of `form` that its command button covers (their
// object names, or class names when unnamed). The button's own ancestors
// hold it and do not count.
inline QStringList CoveredByCommandButton(const TEForm& form) {
  QStringList covered;
  const QWidget* button = form.CommandButton();
  if (button == nullptr || !button->isVisible()) return {QStringLiteral("<the command button is not visible>")};
  const QRect area(button->mapTo(&form, QPoint(0, 0)), button->size());
  for (const QWidget* control : form.findChildren<QWidget*>()) {
    if (control == button || !control->isVisibleTo(&form) || control->isWindow()) continue;
    if (control->isAncestorOf(button) || button->isAncestorOf(control)) continue;
    const QRect place(control->mapTo(&form, QPoint(0, 0)), control->size());
    if (place.intersects(area)) {
      covered << (control->objectName().isEmpty() ? QString::fromLatin1(control->metaObject()->className())
                                                  : control->objectName());
    }
  }
  return covered;
}

struct TShownMessage {
  std::string text;
  TMsgDlgType type;
};

struct TModuleCall {
  std::string library;
  int option;
  bool operator==(const TModuleCall&) const = default;
};

// A built-in module that records its calls into the fixture.
class TRecordingModule : public TBuiltInModule {
 public:
  TRecordingModule(std::string name, std::vector<TModuleCall>& calls) : name_(std::move(name)), calls_(calls) {}
  void GetDllData(void** block) override { *block = block_.data(); }
  void RunReport(void*, uint8_t option) override { calls_.push_back({name_, option}); }

 private:
  std::string name_;
  std::vector<TModuleCall>& calls_;
  std::vector<uint8_t> block_ = std::vector<uint8_t>(25650, 0);
};

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAll();
    SetMessageDlgHandler([this](const std::string& text, TMsgDlgType type, TMsgDlgButtons) {
      shown.push_back({text, type});
      return mrOk;
    });
    ShellServices().ScreenSize = [this] { return screen; };
    ShellServices().ShowWait = [this](TWaitKind kind, const QString& caption) {
      waits.push_back(WaitText(kind, caption).toStdString());
    };
    SetWindowFactorySpy([this](const TWindowRequest& request) { requests.push_back(request); });
  }
  void TearDown() override {
    window.reset();
    menus.reset();
    ResetAll();
  }

  // The data module and the main window after a login with every item visible.
  void CreateMainWindow() {
    menus = std::make_unique<TMenuDataModule>();
    window = std::make_unique<TMenuPrincipal>(*menus);
    window->InitMenu();
    window->ShowMenusWithoutUsers(Settings().TipoSucursal);
  }

  void RecordModules(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      RegisterBuiltInModule(name, [this, n = std::string(name)] {
        return std::make_unique<TRecordingModule>(n, module_calls);
      });
    }
  }

  // Triggers the AdminMenu item of that object name as a click does.
  void Trigger(const char* name) {
    QAction* item = window->Item(name);
    ASSERT_NE(item, nullptr) << name;
    item->trigger();
  }

  QSize screen{800, 600};
  std::unique_ptr<TMenuDataModule> menus;
  std::unique_ptr<TMenuPrincipal> window;
  std::vector<TShownMessage> shown;
  std::vector<std::string> waits;
  std::vector<TWindowRequest> requests;
  std::vector<TModuleCall> module_calls;

 private:
  static void ResetAll() {
    ResetSettings();
    ResetFormatSettings();
    ResetEnvironment();
    ResetPathMapper();
    ResetKelvoMessageString();
    ResetShellServices();
    ResetWindowFactory();
    ResetModuleRegistry();
    SetApplicationExceptionHandler(nullptr);
    SetMessageDlgHandler(nullptr);
    TEForm::CanModifyWindows = false;
  }
};

// A shell test over an installed demo company of its own, with the program's
// data modules open on it; `BeforeModules` changes the company first.
class CompanyShellTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Components an earlier test of this program left behind go first.
    nuxtor::FreeDefaultComponents();
    InstallCompany(dir.File("Kelvo"), true);
    BeforeModules();
    nuxtor::DataEngine()->Reset();
    Settings().DATABASEPATH = dir.File("Kelvo") + "/";
    Settings().LOCALPATH = Settings().DATABASEPATH;
    modules = std::make_unique<TKelvoDataModules>(terminator);
    modules->SistemaFiles.InitConexionesDatos(false);
    modules->SistemaFiles.SistemaOpenFiles();
  }
  void TearDown() override {
    modules.reset();
    nuxtor::FreeDefaultComponents();
    ShellTest::TearDown();
  }
  virtual void BeforeModules() {}

  // The texts of the boxes shown.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const TShownMessage& message : shown) texts.push_back(message.text);
    return texts;
  }

  kelvo_test::TempDir dir;
  TRecordingTerminator terminator;
  std::unique_ptr<TKelvoDataModules> modules;
};
