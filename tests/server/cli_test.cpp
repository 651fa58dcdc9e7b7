// Starting kantholz-server: options, bad configuration, TLS.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "server_harness.h"

using namespace kantholz::test;

namespace {

// Project ids are UUIDs.
std::string projectId(int n) {
  // Forty bytes hold the 36-character UUID and its NUL. "%012d" pads n to twelve digits, so
  // projectId(1) ends in "000000000001" and the fixed digits 4 and 8 stay in place.
  char buf[40];
  std::snprintf(buf, sizeof buf, "00000000-0000-4000-8000-%012d", n);
  return buf;
}

// A minimal file item: no parent, base revision 0. filler lets a test grow the data object, as the
// item-size check does with 8000 characters.
json fileUpload(const std::string& name, const std::string& filler = {}) {
  return json{{"kind", "file"},
              {"parent", nullptr},
              {"name", name},
              {"baseRevision", 0},
              {"data", json{{"format", "kantholz"}, {"version", 1}, {"template", "box"}, {"filler", filler}}}};
}

// Each test gets a fresh temporary directory for databases, logs and certificates, and the
// destructor removes it with everything in it.
struct CliTest : ::testing::Test {
  std::string dir = makeTempDir("kantholz-cli");
  ~CliTest() override { std::filesystem::remove_all(dir); }
};

TEST_F(CliTest, BadConfigurationStopsTheStartWithStatus2) {
  writeFile(dir + "/not-a-cert.pem", "kein Zertifikat");
  const std::string db = "sqlite:" + dir + "/db.sqlite";
  // Each case pairs arguments with text the error output must contain, so a start that fails for
  // some other reason does not pass.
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
  // Every case must end with status 2. The PostgreSQL case points at port 1 with connect_timeout=3
  // so the refused connection ends quickly; the smtp case lacks the KANTHOLZ_SMTP_URL variable.
  for (const auto& c : cases) {
    auto r = runServer(c.args, dir + "/run");
    EXPECT_EQ(r.exitCode, 2) << c.args[0] << "\n" << r.err;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
  }
}

TEST_F(CliTest, PortInUseIsBadConfigurationToo) {
  // The first server listens on a port the harness chooses; the second is told to bind that same
  // port, with a database of its own, so only the port clashes.
  ServerProcess first({"--db", "sqlite:" + dir + "/a.sqlite"}, dir + "/first");
  auto r = runServer({"--listen", "127.0.0.1:" + std::to_string(first.port()), "--db", "sqlite:" + dir + "/b.sqlite"},
                     dir + "/second");
  EXPECT_EQ(r.exitCode, 2) << r.err;
}

TEST_F(CliTest, HelpNamesTheOptionsAndWhatTheMailLogShows) {
  // Help must exit with status 0 and name the options, the mail modes, the release subcommand and
  // the SMTP password variable.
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
  // The client trusts only the generated certificate, so a 200 shows the server presents exactly
  // that one.
  client.set_ca_cert_path((dir + "/cert.pem").c_str());
  client.enable_server_certificate_verification(true);
  auto res = client.Get("/healthz");
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
  // Plain http on the TLS port gets nowhere.
  httplib::Client plain("127.0.0.1", tls.port());
  // The three-second read timeout keeps the plain request from hanging on the TLS socket. Either
  // no reply or any status other than 200 passes.
  plain.set_read_timeout(3, 0);
  auto p = plain.Get("/healthz");
  EXPECT_TRUE(!p || p->status != 200);
}

TEST_F(CliTest, ConfigFileSetsTheOptionsAndTheCommandLineAfterItWins) {
  // The file exercises the syntax: a comment, a blank line, leading spaces, spaces around "=" or
  // none, and yes as a switch value.
  writeFile(dir + "/server.conf",
            "# Kantholz server\n\n"
            "  db = sqlite:" + dir + "/aus-datei.sqlite\n"
            "public-url=https://werkstatt.example:8443/\n"
            "trust-proxy = yes\n"
            "max-item-bytes = 4096\n");
  // --listen after --config wins over the file's (the harness listens on port 0).
  writeFile(dir + "/listen.conf", "listen = 127.0.0.1:1\n");
  // Options apply in order: listen.conf sets port 1, the later --listen replaces it with port 0,
  // and server.conf, which has no listen line, adds the rest.
  ServerProcess s({"--config", dir + "/listen.conf", "--listen", "127.0.0.1:0", "--config", dir + "/server.conf"},
                  dir + "/run");
  // This file exists only if the db line in server.conf was used.
  EXPECT_TRUE(std::filesystem::exists(dir + "/aus-datei.sqlite"));
  Api api(s.port());
  // The public address from the file is where mailed links point.
  const std::string email = uniqueEmail("konfig");
  auto r = api.request("POST", "/api/auth/register",
                       json{{"name", "Konfig"}, {"email", email}, {"password", "Ein langes Passwort 12"}});
  ASSERT_EQ(r.status, 202) << r.raw;
  auto mails = mailsTo(s, email);
  ASSERT_EQ(mails.size(), 1u);
  // The link must begin a line with the public URL from the file, followed by /confirm?token=.
  EXPECT_NE(mails[0].body.find("\nhttps://werkstatt.example:8443/confirm?token="), std::string::npos) << mails[0].body;
  // The item limit from the file.
  auto account = createAccount(api, s, "konfig2");
  // With max-item-bytes 4096 the small item is stored (201), while the one with 8000 filler
  // characters gets 413.
  EXPECT_EQ(api.request("PUT", "/api/projects/" + projectId(1), fileUpload("Klein"), account.token).status, 201);
  auto put = api.request("PUT", "/api/projects/" + projectId(2), fileUpload("Groß", std::string(8000, 'x')),
                         account.token);
  EXPECT_EQ(put.status, 413) << put.raw;
}

TEST_F(CliTest, BadConfigFileStopsTheStartNamingFileAndLine) {
  struct Case {
    std::string content;
    std::string mentions;
  } cases[] = {
      {"listen = 127.0.0.1:0\nfarbe = blau\n", "server.conf: unbekannte Option \"--farbe\""},
      {"listen 127.0.0.1:0\n", "server.conf:1: erwartet NAME = WERT"},
      {"# gut\ntrust-proxy = vielleicht\n", "server.conf:2: trust-proxy erwartet yes oder no"},
      {"threads = 0\n", "--threads erwartet eine Zahl von 1"},
      {"config = /etc/anders.conf\n", "\"config\" gehört nicht in die Konfigurationsdatei"},
  };
  for (const auto& c : cases) {
    writeFile(dir + "/server.conf", c.content);
    auto r = runServer({"--config", dir + "/server.conf"}, dir + "/run");
    EXPECT_EQ(r.exitCode, 2) << c.content;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
  }
  auto missing = runServer({"--config", dir + "/fehlt.conf"}, dir + "/run");
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_NE(missing.err.find("fehlt.conf lässt sich nicht lesen"), std::string::npos) << missing.err;
}

TEST_F(CliTest, BackupCopiesTheRunningDatabaseIntoAPrivateFile) {
  writeFile(dir + "/server.conf", "db = sqlite:" + dir + "/live.sqlite\n");
  ServerProcess live({"--config", dir + "/server.conf"}, dir + "/live");
  Api api(live.port());
  auto account = createAccount(api, live, "sicherung");
  auto put = api.request("PUT", "/api/projects/" + projectId(1), fileUpload("Schild"), account.token);
  ASSERT_EQ(put.status, 201) << put.raw;
  // Writes go on while the copy is taken.
  std::atomic<bool> done{false};
  std::thread writer([&] {
    Api w(live.port());
    for (int i = 0; !done; ++i)
      w.request("PUT", "/api/projects/" + projectId(100 + i), fileUpload("Nebenbei"), account.token);
  });
  // An older file already sits at the target path; a successful backup replaces it.
  writeFile(dir + "/copy.sqlite", "eine alte Sicherung");
  auto r = runServer({"backup", dir + "/copy.sqlite", "--config", dir + "/server.conf"}, dir + "/backup");
  done = true;
  writer.join();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Sicherung geschrieben"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat((dir + "/copy.sqlite").c_str(), &st), 0);
  // The copy must be readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600);
  // No file with ".teil-" in its name may be left in the directory after the backup.
  for (const auto& e : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(e.path().filename().string().find(".teil-"), std::string::npos) << e.path();

  // A server on the copy knows the account and its project.
  ServerProcess restored({"--db", "sqlite:" + dir + "/copy.sqlite"}, dir + "/restored");
  Api back(restored.port());
  auto login = back.request("POST", "/api/auth/login",
                            json{{"email", account.email}, {"password", account.password}, {"device", "Zurück"}});
  ASSERT_EQ(login.status, 200) << login.raw;
  // Only the item written before the backup started is checked; items from the concurrent writer
  // may or may not be in the copy.
  auto item = back.get("/api/projects/" + projectId(1), login.body["token"].get<std::string>());
  EXPECT_EQ(item.status, 200) << item.raw;
}

TEST_F(CliTest, BackupRefusesWhatItCannotCopy) {
  // The cases are: no target, a SQLite database that does not exist, a PostgreSQL URL (whose
  // refusal must mention pg_dump), and a target in a missing directory. Each must exit with status
  // 2.
  struct Case {
    std::vector<std::string> args;
    std::string mentions;
  } cases[] = {
      {{"backup"}, "Zieldatei"},
      {{"backup", dir + "/copy.sqlite", "--db", "sqlite:" + dir + "/gibtsnicht.sqlite"}, "lässt sich nicht öffnen"},
      {{"backup", dir + "/copy.sqlite", "--db", "postgresql://kantholz@127.0.0.1/kantholz"}, "pg_dump"},
      {{"backup", dir + "/kein-ordner/copy.sqlite", "--db", "sqlite:" + dir + "/d.sqlite"}, "Sicherung"},
  };
  // The running server creates d.sqlite, so the last case can fail only because of the target
  // directory.
  ServerProcess s({"--db", "sqlite:" + dir + "/d.sqlite"}, dir + "/run");
  for (const auto& c : cases) {
    auto r = runServer(c.args, dir + "/backup");
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
  }
  // Refused backups create neither the target nor the missing source database.
  EXPECT_FALSE(std::filesystem::exists(dir + "/copy.sqlite"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/gibtsnicht.sqlite"));
}

TEST_F(CliTest, HangupReadsTheCertificateAgain) {
  // Each call writes name-key.pem and name-cert.pem. A failing ASSERT inside the lambda returns
  // from the lambda only, but still marks the test failed.
  auto makeCertificate = [&](const std::string& name) {
    const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -keyout " + dir +
                            "/" + name + "-key.pem -out " + dir + "/" + name + "-cert.pem >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  };
  makeCertificate("a");
  makeCertificate("b");
  // The server reads copies of the a files, so those copies can be overwritten later while the
  // originals stay available as trust anchors.
  std::filesystem::copy_file(dir + "/a-cert.pem", dir + "/cert.pem");
  std::filesystem::copy_file(dir + "/a-key.pem", dir + "/key.pem");
  ServerProcess tls(
      {"--db", "sqlite:" + dir + "/tls.sqlite", "--tls-cert", dir + "/cert.pem", "--tls-key", dir + "/key.pem"},
      dir + "/tls");
  // Which certificate the server shows: a client that trusts only one of them.
  auto trusts = [&](const std::string& name) {
    // Each call makes a new client and a new TLS handshake, so it sees whichever certificate the
    // server holds at that moment.
    httplib::SSLClient client("127.0.0.1", tls.port());
    client.set_ca_cert_path((dir + "/" + name + "-cert.pem").c_str());
    client.enable_server_certificate_verification(true);
    auto res = client.Get("/healthz");
    return res && res->status == 200;
  };
  auto waitUntilTrusted = [&](const std::string& name) {
    // Polls up to 100 times at 50 ms, about five seconds, then checks once more and returns that
    // result.
    for (int i = 0; i < 100 && !trusts(name); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return trusts(name);
  };
  ASSERT_TRUE(trusts("a"));
  EXPECT_FALSE(trusts("b"));

  std::filesystem::copy_file(dir + "/b-cert.pem", dir + "/cert.pem", std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(dir + "/b-key.pem", dir + "/key.pem", std::filesystem::copy_options::overwrite_existing);
  // SIGHUP makes the server load both files again. The switch is not instant, so the test waits
  // for it.
  tls.signal(SIGHUP);
  EXPECT_TRUE(waitUntilTrusted("b")) << tls.stderrText();
  EXPECT_FALSE(trusts("a"));

  // A broken file keeps the certificate in use.
  writeFile(dir + "/cert.pem", "kein Zertifikat");
  // The certificate file now holds text while the key is still b's. The test waits up to about
  // five seconds for the notice that the current certificate stays in use, then checks that b is
  // still served.
  tls.signal(SIGHUP);
  for (int i = 0; i < 100 && tls.stderrText().find("bleibt in Gebrauch") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_NE(tls.stderrText().find("bleibt in Gebrauch"), std::string::npos);
  EXPECT_TRUE(trusts("b"));

  // kill sends the signal and returns the wait status, which must show a normal exit with status
  // 0.
  int status = tls.kill(SIGTERM);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(CliTest, SigtermStopsTheServerCleanly) {
  ServerProcess s({"--db", "sqlite:" + dir + "/t.sqlite"}, dir + "/term");
  // After SIGTERM the wait status must show exit code 0, and stdout must contain the shutdown
  // notice "beendet".
  int status = s.kill(SIGTERM);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(s.stdoutText().find("beendet"), std::string::npos);
}

}  // namespace

namespace {

// A minimal SMTP server on loopback that keeps what it receives.
class FakeSmtp {
 public:
  // Binding to port 0 on loopback lets the kernel pick a free port, which getsockname reads back.
  // The accept thread starts only after listen, so the port accepts connections once the
  // constructor returns.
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
  // shutdown on the listening socket makes the blocked accept fail, so serve returns and the join
  // can finish.
  ~FakeSmtp() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  int port() const { return port_; }
  // Returns a copy taken under the mutex, because the server thread appends while a test reads.
  std::string transcript() {
    std::lock_guard lock(mutex_);
    return transcript_;
  }

 private:
  // Serves one connection at a time: a greeting first, then every byte read goes both into the
  // parse buffer and into the transcript.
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
        // Handles as many complete commands as the buffer holds; a partial line or an unfinished
        // message body waits for the next read.
        while (true) {
          if (inData) {
            // In data mode, everything up to and including the five-character CRLF-dot-CRLF
            // terminator is dropped, and one 250 reply acknowledges the message.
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
          // EHLO gets a two-line reply whose last line has no hyphen. Commands other than EHLO,
          // DATA and QUIT all get 250 OK.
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
        // After QUIT the connection is closed and the outer loop waits for the next client.
        if (quit) break;
      }
      close(c);
    }
  }
  // The listening socket. Accepted connections exist only inside serve.
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  // Raw client bytes in arrival order, written and read only under mutex_.
  std::string transcript_;
};

TEST_F(CliTest, SmtpDeliversTheConfirmationAndKeepsTheLinkOutOfTheLog) {
  FakeSmtp smtp;
  // The variables are set before ServerProcess starts so the child inherits them, and removed
  // afterwards so later servers start without them.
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
  // Waits up to 500 rounds of 20 ms, about ten seconds, for the end-of-data marker of the first
  // message.
  for (int i = 0; i < 500 && mail.find("\r\n.\r\n") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    mail = smtp.transcript();
  }
  EXPECT_NE(mail.find("MAIL FROM:<kantholz@beispiel.de>"), std::string::npos) << mail;
  EXPECT_NE(mail.find("RCPT TO:<" + email + ">"), std::string::npos) << mail;
  // The subject must be sent as a MIME encoded word: UTF-8, Base64.
  EXPECT_NE(mail.find("Subject: =?UTF-8?B?"), std::string::npos);
  const std::string link = linkIn(mail, "/confirm?token=");
  ASSERT_FALSE(link.empty()) << mail;
  // The link works, and it appears nowhere but in the mail.
  EXPECT_EQ(api.get(link).status, 200);
  // The token is what follows the first "=" in the link; it must appear in neither of the server's
  // output streams.
  const std::string token = link.substr(link.find('=') + 1);
  EXPECT_EQ(s.stdoutText().find(token), std::string::npos);
  EXPECT_EQ(s.stderrText().find(token), std::string::npos);
}

}  // namespace
