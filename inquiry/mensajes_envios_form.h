// TqzMensajesEnviosForm: the text-message composer ("Mensajeria de
// Texto"). It shows up to five of the record's phones as check boxes,
// takes a text of at most 120 characters and puts one outbox row per
// checked phone, all or none (TTextMessageOutbox). "&Enviar" sends one text
// once: it is enabled again when the text is edited.
//
// The opener sets TelefonosOrigen, SourceCode and OrigenMsg (Qt properties
// for the window factory), shows it modally and frees it.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "core/widgets/eform.h"

class QCheckBox;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class TSistemaFiles;
namespace nuxtor {
class TNUXTORTable;
}

class TqzMensajesEnviosForm : public TEForm {
  Q_OBJECT
  Q_PROPERTY(QString TelefonosOrigen READ GetTelefonosOrigen WRITE SetTelefonosOrigen)
  Q_PROPERTY(QString SourceCode READ GetSourceCode WRITE SetSourceCode)
  Q_PROPERTY(int OrigenMsg READ GetOrigenMsg WRITE SetOrigenMsg)

 public:
  TqzMensajesEnviosForm(TSistemaFiles& sistema, QWidget* parent = nullptr);
  ~TqzMensajesEnviosForm() override;

  QGroupBox* Destinatarios = nullptr;
  std::array<QCheckBox*, 5> CheckPhone{};
  QPlainTextEdit* MemoDetalle = nullptr;
  QPushButton* B_Iniciar015 = nullptr;  // "&Enviar"
  QPushButton* B_Cancel002 = nullptr;   // "&Cancelar"

  std::string TelefonosOrigen;
  std::string SourceCode;
  int OrigenMsg = 0;  // 0 customers, 1 suppliers, 2 sellers

  // The phone list onto the check boxes (the first five; the rest hidden).
  void ArrangePhones();
  // "&Enviar": the checks, then the rows of the checked phones.
  void B_Iniciar015Click();

  QString GetTelefonosOrigen() const { return QString::fromStdString(TelefonosOrigen); }
  void SetTelefonosOrigen(const QString& text) { TelefonosOrigen = text.toStdString(); }
  QString GetSourceCode() const { return QString::fromStdString(SourceCode); }
  void SetSourceCode(const QString& text) { SourceCode = text.toStdString(); }
  int GetOrigenMsg() const { return OrigenMsg; }
  void SetOrigenMsg(int origin) { OrigenMsg = origin; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TSistemaFiles& sistema_;
  std::unique_ptr<nuxtor::TNUXTORTable> TMensajesMov;
};

// Registers the composer with the window factory.
void RegisterMensajesEnviosForm(TSistemaFiles& sistema);
