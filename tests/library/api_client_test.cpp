// The server client: the headers it sends, the plain result it gives for
// every kind of answer, and the fallback messages; against a raw peer for
// the answers the real server never sends, and against the real server.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "library/api_client.h"
#include "raw_peer.h"
#include "support.h"

using namespace kantholz::library;
using namespace kantholz::test;

namespace {

// Lowercases byte by byte; the cast to unsigned char keeps bytes above 127, such as UTF-8 in
// request bodies, in the range std::tolower accepts. The length never changes, so an offset found
// in the result is valid in the original.
std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Finds a header by name while ignoring case. The search runs on the lowercased copy, but the
// value is cut from the original, so its case survives. The name must be passed in lowercase.
// Searching for CRLF before the name keeps the request line from matching. Gives an empty string
// when the header is absent.
std::string headerOf(const std::string& request, const std::string& name) {
  const std::string l = lower(request);
  auto pos = l.find("\r\n" + name + ":");
  if (pos == std::string::npos) return {};
  // Skips the CRLF, the name and the colon: for "\r\nauthorization: Bearer x", pos moves 13 + 3 =
  // 16 bytes, onto the space after the colon.
  pos += name.size() + 3;
  auto end = l.find("\r\n", pos);
  std::string v = request.substr(pos, end - pos);
  // Drops the spaces between the colon and the value.
  return v.substr(v.find_first_not_of(' '));
}

// The body is whatever follows the first empty line, so a request without a body gives "".
std::string bodyOf(const std::string& request) { return request.substr(request.find("\r\n\r\n") + 4); }

}  // namespace

// One raw answer that the peer sends as given, with the status and data the client must turn it
// into; name becomes the test's name.
struct AnswerCase {
  const char* name;
  std::string bytes;
  int status;
  Json data;
};

class ApiAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ApiAnswers, GiveStatusAndData) {
  RawPeer peer;
  peer.answer(GetParam().bytes);
  ApiClient api(QString::fromStdString(peer.base()));
  ApiResponse r = run(api.request("GET", "/api/me"));
  EXPECT_EQ(r.status, GetParam().status);
  EXPECT_EQ(r.data, GetParam().data) << r.data.dump();
}

// The client's fallback messages as std::string, used as expected values in the cases below.
const std::string kServerError = kServerErrorMessage;
const std::string kTooMany = kTooManyMessage;

