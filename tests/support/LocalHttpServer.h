#pragma once
// A tiny HTTP server on 127.0.0.1 for tests of HTTP clients: it listens on
// an ephemeral port in a thread of its own and gives every request the same
// reply, or holds every connection open without a word (a server that never
// answers). Plain sockets; one connection at a time; the request is read up
// to its blank line and otherwise ignored.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace kivtest {

class TLocalHttpServer {
 public:
  struct TReply {
    int Status = 200;
    std::string Body;
    bool NeverAnswer = false;  // accept, read the request, then stay silent
    bool SendLength = true;    // false: no Content-Length, the body ends with the connection
  };

  explicit TLocalHttpServer(TReply Reply) : FReply(std::move(Reply)) {
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FListen < 0 || ::pipe2(FWake, O_CLOEXEC) != 0) throw std::runtime_error("test server: no socket");
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Address.sin_port = 0;
    socklen_t Length = sizeof Address;
    if (::bind(FListen, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0 ||
        ::listen(FListen, 8) != 0 || ::getsockname(FListen, reinterpret_cast<sockaddr*>(&Address), &Length) != 0)
      throw std::runtime_error("test server: cannot listen");
    FPort = ntohs(Address.sin_port);
    FThread = std::thread([this] { Serve(); });
  }

  ~TLocalHttpServer() {
    const char Byte = 0;
    [[maybe_unused]] const auto Written = ::write(FWake[1], &Byte, 1);
    FThread.join();
    ::close(FListen);
    ::close(FWake[0]);
    ::close(FWake[1]);
  }
  TLocalHttpServer(const TLocalHttpServer&) = delete;
  TLocalHttpServer& operator=(const TLocalHttpServer&) = delete;

  uint16_t Port() const { return FPort; }
  std::string Url(std::string_view Path = "/KivV2.htm") const {
    return "http://127.0.0.1:" + std::to_string(FPort) + std::string(Path);
  }

  // The number of requests read so far.
  int Requests() {
    const std::lock_guard Guard(FLock);
    return FRequests;
  }
  // Waits until a request has been read.
  void WaitForRequest() {
    std::unique_lock Guard(FLock);
    FRequestSeen.wait(Guard, [this] { return FRequests > 0; });
  }

 private:
  // Waits until Fd is readable; false when the server is being stopped.
  bool WaitReadable(int Fd) {
    pollfd Fds[2] = {{Fd, POLLIN, 0}, {FWake[0], POLLIN, 0}};
    while (true) {
      if (::poll(Fds, 2, -1) < 0) return false;
      if (Fds[1].revents != 0) return false;
      if (Fds[0].revents != 0) return true;
    }
  }

  void Serve() {
    while (WaitReadable(FListen)) {
      const int Client = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (Client < 0) continue;
      const bool Go = Handle(Client);
      ::close(Client);
      if (!Go) return;
    }
  }

  // Serves one connection; false when the server is being stopped.
  bool Handle(int Client) {
    std::string Request;
    char Buffer[1024];
    while (Request.find("\r\n\r\n") == std::string::npos) {
      if (!WaitReadable(Client)) return false;
      const ssize_t Got = ::read(Client, Buffer, sizeof Buffer);
      if (Got <= 0) return true;
      Request.append(Buffer, static_cast<std::size_t>(Got));
      // Not HTTP (a TLS greeting, say): hang up as a plain server would.
      if (Request[0] < 'A' || Request[0] > 'Z') return true;
    }
    {
      const std::lock_guard Guard(FLock);
      ++FRequests;
    }
    FRequestSeen.notify_all();
    if (FReply.NeverAnswer) {
      // Silent until the client gives up (end of stream) or the server stops.
      while (WaitReadable(Client))
        if (::read(Client, Buffer, sizeof Buffer) <= 0) return true;
      return false;
    }
    std::string Answer = "HTTP/1.1 " + std::to_string(FReply.Status) + " Test\r\nContent-Type: text/html\r\n";
    if (FReply.SendLength) Answer += "Content-Length: " + std::to_string(FReply.Body.size()) + "\r\n";
    Answer += "Connection: close\r\n\r\n" + FReply.Body;
    std::string_view Rest = Answer;
    while (!Rest.empty()) {
      const ssize_t Sent = ::send(Client, Rest.data(), Rest.size(), MSG_NOSIGNAL);
      if (Sent <= 0) break;
      Rest.remove_prefix(static_cast<std::size_t>(Sent));
    }
    return true;
  }

  TReply FReply;
  int FListen = -1;
  int FWake[2] = {-1, -1};
  uint16_t FPort = 0;
  std::mutex FLock;
  std::condition_variable FRequestSeen;
  int FRequests = 0;
  std::thread FThread;
};

}  // namespace kivtest
