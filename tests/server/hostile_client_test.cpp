// The real server binary against clients that do not play fair: compressed
// bodies, slow and silent connections, absurd declared lengths, floods of
// ranges and header lines. Loopback only; every attack is bounded in count
// and time.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "server_harness.h"

using namespace kantholz::test;
using Clock = std::chrono::steady_clock;

namespace {

// One TCP connection to the server, written and read by hand.
class RawConnection {
 public:
  explicit RawConnection(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawConnection() { ::close(fd_); }
  bool connected() const { return connected_; }
  // False once the server has closed its side.
  bool send(std::string_view data) {
    while (!data.empty()) {
      // MSG_NOSIGNAL makes a send to a connection the server already closed return an error
      // instead of raising SIGPIPE in the test process; the loop repeats because one send may take
      // only part of the data.
      const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // What arrives until the server closes, one answer with the body its
  // Content-Length announces is complete, or the time is up.
  std::string receive(std::chrono::milliseconds within) {
    std::string got;
    const auto end = Clock::now() + within;
    for (;;) {
      // An answer counts as complete once the blank line after the headers is in and the body
      // announced by Content-Length follows it; for example, with the header end at offset 100 and
      // a length of 10, it returns once 114 bytes are in.
      if (const auto head = got.find("\r\n\r\n"); head != std::string::npos) {
        // The match is case-sensitive; when the header is missing, npos is larger than head, so
        // the body length is 0 and the headers alone complete the answer.
        const auto length = got.find("Content-Length: ");
        // stoul reads the digits after "Content-Length: " and stops at the following "\r".
        const std::size_t body = length < head ? std::stoul(got.substr(length + 16)) : 0;
        if (got.size() >= head + 4 + body) return got;
      }
      // The time left is recomputed on each pass, so all polls together never wait longer than
      // within.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0) return got;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) return got;
      char buf[65536];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      // Zero from recv means the server closed its side, and what arrived so far is returned.
      if (n <= 0) return got;
      got.append(buf, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

int statusOf(const std::string& answer) {
  // Returns 0 for anything that does not start with an HTTP/1.1 status line, such as the empty
  // string from a timeout; otherwise it reads the three digits at offsets 9 to 11.
  if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.size() < 12) return 0;
  return std::stoi(answer.substr(9, 3));
}

// Reads the VmRSS line, in KiB, from Linux procfs; stol skips the spaces after the colon, and the
// result is -1 when the line is absent.
long residentKiB(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

std::string gzipOfZeros(std::size_t bytes) {
  z_stream z{};
  // Window bits 15 + 16 request a gzip wrapper rather than raw zlib; level 9 keeps the output
  // small.
  deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  std::string zeros(1 << 20, '\0'), out;
  char buf[1 << 16];
  // Input goes in 1 MiB chunks, so bytes is rounded up to whole MiB: 256 MiB takes 256 chunks, and
  // the last one carries Z_FINISH to close the stream.
  for (std::size_t done = 0; done < bytes; done += zeros.size()) {
    z.next_in = reinterpret_cast<Bytef*>(zeros.data());
    z.avail_in = static_cast<uInt>(zeros.size());
    const int flush = done + zeros.size() >= bytes ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      deflate(&z, flush);
      out.append(buf, sizeof buf - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

struct HostileClientTest : ::testing::Test {
  // dir is declared before server, so the directory path exists when the server's arguments are
  // built; the destructor then removes the directory the server used.
  std::string dir = makeTempDir("kantholz-hostile");
  ServerProcess server{{"--db", "sqlite:" + dir + "/db.sqlite", "--releases", dir + "/releases"}, dir + "/log"};
  ~HostileClientTest() override { std::filesystem::remove_all(dir); }

  std::string post(const std::string& path, const std::string& headers, const std::string& body) {
    // Content-Length is taken from the body itself, so the declared length always matches what is
    // sent.
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }
};

TEST_F(HostileClientTest, ACompressedBodyIsRefusedUninflated) {
  // 256 MiB of zeros in a quarter of a megabyte of gzip: inflated, it would take the server's memory.
  const std::string bomb = gzipOfZeros(std::size_t(256) << 20);
  const long before = residentKiB(server.pid());
  // The upper-case GZIP checks that the encoding name is not matched case-sensitively.
  for (const char* encoding : {"gzip", "deflate", "br", "GZIP"}) {
    RawConnection c(server.port());
    ASSERT_TRUE(c.connected());
    c.send(post("/api/auth/register",
                "Content-Type: application/json\r\nContent-Encoding: " + std::string(encoding) + "\r\n", bomb));
    const std::string answer = c.receive(std::chrono::seconds(5));
    EXPECT_EQ(statusOf(answer), 415) << encoding << "\n" << answer.substr(0, 300);
    EXPECT_NE(answer.find("\"error\":\"unsupported_media_type\""), std::string::npos) << answer;
  }
  const long after = residentKiB(server.pid());
  // 50 * 1024 KiB is 50 MiB, far below the 256 MiB an inflated body would take.
  EXPECT_LT(after - before, 50 * 1024) << "KiB before " << before << ", after " << after;
  EXPECT_EQ(Api(server.port()).get("/healthz").status, 200);
}

TEST_F(HostileClientTest, SlowConnectionsLeaveRoomForOthers) {
  // 32 clients that send their request a byte at a time, one byte a second.
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 32; ++i) {
    slow.push_back(std::make_unique<RawConnection>(server.port()));
    ASSERT_TRUE(slow.back()->connected());
    // Each connection sends a request line and a Host header but never the blank line that ends
    // the header block.
    slow.back()->send("POST /api/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  }
  std::atomic<bool> stop{false};
  // Sends one byte on every slow connection each second, so none of them goes silent while the
  // probes run.
  std::thread trickle([&] {
    while (!stop) {
      for (auto& c : slow) c->send("X");
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
  });
  // Gives the slow connections half a second to reach the server before the first probe.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (int probe = 0; probe < 5; ++probe) {
    const auto t0 = Clock::now();
    const int status = Api(server.port()).get("/healthz").status;
    const auto took = Clock::now() - t0;
    EXPECT_EQ(status, 200) << "probe " << probe;
    EXPECT_LT(took, std::chrono::seconds(1)) << "probe " << probe;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  // The flag is set before the join; the trickle thread may still sleep up to a second before it
  // sees it.
  stop = true;
  trickle.join();
}

TEST_F(HostileClientTest, AHugeDeclaredLengthIsRefusedAtOnce) {
  RawConnection c(server.port());
  ASSERT_TRUE(c.connected());
  const auto t0 = Clock::now();
  // The declared length is 10 GiB, but only a few body bytes follow, so the 413 must come without
  // the server waiting for the body.
  c.send(
      "PUT /api/projects/abc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
      "Content-Length: 10737418240\r\n\r\n{\"kind\":");
  const std::string answer = c.receive(std::chrono::seconds(5));
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(1));
  EXPECT_EQ(statusOf(answer), 413) << answer;
  EXPECT_NE(answer.find("zu groß"), std::string::npos) << answer;
}

TEST_F(HostileClientTest, FloodsOfHeaderLinesAreRefused) {
  std::string headers;
  // 500 lines of about 112 bytes each come to roughly 56 KB of headers.
  for (int i = 0; i < 500; ++i) headers += "X-Fill-" + std::to_string(i) + ": " + std::string(100, 'f') + "\r\n";
  RawConnection c(server.port());
  ASSERT_TRUE(c.connected());
  c.send("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n");
  EXPECT_EQ(statusOf(c.receive(std::chrono::seconds(5))), 431);
}

TEST_F(HostileClientTest, TheApiTakesOnlyJson) {
  // A foreign web page can send a form or text/plain without asking first.
  const std::string body = R"({"email":"opfer@example.com","password":"Passwort-123","name":"x"})";
  // The empty entry sends the request with no Content-Type at all.
  for (const char* type : {"text/plain", "application/x-www-form-urlencoded", "multipart/form-data; boundary=x", ""}) {
    RawConnection c(server.port());
    ASSERT_TRUE(c.connected());
    const std::string header = *type ? "Content-Type: " + std::string(type) + "\r\n" : "";
    c.send(post("/api/auth/register", header, body));
    EXPECT_EQ(statusOf(c.receive(std::chrono::seconds(5))), 415) << type;
  }
  RawConnection json(server.port());
  // A charset parameter after application/json must still be accepted.
  json.send(post("/api/auth/register", "Content-Type: application/json; charset=utf-8\r\n", body));
  EXPECT_EQ(statusOf(json.receive(std::chrono::seconds(5))), 202);
}

TEST_F(HostileClientTest, RangesOfAReleasePackage) {
  // A release of 1 MiB, entered the way an operator enters it.
  const std::string package(1 << 20, 'p');
  writeFile(dir + "/k.exe", package);
  writeFile(dir + "/k.exe.minisig", "untrusted comment: x\nRWQ...\ntrusted comment: y\nabc\n");
  auto added = runServer({"release", "add", "--releases", dir + "/releases", "--version", "1.0.0", "--file",
                          dir + "/k.exe", "--signature", dir + "/k.exe.minisig"},
                         dir + "/add");
  ASSERT_EQ(added.exitCode, 0) << added.err;
  const std::string path = "/downloads/windows-x86_64/1.0.0/k.exe";
  // Each request uses a fresh connection with Connection: close, so receive ends on close or on a
  // complete answer.
  auto get = [&](const std::string& range) {
    RawConnection c(server.port());
    c.send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: " + range + "\r\nConnection: close\r\n\r\n");
    return c.receive(std::chrono::seconds(5));
  };
  std::string many = "bytes=";
  // 500 ranges, each covering the whole 1 MiB file, would ask for about 500 MiB of body; the
  // refusal must come with no such body, under 4 KiB.
  for (int i = 0; i < 500; ++i) many += (i ? "," : "") + std::string("0-1048575");
  const std::string refused = get(many);
  EXPECT_EQ(statusOf(refused), 416);
  EXPECT_LT(refused.size(), 4096u) << "no body of ranges";
  // The range starts past the 1048576-byte file, so the answer must name the full length in
  // Content-Range.
  const std::string pastEnd = get("bytes=2000000-2000010");
  EXPECT_EQ(statusOf(pastEnd), 416);
  EXPECT_NE(pastEnd.find("Content-Range: bytes */1048576\r\n"), std::string::npos) << pastEnd;
  // Equal first and last positions, with the header known to be present, mean that Content-Range
  // appears exactly once.
  EXPECT_EQ(pastEnd.find("Content-Range:"), pastEnd.rfind("Content-Range:")) << "one Content-Range\n" << pastEnd;
  EXPECT_NE(pastEnd.find("außerhalb"), std::string::npos) << "the German message\n" << pastEnd;
  const std::string one = get("bytes=10-19");
  EXPECT_EQ(statusOf(one), 206);
  // The body closes the answer, so its last 10 bytes are bytes 10 to 19 of the package, all 'p'.
  EXPECT_EQ(one.substr(one.size() - 10), std::string(10, 'p'));
  EXPECT_EQ(statusOf(get("bytes=0-0,5-5")), 206) << "a few ranges are still served";
}

}  // namespace
