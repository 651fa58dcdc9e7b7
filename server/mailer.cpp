/*
 * Two Mailers: LogMailer writes each mail to a stream under a mutex, and SmtpMailer queues mails
 * for one worker thread. That thread formats each mail as CRLF text and sends it with a fresh
 * libcurl handle. send only enqueues under mutex_ and notifies cv_. run keeps draining until stop_
 * is set and the queue is empty, so the destructor's join waits for every queued mail.
 */
#include "mailer.h"

#include <curl/curl.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <stdexcept>

#include "crypto.h"

namespace kantholz::server {

void LogMailer::send(Mail mail) {
  std::lock_guard lock(mutex_);
  out_ << "--- Mail an " << mail.to << " ---\n"
       << "Betreff: " << mail.subject << "\n\n"
       << mail.body << (mail.body.empty() || mail.body.back() != '\n' ? "\n" : "") << "--- Ende der Mail ---\n";
  out_.flush();
}

SmtpSettings smtpSettingsFromEnvironment() {
  auto env = [](const char* name) {
    const char* v = std::getenv(name);
    return std::string(v ? v : "");
  };
  SmtpSettings s{env("KANTHOLZ_SMTP_URL"), env("KANTHOLZ_SMTP_FROM"), env("KANTHOLZ_SMTP_USER"),
                 env("KANTHOLZ_SMTP_PASSWORD")};
  if (s.url.rfind("smtp://", 0) != 0 && s.url.rfind("smtps://", 0) != 0)
    throw std::invalid_argument("--mail smtp braucht KANTHOLZ_SMTP_URL (smtp://host:587 oder smtps://host:465)");
  if (s.from.empty() || s.from.find('@') == std::string::npos)
    throw std::invalid_argument("--mail smtp braucht KANTHOLZ_SMTP_FROM (Absenderadresse)");
  return s;
}

namespace {

// Header values come from our own texts and a checked address, but a line
// break must never get through into the header block.
std::string headerValue(const std::string& v) {
  std::string out;
  for (char c : v) out += (c == '\r' || c == '\n') ? ' ' : c;
  return out;
}

std::string encodedWord(const std::string& text) {
  bool ascii = true;
  // Any byte of 0x80 or above sends the whole subject as one Base64 encoded word. Line breaks are
  // replaced before the encoding as well.
  for (unsigned char c : text) ascii = ascii && c < 0x80;
  if (ascii) return headerValue(text);
  return "=?UTF-8?B?" + base64(headerValue(text)) + "?=";
}

struct Payload {
  std::string text;
  std::size_t pos = 0;
};

// libcurl read callback: copies at most size*n bytes from pos and advances pos. Returning 0 at the
// end finishes the upload.
std::size_t readPayload(char* buf, std::size_t size, std::size_t n, void* user) {
  auto* p = static_cast<Payload*>(user);
  std::size_t len = std::min(size * n, p->text.size() - p->pos);
  std::memcpy(buf, p->text.data() + p->pos, len);
  p->pos += len;
  return len;
}

}  // namespace

bool isLoopbackUrl(const std::string& url) {
  auto start = url.find("://");
  if (start == std::string::npos) return false;
  std::string rest = url.substr(start + 3);
  auto at = rest.find('@');
  auto slash = rest.find('/');
  // Userinfo is skipped only when the @ comes before the first slash, so an @ in a path leaves the
  // host alone.
  if (at != std::string::npos && (slash == std::string::npos || at < slash)) rest = rest.substr(at + 1);
  std::string host;
  if (!rest.empty() && rest[0] == '[') {
    // The brackets are kept so the host compares with "[::1]". Without a closing bracket, npos+1
    // wraps to 0 and the host is empty, which does not count as loopback.
    host = rest.substr(0, rest.find(']') + 1);
  } else {
    host = rest.substr(0, rest.find_first_of(":/"));
  }
  return host == "localhost" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

std::string formatMessage(const Mail& mail, const std::string& from, const std::string& messageId) {
  char date[64];
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &tm);
  std::string body;
  for (char c : mail.body) {
    if (c == '\n')
      body += "\r\n";
    else
      body += c;
  }
  return "Date: " + std::string(date) + "\r\n" + "From: Kantholz <" + headerValue(from) + ">\r\n" + "To: <" +
         headerValue(mail.to) + ">\r\n" + "Message-ID: <" + messageId + ">\r\n" +
         "Subject: " + encodedWord(mail.subject) + "\r\n" + "MIME-Version: 1.0\r\n" +
         "Content-Type: text/plain; charset=UTF-8\r\n" + "Content-Transfer-Encoding: 8bit\r\n\r\n" + body + "\r\n";
}

SmtpMailer::SmtpMailer(SmtpSettings settings) : settings_(std::move(settings)) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  worker_ = std::thread([this] { run(); });
}

SmtpMailer::~SmtpMailer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  worker_.join();
}

void SmtpMailer::send(Mail mail) {
  {
    std::lock_guard lock(mutex_);
    // Past 1000 queued mails, a new one is dropped with a note on standard error, so send never
    // waits.
    if (queue_.size() >= 1000) {
      std::cerr << "kantholz-server: Mail-Warteschlange voll, Mail verworfen\n";
      return;
    }
    queue_.push_back(std::move(mail));
  }
  cv_.notify_one();
}

void SmtpMailer::run() {
  for (;;) {
    Mail mail;
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping and nothing left
      mail = std::move(queue_.front());
      queue_.pop_front();
    }
    // If from has no @, find gives npos, npos+1 is 0, and the whole address becomes the domain.
    std::string domain = settings_.from.substr(settings_.from.find('@') + 1);
    Payload payload{formatMessage(mail, settings_.from, newUuid() + "@" + domain)};
    CURL* curl = curl_easy_init();
    // Without a handle the mail is dropped without a message.
    if (!curl) continue;
    curl_easy_setopt(curl, CURLOPT_URL, settings_.url.c_str());
    // TLS is required, except to a relay on this machine (a local MTA often
    // offers no STARTTLS, and nothing leaves the host on that hop).
    curl_easy_setopt(curl, CURLOPT_USE_SSL,
                     static_cast<long>(isLoopbackUrl(settings_.url) ? CURLUSESSL_TRY : CURLUSESSL_ALL));
    if (!settings_.user.empty()) {
      curl_easy_setopt(curl, CURLOPT_USERNAME, settings_.user.c_str());
      curl_easy_setopt(curl, CURLOPT_PASSWORD, settings_.password.c_str());
    }
    std::string from = "<" + settings_.from + ">";
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    std::string to = "<" + mail.to + ">";
    // libcurl does not copy the recipient list, so it is freed only after curl_easy_perform
    // returns.
    curl_slist* rcpt = curl_slist_append(nullptr, to.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readPayload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &payload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    // A stalled server holds the worker, and so the whole queue, for up to 60 seconds per mail.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    CURLcode rc = curl_easy_perform(curl);
    if (rc != CURLE_OK)
      // Neither the address nor the content: the mail may carry a link.
      std::cerr << "kantholz-server: Mailversand fehlgeschlagen: " << curl_easy_strerror(rc) << "\n";
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
  }
}

}  // namespace kantholz::server
