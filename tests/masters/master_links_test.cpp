/*
 * Checks how a text is classed as a web or mail link and turned into an address, and how the
 * replaceable services of the master screens behave before and after one is supplied. The services
 * and the message handler are global, so the second test captures the messages in a local list and
 * puts both back at its end.
 */
#include "masters/master_links.h"

#include <gtest/gtest.h>

#include "core/prompt_service.h"
#include "masters/master_services.h"

TEST(MasterLinks, TextsThatBecomeLinksAndTheirAddresses) {
  EXPECT_EQ(ClassifyLinkText("www.ejemplo.com"), TLinkKind::Web);
  EXPECT_EQ(ClassifyLinkText("Ana@Correo.com"), TLinkKind::Mail);
  EXPECT_EQ(ClassifyLinkText("Av. Bolívar 12"), TLinkKind::None);
  EXPECT_EQ(ClassifyLinkText("ana@correo"), TLinkKind::None);
  EXPECT_EQ(LinkTarget("www.ejemplo.com", TLinkKind::Web), "http://www.ejemplo.com");
  EXPECT_EQ(LinkTarget("Ana@Correo.com", TLinkKind::Mail), "mailto:ana@correo.com");
  EXPECT_EQ(LinkTarget("https://x.com/A", TLinkKind::Web), "https://x.com/A");
  EXPECT_EQ(LinkTarget("WWW.Ejemplo.com/Catalogo", TLinkKind::Web), "http://WWW.Ejemplo.com/Catalogo");
}

TEST(MasterServices, StandInsSayTheOptionIsNotAvailable) {
  std::vector<std::string> shown;
  // Messages go to the list instead of a dialog, which would wait for a user.
  SetMessageDlgHandler([&](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    shown.push_back(text);
    return mrOk;
  });
  ResetMasterServices();
  MasterServices().imprimir_etiquetas_registro("C001", "ETIQUETASCLIE");
  // The composer is reached by its class: unregistered, not available.
  MasterServices().mensajes(nullptr, "Celular@0414-1112233\t", 0, "C001");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1], "Opción en construcción: Mensajeria de Texto");
  for (const std::string& text : shown) EXPECT_EQ(text.rfind("Opción en construcción: ", 0), 0u) << text;

  std::string opened;
  // Replacing one entry is enough for callers to reach the new function through MasterServices().
  MasterServices().abrir_enlace = [&](const std::string& address) { opened = address; };
  MasterServices().abrir_enlace(LinkTarget("www.ejemplo.com", TLinkKind::Web));
  EXPECT_EQ(opened, "http://www.ejemplo.com");
  // Both lambdas hold references to locals of this test, so they must be unhooked before it
  // returns.
  ResetMasterServices();
  SetMessageDlgHandler(nullptr);
}
