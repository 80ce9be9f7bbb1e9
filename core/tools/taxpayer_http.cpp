/*
 * Sends GET and form POST requests through one libcurl handle that lives as long as the object.
 * Get and Post both end in Perform, which sets the options, blocks until the transfer ends and
 * sorts the result into ok or an error text. During the transfer curl calls WriteBody to collect
 * the body and Progress to run the caller's pump. A pump must not start another request on the
 * same object, as the handle is in use.
 */
#include "core/tools/taxpayer_http.h"

#include <chrono>
#include <mutex>

#include <QUrl>
#include <curl/curl.h>

struct TCurlTaxpayerHttp::Impl {
  CURL* curl = nullptr;
  std::function<void()> pump;
  std::chrono::steady_clock::time_point last_pump;
};

namespace {

struct Transfer {
  QByteArray* body;
  std::size_t limit;
  bool too_big = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  // A body of exactly limit bytes is still accepted. too_big lets Perform tell this abort from
  // other write errors.
  if (static_cast<size_t>(transfer->body->size()) + bytes > transfer->limit) {
    transfer->too_big = true;
    return 0;  // aborts the transfer
  }
  transfer->body->append(data, static_cast<qsizetype>(bytes));
  return bytes;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* impl = static_cast<TCurlTaxpayerHttp::Impl*>(user);
  const auto now = std::chrono::steady_clock::now();
  // Runs the pump at most once every 50 ms, however often curl reports progress.
  if (impl->pump && now - impl->last_pump >= std::chrono::milliseconds(50)) {
    impl->last_pump = now;
    impl->pump();
  }
  return 0;
}

}  // namespace

TCurlTaxpayerHttp::TCurlTaxpayerHttp(std::function<void()> pump) : impl_(std::make_unique<Impl>()) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  impl_->curl = curl_easy_init();
  impl_->pump = std::move(pump);
  if (impl_->curl) curl_easy_setopt(impl_->curl, CURLOPT_COOKIEFILE, "");  // an empty jar in memory
}

TCurlTaxpayerHttp::~TCurlTaxpayerHttp() {
  if (impl_->curl) curl_easy_cleanup(impl_->curl);
}

TTaxpayerHttpAnswer TCurlTaxpayerHttp::Get(const QString& url, std::size_t limit) {
  return Perform(url, nullptr, limit);
}

TTaxpayerHttpAnswer TCurlTaxpayerHttp::Post(const QString& url,
                                            const std::vector<std::pair<QString, QString>>& fields,
                                            std::size_t limit) {
  QByteArray data;
  for (const auto& [name, value] : fields) {
    if (!data.isEmpty()) data += '&';
    // Name and value are encoded apart, so a "&" or "=" inside them does not split the field: the
    // value 1&2 is sent as 1%262.
    data += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
  }
  return Perform(url, &data, limit);
}

TTaxpayerHttpAnswer TCurlTaxpayerHttp::Perform(const QString& url, const QByteArray* post_data, std::size_t limit) {
  TTaxpayerHttpAnswer answer;
  CURL* curl = impl_->curl;
  if (!curl) {
    answer.error = "No se pudo iniciar la conexión.";
    return answer;
  }
  const QUrl parsed(url);
  const QString scheme = parsed.scheme().toLower();
  if (!parsed.isValid() || (scheme != "http" && scheme != "https")) {
    answer.error = "Dirección no válida: " + url;
    return answer;
  }
  const QByteArray encoded = parsed.toEncoded();
  Transfer transfer{&answer.body, limit};
  curl_easy_setopt(curl, CURLOPT_URL, encoded.constData());
#if LIBCURL_VERSION_NUM >= 0x075500
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // curl follows redirects by itself, past the scheme check above, so they are restricted here
  // too.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connect_timeout_ms);
  // A read time-out: the transfer is dropped when it stalls that long.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // curl wants whole seconds here; rounding up turns 1500 ms into 2 and keeps a short time-out
  // from becoming 0, which switches the check off.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, (read_timeout_ms + 999) / 1000);
  // Caps the whole transfer, even one that keeps moving: 5000 and 10000 give 45000 ms.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, connect_timeout_ms + read_timeout_ms * 4);
  // Refuses early a response that declares a larger size; WriteBody covers those that declare
  // none.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, impl_.get());
  if (post_data) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // curl does not copy these bytes; they belong to Post, which waits for Perform to return.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post_data->constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(post_data->size()));
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  char* type = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) answer.content_type = type;
  // Tested first, because an abort by WriteBody also arrives as a curl error with a less exact
  // text.
  if (transfer.too_big || code == CURLE_FILESIZE_EXCEEDED) {
    answer.error = "La respuesta del servidor es demasiado grande.";
  } else if (code != CURLE_OK) {
    answer.error = QString::fromUtf8(curl_easy_strerror(code));
  } else if (answer.status >= 400) {
    answer.error = QString("HTTP %1").arg(answer.status);
  } else {
    answer.ok = true;
  }
  // A failed request hands out no partial body or error page, though status and content type
  // remain.
  if (!answer.ok) answer.body.clear();
  return answer;
}
