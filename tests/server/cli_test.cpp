// Starting kantholz-server: options, bad configuration, TLS.
#include <gtest/gtest.h>

#include <filesystem>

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
  ServerProcess tls({"--db", "sqlite:" + dir + "/tls.sqlite", "--tls-cert", dir + "/cert.pem", "--tls-key",
                     dir + "/key.pem"},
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
