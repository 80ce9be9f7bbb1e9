// TKelvoPreformaForm: the base dialog of receivable and payable documents.
// A title band (caption and customer look-up), the movement classifications
// of Sclasificacion in a look-up combo, the chosen classification's code,
// and the offer to create a classification the user types that does not
// exist yet (TClasificacion).
//
// The dialog's table components are its own (NewTable), opened on the
// company's data. They stay open while the dialog lives, since its callers
// keep it across showings, and are closed when it is destroyed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/widgets/eform.h"
#include "engine/dataset/nuxtor_table.h"

class QFrame;
class QLabel;
class QStatusBar;
class TKelvoDataModules;
class TKelvoLookupCombo;
class TShape;

class TKelvoPreformaForm : public TEForm {
  Q_OBJECT

 public:
  // `modules` must outlive the dialog.
  explicit TKelvoPreformaForm(TKelvoDataModules& modules, QWidget* parent = nullptr);
  ~TKelvoPreformaForm() override;

  void FormCreate() override;

  int32_t CodigoClasif = 0;  // FCL_CODIGO of the chosen classification

  // Opens the classification look-up and takes the code of the row it shows.
  void InitLookUpFiles();
  // Opens `table` (own component, index `index`) under `combo`, looked up
  // by `lookup_field` and listing `fields`. Answers whether the table is
  // empty ("Archivo sin información", the combo disabled).
  bool InitLookUp(TKelvoLookupCombo* combo, const std::string& table, const std::vector<std::string>& fields,
                  const std::string& index, const std::string& lookup_field);
  // A table component of the dialog on `table` of the company's data.
  nuxtor::TNUXTORTable& NewTable(const std::string& table, const std::string& index);
  // Closes every table component the dialog owns.
  void CloseLocalFile();

  // The classification look-up's table (null before InitLookUpFiles).
  nuxtor::TNUXTORTable* ClasificacionTable() const { return clasificacion_; }
  // The name of classification `code` while the look-up table holds it.
  std::optional<std::string> NombreClasificacion(int32_t code);
  // The code of the classification named `name` (no case), 0 when none.
  int32_t CodigoDeClasificacion(const std::string& name);

  QFrame* PanelTitulo;
  QLabel* LabelTitulo;
  TKelvoLookupCombo* LCBCliente;
  TShape* ShapeCliente;
  QLabel* LabelClasificacion;
  TKelvoLookupCombo* LCBClasificacion;
  QStatusBar* StatusBar;

 protected:
  void showEvent(QShowEvent* event) override;
  TKelvoDataModules& modules_;

 private:
  void LCBClasificacionDropDown();
  void LCBClasificacionCloseUp(bool selected);
  void LCBClasificacionNotInList(const QString& text, bool& accept);

  std::vector<std::unique_ptr<nuxtor::TNUXTORTable>> tables_;
  nuxtor::TNUXTORTable* clasificacion_ = nullptr;
};
