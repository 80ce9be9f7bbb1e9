// The taxpayer lookup's HTTP access, behind a small interface so that the
// lookup can be driven without a network: the real client is libcurl, with
// a cookie jar of its own (one per lookup window), URL-encoded form fields,
// 5,000 ms connect and read time-outs, http and https only, and a cap on
// what one answer may bring.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>

struct TTaxpayerHttpAnswer {
  bool ok = false;        // a complete answer with a status below 400
  long status = 0;        // the HTTP status, 0 without one
  QByteArray body;
  QByteArray content_type;
  QString error;          // why it failed, else empty
};

class ITaxpayerHttp {
 public:
  virtual ~ITaxpayerHttp() = default;
  virtual TTaxpayerHttpAnswer Get(const QString& url, std::size_t limit) = 0;
  // Posts `fields` URL-encoded as a form.
  virtual TTaxpayerHttpAnswer Post(const QString& url, const std::vector<std::pair<QString, QString>>& fields,
                                   std::size_t limit) = 0;
};

inline constexpr std::size_t kTaxpayerPageLimit = 2 * 1024 * 1024;
inline constexpr std::size_t kTaxpayerImageLimit = 1024 * 1024;

class TCurlTaxpayerHttp : public ITaxpayerHttp {
 public:
  // `pump` runs while a request waits, at most every 50 ms, so the window
  // keeps painting.
  explicit TCurlTaxpayerHttp(std::function<void()> pump = {});
  ~TCurlTaxpayerHttp() override;
  TTaxpayerHttpAnswer Get(const QString& url, std::size_t limit) override;
  TTaxpayerHttpAnswer Post(const QString& url, const std::vector<std::pair<QString, QString>>& fields,
                           std::size_t limit) override;
  long connect_timeout_ms = 5000;
  long read_timeout_ms = 5000;
  struct Impl;

 private:
  TTaxpayerHttpAnswer Perform(const QString& url, const QByteArray* post_data, std::size_t limit);
  std::unique_ptr<Impl> impl_;
};
