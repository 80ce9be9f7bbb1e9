// TKelvoConfigFilesNewForm, the user-field configurator ("Configuración de
// Base de Datos"): the dictionary of one chosen table in a three-column
// list, new fields added on the entry page, saved by TFieldConfigurator
// (core/config/field_configurator.h) which restructures the table.
//
// Pages: list page (choose, browse, remove new fields, save, leave) and
// entry page (add fields). New fields live only in the list until
// "&Grabar"; the window closes after a save, whether it stored anything or
// not.
#pragma once

#include <memory>
#include <vector>

#include <QString>

#include "core/config/field_configurator.h"
#include "core/widgets/eform.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QWidget;
class TKelvoDataModules;

class TKelvoConfigFilesNewForm : public TEForm {
  Q_OBJECT

 public:
  // `modules` must outlive the window.
  explicit TKelvoConfigFilesNewForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TKelvoConfigFilesNewForm() override;

  // The chooser's text of table `number`: its caption upper-cased, the
  // first "&" removed, one blank appended.
  static QString ChooserText(int number);

  // ---- Handlers (public: the tests drive them as the user would).
  void FormShow();
  void B_Incluir009Click(int tag);
  void ComboFilesChange(int number);
  void IncluirField();
  void GrabarField();
  void BorrarField();
  void GrabarConfiguracion();
  void ActiveMainPages();
  // Whether the window may close (the question about unsaved fields).
  bool NotExistenCambios();

  // The list rows: row 0 of the list widget is nodes[0] and so on.
  std::vector<TNodoField> Nodes;

  QWidget* TopPanel = nullptr;
  QLabel* LabelEmpresa = nullptr;
  QComboBox* ComboFiles = nullptr;
  QStackedWidget* Pages = nullptr;
  QTreeWidget* ListaFields = nullptr;
  QWidget* ButtonPanel = nullptr;
  QPushButton *B_Incluir = nullptr, *B_Grabar = nullptr, *B_Borrar = nullptr, *B_Salir = nullptr;
  QLineEdit *EditTitulo = nullptr, *EditMensaje = nullptr;
  QComboBox* ComboTipo = nullptr;
  QPushButton *B_Aceptar = nullptr, *B_Cancelar = nullptr;
  QProgressBar* Meter = nullptr;  // shown while a dictionary is read or a table restructured

 private:
  void ClearLista();
  void FillList();
  void ClearEntry();
  void SetEnabledBotones();

  std::unique_ptr<TFieldConfigurator> configurator_;
  bool shown_ = false;

 protected:
  void showEvent(QShowEvent* event) override;
};
