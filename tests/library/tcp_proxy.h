// A small TCP proxy on loopback between the client and the server. It keeps
// one port while the server behind it stops, restarts on another port or is
// killed, and it breaks connections on purpose: refused, cut while the
// request goes up, answer dropped after the server has acted on it, answer
// cut half-way, answer delayed.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kantholz::test {

struct ProxyFault {
  enum Kind {
    None,
    Refuse,       // close the connection at once (as with nothing behind the proxy)
    CutRequest,   // close after `bytes` of the request went up
    DropAnswer,   // send the request, close as soon as the answer begins
    CutAnswer,    // close after `bytes` of the answer came down
    DelayAnswer,  // hold the answer back for `delayMs`
  };
  Kind kind = None;
  std::size_t bytes = 0;
  int delayMs = 0;
};

class TcpProxy {
 public:
  explicit TcpProxy(int upstreamPort = 0);
  ~TcpProxy();
  TcpProxy(const TcpProxy&) = delete;
  TcpProxy& operator=(const TcpProxy&) = delete;

  int port() const { return port_; }
  // 0: nothing behind the proxy: every connection is closed at once, in an
  // orderly way. (Resetting it instead makes Qt wait for its time limit now
  // and then; closing the port risks losing it to another socket.)
  void setUpstream(int port) { upstream_ = port; }
  // Decides the fault of each new connection (called on the proxy's thread).
  void setFaults(std::function<ProxyFault()> decide);
  // Cuts every open connection now.
  void cutAll();
  int connections() const { return accepted_; }

 private:
  void acceptLoop();
  void relay(int client, ProxyFault fault);

  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<int> upstream_{0};
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::atomic<unsigned> generation_{0};  // cutAll raises it
  std::mutex mutex_;
  std::function<ProxyFault()> decide_;
  std::thread acceptor_;
  std::atomic<int> active_{0};  // connections being relayed
};

}  // namespace kantholz::test
