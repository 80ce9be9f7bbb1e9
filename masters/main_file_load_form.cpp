/*
 * Shows one stored record in its master layout, as a modal window without tool bar or menu.
 * InitDisplayForma picks the entity by its key character. The entity's routine opens the module's
 * files and passes table, dictionary and layout number to InitDisplay. AfterCreate then builds the
 * screen, and ActivarDisplay finds the record and runs the window. That order is needed, because
 * AfterCreate reads the source table and the layout name set before it.
 */
#include "masters/main_file_load_form.h"

#include <QMenuBar>

#include "core/data/data_modules.h"
#include "core/settings.h"
#include "core/widgets/kelvo_icons.h"
#include "engine/dataset/nuxtor_table.h"
#include "core/browser/master_record_display.h"

TKelvoMainFileLoadForm::TKelvoMainFileLoadForm(TKelvoDataModules& modules, QWidget* parent)
    : TKelvoMainFormFiles(modules, parent) {
  setObjectName(QStringLiteral("KelvoMainFileLoadForm"));
  FormCreate();
}

void TKelvoMainFileLoadForm::InitDisplay(nuxtor::TNUXTORTable& persistent, const std::string& table,
                                         nuxtor::TNUXTORTable& dictionary, const std::string& layout) {
  // The leaf buttons are never shown: any icon serves, one per key line.
  for (size_t i = 9; i < IConosPos.size(); ++i) IConosPos[i] = 9;
  NormalImages.clear();
  // AddCommonImages takes the last index, not a count, and appends, which is why the list is
  // cleared first.
  AddCommonImages(Image16x16, static_cast<int>(IConosPos.size()) - 1, NormalImages);
  F_SourcePersistent = &persistent;
  OpenSource(table);
  F_ConfigSource = &dictionary;
  NameFormFile = LayoutFileName(layout);
}

void TKelvoMainFileLoadForm::InitDisplayClientes() {
  TClientesFiles& files = modules_.ClientesFiles;
  modules_.SistemaFiles.SistemaOpenFiles();
  files.ClientesOpenFiles(false);
  files.ClientesConfigOpenFiles();
  PrefixImagen = Settings().FixPrefijoClientes;
  F_SourceFix = &modules_.SistemaFiles.FX_FIXED;
  HasFixed = true;
  KeyFixed = '9';
  InitDisplay(files.FC_CLIENTE, "Sclientes", files.FC_CLIENTECONFIG, "04");
  // ControlCreated compares each text control with this name, so it must be set before AfterCreate
  // builds the controls.
  KeyFieldName = LocalMasterKey = "FC_CODIGO";
}

void TKelvoMainFileLoadForm::InitDisplayProveedores() {
  TProveedoresFiles& files = modules_.ProveedoresFiles;
  files.ProveedoresOpenFiles(false);
  files.ProveedoresConfigOpenFiles();
  PrefixImagen = "PROVEEDORES";
  InitDisplay(files.FP_PROVEEDOR, "Sproveedor", files.FP_PROVEEDORCONFIG, "03");
  KeyFieldName = LocalMasterKey = "FP_CODIGO";
}

void TKelvoMainFileLoadForm::InitDisplayInventario() {
  TInventarioFiles& files = modules_.InventarioFiles;
  modules_.SistemaFiles.SistemaOpenFiles();
  files.InventarioOpenFiles();
  files.InventarioConfigOpenFiles();
  PrefixImagen = Settings().FixPrefijoInventario;
  F_SourceFix = &modules_.SistemaFiles.FX_FIXED;
  HasFixed = true;
  KeyFixed = 'B';
  // With PREFIJOINV "X" this opens "SinventarioX" and uses layout "X01".
  InitDisplay(files.FI_INVENTARIOS, "Sinventario" + Settings().PREFIJOINV, files.FI_INVENTCONFIG,
              Settings().PREFIJOINV + "01");
  KeyFieldName = LocalMasterKey = "FI_CODIGO";
}

void TKelvoMainFileLoadForm::InitDisplayForma(char kind, const std::string& code) {
  switch (kind) {
    case '9': InitDisplayClientes(); break;
    case 'A': InitDisplayProveedores(); break;
    case 'B': InitDisplayInventario(); break;
    default: return;
  }
  LocalKey = code;
  AfterCreate();
  if (NoShowForm) return;  // the layout was refused (its warning was shown)
  if (QWidget* tools = findChild<QWidget*>(QStringLiteral("CoolBar1"))) tools->hide();
  MenuBar1->setEnabled(false);  // no menu shortcuts either
  ActivarDisplay();
}

void TKelvoMainFileLoadForm::ActivarDisplay() {
  // A code that is not found returns before exec(), so no window appears.
  if (!F_Source || !F_Source->FindKey({nuxtor::Variant(LocalKey)})) return;
  MoveDataU(false, true);
  exec();
}

void InstallMasterRecordDisplay(TKelvoDataModules* modules) {
  if (modules == nullptr) {
    SetMasterRecordDisplay(nullptr);
    return;
  }
  SetMasterRecordDisplay([modules](QWidget* owner, char kind, const std::string& code) {
    // The window lives on the stack: exec() blocks until it closes, then it is destroyed here. The
    // captured modules pointer must outlive the installed callback.
    TKelvoMainFileLoadForm window(*modules, owner);
    window.InitDisplayForma(kind, code);
  });
}
