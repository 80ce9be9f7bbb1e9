// TKelvoSerializacionForm: the serialisation of processed documents
// ("Serialización de Operaciones", kind 16). The clerk chooses a kind and a
// document already processed without its serials; the lines that use
// serials (or whose parts do) are listed; serials are assigned line by
// line in the serial dialog (a composite's parts in the parts window), and
// "Totalizar" writes them (TSerialAssignment: checked first, then one
// transaction) and prints the voucher. Nothing else is posted.
#pragma once

#include "documents/inventory/part_serials.h"
#include "documents/inventory/processed_document_form.h"

class TSustitutosForm;

class TKelvoSerializacionForm : public TKelvoDocumentoProcesado {
  Q_OBJECT

 public:
  explicit TKelvoSerializacionForm(TKelvoDataModules& modules, QWidget* parent = nullptr);

  bool RepitSeriales = false;
  bool OkUpdateSeriales = false;
  // The parts window while it is open (PartesCompuestoSerializacion).
  TSustitutosForm* PartesCompuestoSerializacion = nullptr;
  // Called with the parts window once it shows (tests drive it from here).
  std::function<void(TSustitutosForm&)> OnPartesShown;

  void FormCreate() override;
  bool NoShowModule(bool argument) override;
  TOpInventario GetSourceOperation() override { return _Serializacion; }
  bool InsertItemsControlados(nuxtor::TNUXTORTable& table, bool& pass_allow, Currency total_apartado,
                              const TLoadArguments& arguments) override;
  void ActiveSerializacionPostVenta() override { B_SerialesClick2(); }
  void B_Totalizar013Click() override;
  // "Seriales" on the selected line.
  void B_SerialesClick2();
  // The parts window of the composite line; false when the required part
  // serials were not all given.
  bool SerialesyPartesDelCompuesto(RegItemsProducto& line);
  // The parts of the line: from the document's part rows or the definition.
  std::vector<TParteSerial> PartesDeLinea(const RegItemsProducto& line);
  // The serial dialog for one part of the line (N serials at most).
  void CheckSerialesCompuestos(const RegItemsProducto& line, const TParteSerial& part,
                               std::vector<TNodosSeriales>& work);

 protected:
  std::string MenuEntry() const override { return "Menu_Serializar"; }
  std::string SinLineasText() const override;
  void FormShowProcesado() override;

 private:
  // Loads the parts of a composite line into ItemsCompuesto.
  void LoadPartes(const RegItemsProducto& line);
  bool serializacion_created_ = false;
};

void RegisterSerializacionForm(TKelvoDataModules& modules);
