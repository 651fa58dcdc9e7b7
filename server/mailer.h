// Outgoing mail: written to standard output for a local installation, or sent
// through an SMTP server for a deployment.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

namespace kantholz::server {

struct Mail {
  std::string to;
  std::string subject;
  std::string body;  // plain text, UTF-8
};

class Mailer {
 public:
  virtual ~Mailer() = default;
  // Never blocks on the network; failures are reported on standard error
  // without the mail's content.
  virtual void send(Mail mail) = 0;
};

// Prints the whole mail, link included: that is its purpose.
class LogMailer final : public Mailer {
 public:
  explicit LogMailer(std::ostream& out) : out_(out) {}
  void send(Mail mail) override;

 private:
  std::ostream& out_;
  std::mutex mutex_;
};

struct SmtpSettings {
  std::string url;       // smtp://host:587 (STARTTLS required except on loopback) or smtps://host:465
  std::string from;      // sender address
  std::string user;      // optional
  std::string password;  // optional
};

// Reads KANTHOLZ_SMTP_URL, KANTHOLZ_SMTP_FROM, KANTHOLZ_SMTP_USER and
// KANTHOLZ_SMTP_PASSWORD. Throws std::invalid_argument when the URL or the
// sender is missing.
SmtpSettings smtpSettingsFromEnvironment();

// Whether the SMTP URL names this machine (then STARTTLS is optional).
bool isLoopbackUrl(const std::string& url);

// The mail as RFC 5322 text (headers, blank line, body), lines ending CRLF.
std::string formatMessage(const Mail& mail, const std::string& from, const std::string& messageId);

// Sends through libcurl on a worker thread of its own.
class SmtpMailer final : public Mailer {
 public:
  explicit SmtpMailer(SmtpSettings settings);
  ~SmtpMailer() override;
  void send(Mail mail) override;

 private:
  void run();
  SmtpSettings settings_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Mail> queue_;
  bool stop_ = false;
  std::thread worker_;
};

}  // namespace kantholz::server
