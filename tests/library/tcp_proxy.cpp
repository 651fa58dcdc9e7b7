/*
 * Relays loopback TCP connections from one fixed listening port to whatever upstream port is
 * current, giving each connection one fault. The constructor binds a free port and starts an
 * accept thread that polls every 50 ms so it notices stopping_. Each accepted socket gets its
 * fault from decide_, read under mutex_, and a detached relay thread counted in active_. A relay
 * pumps both directions until it stops, hits its fault or sees cutAll raise generation_, and
 * always resets the client side at the end. The destructor joins the acceptor first, then waits
 * for active_ to reach zero.
 */
#include "tcp_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace kantholz::test {

namespace {

int connectLoopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A failed connect returns -1, so relay ends the client connection in an orderly way, just as
  // for Refuse.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

bool sendAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    // MSG_NOSIGNAL stops a closed peer from raising SIGPIPE. The loop resends the rest after a
    // partial write, and any error or zero-byte write reports false.
    ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
    if (w <= 0) return false;
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Closes at once with a reset, like a dropped connection.
void abortive(int fd) {
  // Lingering on with a zero timeout makes close send a reset instead of the orderly end of the
  // stream.
  linger l{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  ::close(fd);
}

}  // namespace

TcpProxy::TcpProxy(int upstreamPort) : upstream_(upstreamPort) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The address is zeroed, so its port is 0 and the kernel picks a free port; getsockname reads it
  // back below.
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 64) != 0)
    throw std::runtime_error("proxy: cannot listen");
  socklen_t len = sizeof addr;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

TcpProxy::~TcpProxy() {
  stopping_ = true;
  acceptor_.join();
  ::close(listenFd_);
  while (active_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void TcpProxy::setFaults(std::function<ProxyFault()> decide) {
  std::lock_guard lock(mutex_);
  decide_ = std::move(decide);
}

void TcpProxy::cutAll() { ++generation_; }

void TcpProxy::acceptLoop() {
  while (!stopping_) {
    pollfd p{listenFd_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    ++accepted_;
    int one = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard lock(mutex_);
    // Called under mutex_ so it cannot race setFaults. With no decider set, the connection runs
    // without a fault.
    ProxyFault fault = decide_ ? decide_() : ProxyFault{};
    // Counted before the thread starts, so the destructor cannot miss a relay that has not begun
    // yet.
    ++active_;
    std::thread([this, client, fault] {
      relay(client, fault);
      --active_;
    }).detach();
  }
}

void TcpProxy::relay(int client, ProxyFault fault) {
  // Read once, so a later setUpstream only affects connections accepted after it.
  const int upstreamPort = upstream_;
  int server = fault.kind == ProxyFault::Refuse || upstreamPort == 0 ? -1 : connectLoopback(upstreamPort);
  if (server < 0) {
    ::shutdown(client, SHUT_RDWR);
    ::close(client);
    return;
  }
  // Captured at the start, so cutAll ends this relay within one 50 ms poll.
  const unsigned generation = generation_;
  std::size_t up = 0, down = 0;
  bool cut = false;
  char buf[16384];
  while (!stopping_ && !cut && generation == generation_) {
    pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    if (::poll(p, 2, 50) < 0) break;
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t n = ::recv(client, buf, sizeof buf, 0);
      if (n <= 0) break;
      std::size_t send = static_cast<std::size_t>(n);
      // With bytes 100, up 80 and a 50-byte chunk, only 20 bytes go up and the relay then cuts.
      if (fault.kind == ProxyFault::CutRequest && up + send >= fault.bytes) {
        send = fault.bytes > up ? fault.bytes - up : 0;
        cut = true;
      }
      if (send && !sendAll(server, buf, send)) break;
      up += send;
    }
    if (!cut && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t n = ::recv(server, buf, sizeof buf, 0);
      if (n <= 0) break;
      std::size_t send = static_cast<std::size_t>(n);
      if (fault.kind == ProxyFault::DropAnswer) {
        cut = true;
        send = 0;
      } else if (fault.kind == ProxyFault::CutAnswer && down + send >= fault.bytes) {
        send = fault.bytes > down ? fault.bytes - down : 0;
        cut = true;
      } else if (fault.kind == ProxyFault::DelayAnswer && down == 0) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(fault.delayMs);
        while (!stopping_ && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      if (send && !sendAll(client, buf, send)) break;
      down += send;
    }
  }
  abortive(client);
  ::close(server);
}

}  // namespace kantholz::test
