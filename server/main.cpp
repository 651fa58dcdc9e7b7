// kantholz-server: see --help.
#include <httplib.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <pthread.h>
#include <csignal>
#include <iostream>
#include <thread>

#include "crypto.h"
#include "mailer.h"
#include "options.h"
#include "releases.h"
#include "repository.h"
#include "server_app.h"

using namespace kantholz::server;

namespace {

constexpr const char* kVersion = "0.12.1";
constexpr int kListenBacklog = 1024;

int configError(const std::string& message) {
  std::cerr << "kantholz-server: " << message << "\n";
  return 2;
}

int releaseAdd(const std::vector<std::string>& args) {
  try {
    Release r = addRelease(parseReleaseAddOptions(args));
    std::cout << "Version " << r.version << " eingetragen: " << r.folder << "\n";
    return 0;
  } catch (const std::exception& e) {
    return configError(e.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 2 && args[0] == "release" && args[1] == "add")
    return releaseAdd(std::vector<std::string>(args.begin() + 2, args.end()));

  ServerOptions opts;
  try {
    opts = parseServerOptions(args);
  } catch (const std::exception& e) {
    return configError(e.what());
  }
  if (opts.help) {
    std::cout << helpText();
    return 0;
  }
  if (opts.version) {
    std::cout << "kantholz-server " << kVersion << "\n";
    return 0;
  }

  // Signals are taken by one thread with sigwait, not by handlers.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  try {
    initCrypto();
  } catch (const std::exception& e) {
    return configError(e.what());
  }

  std::unique_ptr<Mailer> mailer;
  try {
    if (opts.mail == "smtp")
      mailer = std::make_unique<SmtpMailer>(smtpSettingsFromEnvironment());
    else
      mailer = std::make_unique<LogMailer>(std::cout);
  } catch (const std::exception& e) {
    return configError(e.what());
  }

  std::unique_ptr<Repository> repo;
  try {
    repo = openRepository(opts.db, opts.dbConnections);
  } catch (const std::exception& e) {
    return configError(std::string("Datenbank: ") + e.what());
  }

  std::unique_ptr<httplib::Server> server;
  const bool tls = !opts.tlsCert.empty();
  if (tls) {
    auto ssl = std::make_unique<httplib::SSLServer>(opts.tlsCert.c_str(), opts.tlsKey.c_str());
    if (!ssl->is_valid())
      return configError("Zertifikat " + opts.tlsCert + " oder Schlüssel " + opts.tlsKey +
                         " lässt sich nicht lesen oder passt nicht zusammen");
    server = std::move(ssl);
  } else {
    server = std::make_unique<httplib::Server>();
  }
  const int threads = opts.threads;
  server->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
  // Only SO_REUSEADDR: the library's default also sets SO_REUSEPORT, which
  // would let a second server start silently on a port that is in use. A
  // connection that sends nothing is not handed to a worker for the first
  // seconds (TCP_DEFER_ACCEPT).
  socket_t listening = -1;
  server->set_socket_options([&listening](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    int deferSeconds = 5;
    setsockopt(sock, IPPROTO_TCP, TCP_DEFER_ACCEPT, &deferSeconds, sizeof deferSeconds);
    listening = sock;
  });
  server->set_tcp_nodelay(true);
  // A client that stops sending for this long loses its connection and its
  // worker; an idle kept-alive connection goes sooner.
  server->set_read_timeout(10, 0);
  server->set_write_timeout(30, 0);
  server->set_keep_alive_timeout(5);

  int port = opts.port;
  if (port == 0) {
    port = server->bind_to_any_port(opts.host);
    if (port < 0) return configError("kann nicht auf " + opts.host + " lauschen");
  } else if (!server->bind_to_port(opts.host, port)) {
    return configError("kann nicht auf " + opts.host + ":" + std::to_string(port) + " lauschen (Port belegt?)");
  }
  // The library listens with a queue of 5; under load the kernel then drops
  // connection attempts. Listening again only lengthens the queue.
  if (listening >= 0) ::listen(listening, kListenBacklog);
  const std::string hostPart = opts.host.find(':') != std::string::npos ? "[" + opts.host + "]" : opts.host;
  const std::string localUrl = std::string(tls ? "https://" : "http://") + hostPart + ":" + std::to_string(port);
  const std::string publicUrl = opts.publicUrl.empty() ? localUrl : opts.publicUrl;

  ServerApp app(opts, publicUrl, *repo, *mailer);
  app.install(*server);
  try {
    app.cleanUp();
  } catch (const std::exception& e) {
    std::cerr << "kantholz-server: Aufräumen fehlgeschlagen: " << e.what() << "\n";
  }

  std::thread signalThread([&] {
    int sig = 0;
    sigwait(&signals, &sig);
    server->stop();
  });
  signalThread.detach();

  std::thread janitor([&] {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::minutes(10));
      try {
        app.cleanUp();
      } catch (const std::exception& e) {
        std::cerr << "kantholz-server: Aufräumen fehlgeschlagen: " << e.what() << "\n";
      }
    }
  });
  janitor.detach();

  std::cout << "kantholz-server " << kVersion << " hört auf " << localUrl << " (Datenbank "
            << (opts.db.rfind("sqlite:", 0) == 0 ? opts.db : std::string("PostgreSQL")) << ", Mail " << opts.mail << ")"
            << std::endl;
  server->listen_after_bind();
  mailer.reset();  // sends what is still queued
  std::cout << "kantholz-server beendet" << std::endl;
  std::_Exit(0);  // the detached helper threads hold references into this frame
}