// A non-empty server message is kept as it is, and a whole refusal object passes through. An error
// without a usable message gets the client's own text: too many requests for 429, server error for
// 500 and 502. Any body that is not a readable JSON object becomes an empty object, and bytes that
// are not HTTP give status 0 with the no-connection message.
INSTANTIATE_TEST_SUITE_P(
    Cases, ApiAnswers,
    ::testing::Values(
        AnswerCase{"empty204", httpAnswer(204, "", ""), 204, Json::object()},
        AnswerCase{"emptyBody200", httpAnswer(200, ""), 200, Json::object()},
        AnswerCase{"serverMessageWins503", httpAnswer(503, R"({"message":"Wartung bis 12 Uhr"})"), 503,
                   Json{{"message", "Wartung bis 12 Uhr"}}},
        AnswerCase{"html429", httpAnswer(429, "<html>slow down</html>", "text/html"), 429, Json{{"message", kTooMany}}},
        AnswerCase{"empty500", httpAnswer(500, ""), 500, Json{{"message", kServerError}}},
        AnswerCase{"emptyMessage502", httpAnswer(502, R"({"message":""})"), 502, Json{{"message", kServerError}}},
        AnswerCase{"notAnObject", httpAnswer(200, "[1,2,3]"), 200, Json::object()},
        AnswerCase{"notJson", httpAnswer(200, "{\"projects\": [tru"), 200, Json::object()},
        AnswerCase{"badUtf8", httpAnswer(200, "{\"message\":\"\xff\xfe\"}"), 200, Json::object()},
        AnswerCase{"refusalPassedOn", httpAnswer(403, R"({"error":"not_verified","message":"Bitte bestätigen"})"), 403,
                   Json{{"error", "not_verified"}, {"message", "Bitte bestätigen"}}},
        AnswerCase{"tooDeep", httpAnswer(200, std::string(300, '[') + std::string(300, ']')), 200, Json::object()},
        // The body stops before its announced length: it cannot be read to its end.
        AnswerCase{"cutBody",
                   "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"revision\":",
                   200, Json::object()},
        AnswerCase{"garbage", "\x16\x03\x01 not http at all", 0, Json{{"message", kNoConnectionMessage}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Content-Type and a body are sent only with a Json body. Authorization is sent only once a token
// is set, as "Bearer" followed by the token.
TEST(ApiClient, HeadersFollowTokenAndBody) {
  RawPeer peer;
  peer.answer(httpAnswer(200, "{}"));
  ApiClient api(QString::fromStdString(peer.base()));
  run(api.request("GET", "/api/me"));
  run(api.request("POST", "/api/auth/logout", Json::object()));
  api.setToken(QStringLiteral("geheim-123"));
  run(api.request("GET", "/api/projects?since=0"));
  run(api.request("DELETE", "/api/me", Json{{"password", "x"}}));
  auto seen = peer.requests();
  ASSERT_EQ(seen.size(), 4u);

  // rfind with start 0 is a prefix test: it can only match at the very beginning.
  EXPECT_EQ(seen[0].rfind("GET /api/me HTTP/1.1\r\n", 0), 0u) << seen[0];
  EXPECT_EQ(headerOf(seen[0], "authorization"), "");
  EXPECT_EQ(headerOf(seen[0], "content-type"), "");
  EXPECT_EQ(bodyOf(seen[0]), "");

  EXPECT_EQ(seen[1].rfind("POST /api/auth/logout HTTP/1.1\r\n", 0), 0u);
  EXPECT_EQ(headerOf(seen[1], "content-type"), "application/json");
  EXPECT_EQ(bodyOf(seen[1]), "{}");
  EXPECT_EQ(headerOf(seen[1], "authorization"), "");

  EXPECT_EQ(seen[2].rfind("GET /api/projects?since=0 HTTP/1.1\r\n", 0), 0u);
  EXPECT_EQ(headerOf(seen[2], "authorization"), "Bearer geheim-123");
  EXPECT_EQ(headerOf(seen[2], "content-type"), "");

  EXPECT_EQ(seen[3].rfind("DELETE /api/me HTTP/1.1\r\n", 0), 0u);
  // The body is sent as compact JSON, without spaces.
  EXPECT_EQ(bodyOf(seen[3]), R"({"password":"x"})");
  EXPECT_EQ(headerOf(seen[3], "content-type"), "application/json");
}

// Opening and closing a RawPeer leaves a port that nothing listens on, so the connection is
// refused.
TEST(ApiClient, NoConnectionGivesStatusZero) {
  int freePort;
  {
    RawPeer gone;  // a port that was just free and is closed again
    freePort = gone.port();
  }
  ApiClient api(QStringLiteral("http://127.0.0.1:%1").arg(freePort));
  ApiResponse r = run(api.request("GET", "/api/me"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.message().toStdString(), kNoConnectionMessage);
}

TEST(ApiClient, AnswerAfterTheTimeLimitIsNoConnection) {
  RawPeer peer;
  // The peer waits 800 ms before answering; with a limit of 300 ms the client gives up first and
  // reports the same as no connection.
  peer.answer(httpAnswer(200, R"({"revision":3})"), 800);
  ApiClient api(QString::fromStdString(peer.base()));
  api.setTimeLimit(std::chrono::milliseconds(300));
  ApiResponse r = run(api.request("PUT", "/api/projects/a", Json::object()));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.message().toStdString(), kNoConnectionMessage);
}

TEST(ApiClient, HugeAnswerIsCutOffAsEmpty) {
  RawPeer peer;
  std::string big = R"({"message":")" + std::string(3 * 1024 * 1024, 'a') + "\"}";
  peer.answer(httpAnswer(500, big));
  ApiClient api(QString::fromStdString(peer.base()));
  // The 3 MiB answer is over the 1 MiB limit, yet the status, which precedes the body, still
  // arrives as 500.
  api.setMaxAnswerBytes(1024 * 1024);
  ApiResponse r = run(api.request("GET", "/api/projects/a"));
  EXPECT_EQ(r.status, 500);
  // The server's (unread) message is gone; the client's own takes its place.
  EXPECT_EQ(r.data, Json({{"message", kServerError}}));
}

TEST(ApiClient, RedirectsAreNotFollowed) {
  RawPeer peer;
  peer.answer(httpAnswer(302, "", "", "Location: http://127.0.0.1:9/elsewhere\r\n"));
  ApiClient api(QString::fromStdString(peer.base()));
  api.setToken(QStringLiteral("t"));
  ApiResponse r = run(api.request("GET", "/api/me"));
  EXPECT_EQ(r.status, 302);
  // Only the first request reached the peer, and the 302 itself is the result.
  EXPECT_EQ(peer.requests().size(), 1u);
}

// A request without a token gets 401 with a message. The token from the login answer makes /api/me
// return this account, and a wrong password gives 401 with the error code that error() reads.
TEST(ApiClient, TalksToTheRealServer) {
  TestServer& server = sharedServer();
  ApiClient api(server.base());
  // Without a token the account endpoints refuse.
  ApiResponse me = run(api.request("GET", "/api/me"));
  EXPECT_EQ(me.status, 401);
  EXPECT_FALSE(me.message().isEmpty());

  TestAccount account = newAccount(server, "api");
  ApiResponse login = run(api.request(
      "POST", "/api/auth/login", Json{{"email", account.email}, {"password", account.password}, {"device", "Test"}}));
  ASSERT_EQ(login.status, 200);
  api.setToken(QString::fromStdString(login.data["token"].get<std::string>()));
  me = run(api.request("GET", "/api/me"));
  EXPECT_EQ(me.status, 200);
  EXPECT_EQ(me.data["user"]["email"], account.email);

  ApiResponse wrong = run(api.request(
      "POST", "/api/auth/login", Json{{"email", account.email}, {"password", "falsch-falsch"}, {"device", "Test"}}));
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.error(), "wrong_credentials");
}
