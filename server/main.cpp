// kantholz-server: see --help.
#include <httplib.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <pthread.h>
#include <chrono>
#include <csignal>
#include <iostream>
#include <mutex>
#include <thread>

#include "backup.h"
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

// kantholz-server backup TARGET [OPTIONS]: the options say where the
// database is, as for the server (so --config of the service works).
int backup(const std::vector<std::string>& args) {
  if (args.empty() || args[0].rfind("--", 0) == 0) return configError("backup braucht eine Zieldatei");
  try {
    const ServerOptions opts = parseServerOptions(std::vector<std::string>(args.begin() + 1, args.end()));
    const int pages = backupDatabase(opts.db, args[0]);
    std::cout << "Sicherung geschrieben: " << args[0] << " (" << pages << " Seiten)\n";
    return 0;
  } catch (const std::exception& e) {
    return configError(e.what());
  }
}

// The HTTP(S) server with its socket options and time limits; none, with
// `error` set, when the certificate does not load. `listening` receives the
// listening socket once it is made (it must outlive the server).
std::unique_ptr<httplib::Server> makeServer(const ServerOptions& opts, std::string& error, socket_t& listening) {
  std::unique_ptr<httplib::Server> server;
  if (!opts.tlsCert.empty()) {
    auto ssl = std::make_unique<httplib::SSLServer>(opts.tlsCert.c_str(), opts.tlsKey.c_str());
    if (!ssl->is_valid()) {
      error = "Zertifikat " + opts.tlsCert + " oder Schlüssel " + opts.tlsKey +
              " lässt sich nicht lesen oder passt nicht zusammen";
      return nullptr;
    }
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
  listening = -1;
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
  return server;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 2 && args[0] == "release" && args[1] == "add")
    return releaseAdd(std::vector<std::string>(args.begin() + 2, args.end()));
  if (!args.empty() && args[0] == "backup") return backup(std::vector<std::string>(args.begin() + 1, args.end()));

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
  sigaddset(&signals, SIGHUP);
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

  std::string error;
  socket_t listening = -1;
  std::unique_ptr<httplib::Server> server = makeServer(opts, error, listening);
  if (!server) return configError(error);
  const bool tls = !opts.tlsCert.empty();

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

  std::string secret;
  try {
    secret = loadOrCreateSecret(opts.secretFile);
  } catch (const std::exception& e) {
    return configError(e.what());
  }
  ServerApp app(opts, publicUrl, *repo, *mailer, std::move(secret));
  app.install(*server);
  try {
    app.cleanUp();
  } catch (const std::exception& e) {
    std::cerr << "kantholz-server: Aufräumen fehlgeschlagen: " << e.what() << "\n";
  }

  // SIGHUP reads the certificate files again: a server made with them takes
  // over on the same address once the current one has finished its
  // requests. Files that do not load leave the current one running.
  std::mutex serverMutex;
  std::unique_ptr<httplib::Server> next;
  socket_t nextListening = -1;
  bool stopping = false;
  std::thread signalThread([&] {
    for (;;) {
      int sig = 0;
      sigwait(&signals, &sig);
      std::unique_lock lock(serverMutex);
      if (sig != SIGHUP) {
        stopping = true;
        // Again and again until the process ends: a server that was just
        // taking over after a reload is stopped once it runs.
        for (;;) {
          server->stop();
          lock.unlock();
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          lock.lock();
        }
      }
      if (!tls) continue;
      std::string why;
      auto fresh = makeServer(opts, why, nextListening);
      if (!fresh) {
        std::cerr << "kantholz-server: " << why << "; das bisherige Zertifikat bleibt in Gebrauch" << std::endl;
        continue;
      }
      app.install(*fresh);
      next = std::move(fresh);
      server->stop();
    }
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
  for (;;) {
    server->listen_after_bind();
    std::lock_guard lock(serverMutex);
    if (!next || stopping) break;
    if (!next->bind_to_port(opts.host, port)) {
      std::cerr << "kantholz-server: kann nach dem Neuladen nicht wieder auf " << localUrl << " lauschen" << std::endl;
      break;
    }
    if (nextListening >= 0) ::listen(nextListening, kListenBacklog);
    server = std::move(next);
    std::cout << "kantholz-server: Zertifikat neu geladen" << std::endl;
  }
  mailer.reset();  // sends what is still queued
  std::cout << "kantholz-server beendet" << std::endl;
  std::_Exit(0);  // the detached helper threads hold references into this frame
}
