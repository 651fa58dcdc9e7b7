// The HTTP side of kantholz-server: every endpoint and page, on top of the
// repository, the mailer and the attempt limits.
#pragma once

#include <httplib.h>

#include <memory>
#include <string>

#include "background_jobs.h"
#include "mailer.h"
#include "options.h"
#include "rate_limiter.h"
#include "repository.h"
#include "request_bodies.h"

namespace kantholz::server {

class ServerApp {
 public:
  // `publicUrl`: scheme, host and port as users reach the server, no trailing "/".
  // `secret`: the server's key (loadOrCreateSecret).
  ServerApp(ServerOptions options, std::string publicUrl, Repository& repo, Mailer& mailer, std::string secret);

  // Registers the routes, the error handlers and the body limit.
  void install(httplib::Server& server);

  // Removes expired one-time tokens and long unused sessions.
  void cleanUp();

 private:
  struct Auth {
    Session session;
    User user;
  };

  // API
  void registerAccount(const httplib::Request& req, httplib::Response& res);
  void confirmPage(const httplib::Request& req, httplib::Response& res);
  void confirmSubmit(const httplib::Request& req, httplib::Response& res);
  void resend(const httplib::Request& req, httplib::Response& res);
  void login(const httplib::Request& req, httplib::Response& res);
  void logout(const httplib::Request& req, httplib::Response& res);
  void me(const httplib::Request& req, httplib::Response& res);
  void patchMe(const httplib::Request& req, httplib::Response& res);
  void changePassword(const httplib::Request& req, httplib::Response& res);
  void deleteMe(const httplib::Request& req, httplib::Response& res);
  void endSession(const httplib::Request& req, httplib::Response& res);
  void logoutAll(const httplib::Request& req, httplib::Response& res);
  void listItems(const httplib::Request& req, httplib::Response& res);
  void getItem(const httplib::Request& req, httplib::Response& res);
  void putItem(const httplib::Request& req, httplib::Response& res);
  void deleteItem(const httplib::Request& req, httplib::Response& res);
  void updates(const httplib::Request& req, httplib::Response& res);
  void download(const httplib::Request& req, httplib::Response& res);
  // Pages
  void forgotForm(const httplib::Request& req, httplib::Response& res);
  void forgotSubmit(const httplib::Request& req, httplib::Response& res);
  void resetForm(const httplib::Request& req, httplib::Response& res);
  void resetSubmit(const httplib::Request& req, httplib::Response& res);
  void healthz(const httplib::Request& req, httplib::Response& res);

  std::string tooLargeMessage() const;
  std::optional<Auth> authenticate(const httplib::Request& req, httplib::Response& res);
  std::string clientAddress(const httplib::Request& req) const;
  // False (and a 429 answer) when `what` was tried too often for this client
  // or this address.
  bool withinLimits(const std::string& what, const httplib::Request& req, const std::string& email,
                    httplib::Response& res);
  void sendConfirmation(const User& user, const std::optional<std::string>& passwordHash);

  ServerOptions options_;
  std::string publicUrl_;
  Repository& repo_;
  Mailer& mailer_;
  std::string secret_;
  std::unique_ptr<AttemptLimiter> limiter_;
  // Mails whose sending must not show in the answer's timing; declared last,
  // so its jobs end before the rest goes.
  BackgroundJobs background_;
};

}  // namespace kantholz::server
