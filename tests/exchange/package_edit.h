// A package rewritten as someone who unzipped it would: its files and its
// manifest edited, the manifest's sizes and SHA-256 computed again, and its
// MAC made again only by whoever holds the branch's key.
#pragma once

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QCryptographicHash>

#include <gtest/gtest.h>

#include "core/crypto/sealing.h"
#include "core/money.h"
#include "engine/dataset/nuxtor_table.h"
#include "exchange/package_file.h"
#include "exchange/received_documents.h"

namespace kelvo_test {

using TPackageEdit = std::function<void(const std::string& folder, TPackageManifest& manifest)>;

// One way of rewriting a package, as the tests tabulate them: by whoever
// holds the key or not, and what the receiver then says.
struct TRepackCase {
  const char* what;
  TPackageEdit edit;
  bool with_key;
  std::string expected;
};

// Sets `field` of the first row of the unpacked package table `table`.
inline void SetFirstRow(const std::string& folder, const std::string& table, const char* field, Currency value) {
  nuxtor::TNUXTORTable t;
  OpenPackageTable(t, folder + "/", table);
  t.First();
  t.Edit();
  t.FieldByName(field)->SetAsCurrency(value);
  t.Post();
  t.Close();
}

// `edit` works on the unpacked files in `work` (emptied first) and on the
// manifest; with `key` the MAC is made again, without it the old one stays.
inline void RepackPackage(const std::string& path, const std::string& work, const TPackageEdit& edit,
                          const std::optional<sealing::TKey>& key) {
  namespace fs = std::filesystem;
  fs::remove_all(work);
  fs::create_directories(work);
  std::string manifest_text, mac_text;
  {
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(zip, nullptr);
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
      const std::string name = zip_get_name(zip, static_cast<zip_uint64_t>(i), 0);
      zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
      ASSERT_NE(file, nullptr);
      std::string bytes;
      char buffer[4096];
      for (zip_int64_t n; (n = zip_fread(file, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
      zip_fclose(file);
      if (name == kManifestName) {
        manifest_text = bytes;
      } else if (name == kManifestMacName) {
        mac_text = bytes;
      } else {
        std::ofstream(work + "/" + name, std::ios::binary) << bytes;
      }
    }
    zip_discard(zip);
  }
  std::optional<TPackageManifest> manifest = ParseManifest(manifest_text);
  ASSERT_TRUE(manifest);
  edit(work, *manifest);
  for (TPackageEntry& entry : manifest->Archivos) {
    std::ifstream in(work + "/" + entry.Nombre, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    entry.Bytes = bytes.size();
    entry.Sha256 = QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
                       .toHex()
                       .toStdString();
  }
  manifest_text = ManifestText(*manifest);
  if (key) {
    mac_text = sealing::ToHex(sealing::Mac(
                   *key, {reinterpret_cast<const uint8_t*>(manifest_text.data()), manifest_text.size()})) +
               "\n";
  }
  fs::remove(path);
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
  ASSERT_NE(zip, nullptr);
  for (const TPackageEntry& entry : manifest->Archivos) {
    zip_file_add(zip, entry.Nombre.c_str(), zip_source_file(zip, (work + "/" + entry.Nombre).c_str(), 0, -1), 0);
  }
  zip_file_add(zip, kManifestName, zip_source_buffer(zip, manifest_text.data(), manifest_text.size(), 0), 0);
  zip_file_add(zip, kManifestMacName, zip_source_buffer(zip, mac_text.data(), mac_text.size(), 0), 0);
  ASSERT_EQ(zip_close(zip), 0);
}

}  // namespace kelvo_test
