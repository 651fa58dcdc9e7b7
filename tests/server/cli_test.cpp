// Starting kantholz-server: options, bad configuration, TLS.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include "server_harness.h"

using namespace kantholz::test;

namespace {

struct CliTest : ::testing::Test {
  std::string dir = makeTempDir("kantholz-cli");
  ~CliTest() override { std::filesystem::remove_all(dir); }
};

TEST_F(CliTest, BadConfigurationStopsTheStartWithStatus2) {
  writeFile(dir + "/not-a-cert.pem", "kein Zertifikat");
  const std::string db = "sqlite:" + dir + "/db.sqlite";
  struct Case {
    std::vector<std::string> args;
    std::string mentions;
  } cases[] = {
      {{"--gibtsnicht"}, "--gibtsnicht"},
      {{"--listen", "127.0.0.1:0", "--db", db, "--tls-cert", dir + "/fehlt.pem", "--tls-key", dir + "/fehlt.pem"},
       "Zertifikat"},
      {{"--listen", "127.0.0.1:0", "--db", db, "--tls-cert", dir + "/not-a-cert.pem", "--tls-key",
        dir + "/not-a-cert.pem"},
       "Zertifikat"},
      {{"--listen", "127.0.0.1:0", "--db", "postgresql://kantholz@127.0.0.1:1/kantholz?connect_timeout=3"},
       "Datenbank"},
      {{"--listen", "127.0.0.1:0", "--db", "sqlite:" + dir + "/fehlender-ordner/db.sqlite"}, "Datenbank"},
      {{"--listen", "127.0.0.1:0", "--db", db, "--mail", "smtp"}, "KANTHOLZ_SMTP_URL"},
  };
  for (const auto& c : cases) {
    auto r = runServer(c.args, dir + "/run");
    EXPECT_EQ(r.exitCode, 2) << c.args[0] << "\n" << r.err;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
  }
}

TEST_F(CliTest, PortInUseIsBadConfigurationToo) {
  ServerProcess first({"--db", "sqlite:" + dir + "/a.sqlite"}, dir + "/first");
  auto r = runServer({"--listen", "127.0.0.1:" + std::to_string(first.port()), "--db", "sqlite:" + dir + "/b.sqlite"},
                     dir + "/second");
  EXPECT_EQ(r.exitCode, 2) << r.err;
}

TEST_F(CliTest, HelpNamesTheOptionsAndWhatTheMailLogShows) {
  auto r = runServer({"--help"}, dir + "/run");
  EXPECT_EQ(r.exitCode, 0);
  for (const char* text : {"--listen", "--db", "--mail log|smtp", "--tls-cert", "--public-url", "release add",
                           "Standardausgabe", "KANTHOLZ_SMTP_PASSWORD"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
}

TEST_F(CliTest, ServesHttpsWithACertificate) {
  const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -keyout " + dir +
                          "/key.pem -out " + dir + "/cert.pem >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  ServerProcess tls(
      {"--db", "sqlite:" + dir + "/tls.sqlite", "--tls-cert", dir + "/cert.pem", "--tls-key", dir + "/key.pem"},
      dir + "/tls");
  httplib::SSLClient client("127.0.0.1", tls.port());
  client.set_ca_cert_path((dir + "/cert.pem").c_str());
  client.enable_server_certificate_verification(true);
  auto res = client.Get("/healthz");
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
  // Plain http on the TLS port gets nowhere.
  httplib::Client plain("127.0.0.1", tls.port());
  plain.set_read_timeout(3, 0);
  auto p = plain.Get("/healthz");
  EXPECT_TRUE(!p || p->status != 200);
}

TEST_F(CliTest, SigtermStopsTheServerCleanly) {
  ServerProcess s({"--db", "sqlite:" + dir + "/t.sqlite"}, dir + "/term");
  int status = s.kill(SIGTERM);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(s.stdoutText().find("beendet"), std::string::npos);
}

}  // namespace

namespace {

// A minimal SMTP server on loopback that keeps what it receives.
class FakeSmtp {
 public:
  FakeSmtp() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    listen(fd_, 4);
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeSmtp() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  int port() const { return port_; }
  std::string transcript() {
    std::lock_guard lock(mutex_);
    return transcript_;
  }

 private:
  void serve() {
    for (;;) {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      auto say = [&](const std::string& s) { (void)!write(c, s.data(), s.size()); };
      say("220 fake ESMTP\r\n");
      std::string buf;
      bool inData = false;
      char chunk[4096];
      for (;;) {
        ssize_t n = read(c, chunk, sizeof chunk);
        if (n <= 0) break;
        buf.append(chunk, static_cast<std::size_t>(n));
        {
          std::lock_guard lock(mutex_);
          transcript_.append(chunk, static_cast<std::size_t>(n));
        }
        std::size_t eol;
        bool quit = false;
        while (true) {
          if (inData) {
            auto end = buf.find("\r\n.\r\n");
            if (end == std::string::npos) break;
            buf.erase(0, end + 5);
            inData = false;
            say("250 queued\r\n");
            continue;
          }
          if ((eol = buf.find("\r\n")) == std::string::npos) break;
          std::string line = buf.substr(0, eol);
          buf.erase(0, eol + 2);
          if (line.rfind("EHLO", 0) == 0)
            say("250-fake\r\n250 8BITMIME\r\n");
          else if (line == "DATA") {
            say("354 go ahead\r\n");
            inData = true;
          } else if (line == "QUIT") {
            say("221 bye\r\n");
            quit = true;
            break;
          } else
            say("250 OK\r\n");
        }
        if (quit) break;
      }
      close(c);
    }
  }
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::string transcript_;
};

TEST_F(CliTest, SmtpDeliversTheConfirmationAndKeepsTheLinkOutOfTheLog) {
  FakeSmtp smtp;
  setenv("KANTHOLZ_SMTP_URL", ("smtp://127.0.0.1:" + std::to_string(smtp.port())).c_str(), 1);
  setenv("KANTHOLZ_SMTP_FROM", "kantholz@beispiel.de", 1);
  ServerProcess s({"--db", "sqlite:" + dir + "/smtp.sqlite", "--mail", "smtp"}, dir + "/smtp");
  unsetenv("KANTHOLZ_SMTP_URL");
  unsetenv("KANTHOLZ_SMTP_FROM");
  Api api(s.port());
  const std::string email = uniqueEmail("post");
  ASSERT_EQ(
      api.request("POST", "/api/auth/register", json{{"name", "Post"}, {"email", email}, {"password", "Briefkasten-1"}})
          .status,
      202);
  std::string mail;
  for (int i = 0; i < 500 && mail.find("\r\n.\r\n") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    mail = smtp.transcript();
  }
  EXPECT_NE(mail.find("MAIL FROM:<kantholz@beispiel.de>"), std::string::npos) << mail;
  EXPECT_NE(mail.find("RCPT TO:<" + email + ">"), std::string::npos) << mail;
  EXPECT_NE(mail.find("Subject: =?UTF-8?B?"), std::string::npos);
  const std::string link = linkIn(mail, "/confirm?token=");
  ASSERT_FALSE(link.empty()) << mail;
  // The link works, and it appears nowhere but in the mail.
  EXPECT_EQ(api.get(link).status, 200);
  const std::string token = link.substr(link.find('=') + 1);
  EXPECT_EQ(s.stdoutText().find(token), std::string::npos);
  EXPECT_EQ(s.stderrText().find(token), std::string::npos);
}

}  // namespace
