// POSIX sockets behind the socket layer: non-blocking handles, poll(), MSG_NOSIGNAL sends and
// errno mapped to the Winsock numbers the networking texts show.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/socket.h"

namespace {

sockaddr_in ToSockaddr(const SocketAddress& a) {
  sockaddr_in s{};
  s.sin_family = AF_INET;
  s.sin_addr.s_addr = a.addr;
  s.sin_port = htons(static_cast<uint16_t>(a.port));
  return s;
}

void FromSockaddr(const sockaddr_in& s, SocketAddress* out) {
  if (out == nullptr) return;
  out->addr = s.sin_addr.s_addr;
  out->port = ntohs(s.sin_port);
}

thread_local int32_t t_lastError = 0;

int Fail() {
  t_lastError = Socket_MapErrno(errno);
  return -1;
}

int SetIntOption(int handle, int level, int name, int value) {
  if (setsockopt(handle, level, name, &value, sizeof value) != 0) return Fail();
  return 0;
}

int SetTimeval(int handle, int name, int32_t millis) {
  timeval tv{};
  if (millis > 0) {
    tv.tv_sec = millis / 1000;
    tv.tv_usec = (millis % 1000) * 1000;
  }
  if (setsockopt(handle, SOL_SOCKET, name, &tv, sizeof tv) != 0) return Fail();
  return 0;
}

}  // namespace

void Socket_PlatformStartup() {
  signal(SIGPIPE, SIG_IGN);
}

int32_t Socket_LastError() {
  return t_lastError;
}

int32_t Socket_MapErrno(int err) {
  switch (err) {
    case 0: return 0;
    case EINTR: return kSockErrInterrupted;
    case EBADF: return kSockErrBadHandle;
    case EACCES: case EPERM: return kSockErrAccess;
    case EFAULT: return kSockErrFault;
    case EINVAL: return kSockErrInvalid;
    case EMFILE: case ENFILE: return kSockErrTooManyFiles;
    case EAGAIN: case EINPROGRESS: return kSockErrWouldBlock;
    case EALREADY: return kSockErrAlready;
    case ENOTSOCK: return kSockErrNotSocket;
    case EDESTADDRREQ: return kSockErrDestAddrRequired;
    case EMSGSIZE: return kSockErrMessageSize;
    case EPROTOTYPE: return kSockErrProtoType;
    case ENOPROTOOPT: return kSockErrNoProtoOption;
    case EPROTONOSUPPORT: return kSockErrProtoNoSupport;
    case EOPNOTSUPP: return kSockErrOpNotSupported;
    case EADDRINUSE: return kSockErrAddrInUse;
    case ECONNRESET: case EPIPE: return kSockErrConnReset;
    case ENOTCONN: return kSockErrNotConnected;
    case ETIMEDOUT: return kSockErrTimedOut;
    case ECONNREFUSED: return kSockErrRefused;
    case EHOSTUNREACH: case ENETUNREACH: return kSockErrHostUnreachable;
    default: return kSockErrInvalid;
  }
}

int Socket_Create(bool udp) {
  int h = udp ? socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP)
              : socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (h < 0) return Fail();
  return h;
}

void Socket_CloseHandle(int handle) {
  if (handle >= 0) close(handle);
}

int Socket_SetNonBlocking(int handle, bool on) {
  int flags = fcntl(handle, F_GETFL, 0);
  if (flags < 0) return Fail();
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (fcntl(handle, F_SETFL, flags) != 0) return Fail();
  return 0;
}

int Socket_SetNoDelay(int handle, bool on) {
  return SetIntOption(handle, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0);
}

int Socket_SetLinger(int handle, bool on, int seconds) {
  linger l{};
  l.l_onoff = on ? 1 : 0;
  l.l_linger = seconds;
  if (setsockopt(handle, SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0) return Fail();
  return 0;
}

int Socket_SetReuseAddress(int handle, bool on) {
  return SetIntOption(handle, SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0);
}

int Socket_SetBroadcast(int handle, bool on) {
  return SetIntOption(handle, SOL_SOCKET, SO_BROADCAST, on ? 1 : 0);
}

int Socket_SetReceiveTimeout(int handle, int32_t millis) {
  return SetTimeval(handle, SO_RCVTIMEO, millis);
}

int Socket_SetSendTimeout(int handle, int32_t millis) {
  return SetTimeval(handle, SO_SNDTIMEO, millis);
}

int32_t Socket_TakePendingError(int handle) {
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return Socket_MapErrno(errno);
  return Socket_MapErrno(err);
}

int Socket_Bind(int handle, const SocketAddress& at) {
  // Linux binds a port whose earlier connections linger in TIME_WAIT only when those sockets
  // and the new one all asked for SO_REUSEADDR, so a retry after a failed bind comes too late:
  // a stream socket asks before its first bind (its accepted connections inherit the option).
  // A port another socket listens on stays refused. Datagram sockets keep the plain rule, as
  // the option would let two of them share a port.
  int type = 0;
  socklen_t typeLength = sizeof type;
  if (getsockopt(handle, SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0 && type == SOCK_STREAM)
    SetIntOption(handle, SOL_SOCKET, SO_REUSEADDR, 1);
  sockaddr_in s = ToSockaddr(at);
  if (bind(handle, reinterpret_cast<sockaddr*>(&s), sizeof s) != 0) return Fail();
  return 0;
}

int Socket_Listen(int handle, int backlog) {
  if (listen(handle, backlog) != 0) return Fail();
  return 0;
}

int Socket_Accept(int handle, SocketAddress* peer) {
  sockaddr_in s{};
  socklen_t len = sizeof s;
  int h = accept4(handle, reinterpret_cast<sockaddr*>(&s), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (h < 0) return Fail();
  FromSockaddr(s, peer);
  return h;
}

int Socket_Connect(int handle, const SocketAddress& to) {
  sockaddr_in s = ToSockaddr(to);
  if (connect(handle, reinterpret_cast<sockaddr*>(&s), sizeof s) == 0) return 0;
  if (errno == EINPROGRESS || errno == EAGAIN) {
    t_lastError = kSockErrWouldBlock;
    return 1;
  }
  return Fail();
}

bool Socket_LocalAddress(int handle, SocketAddress* out) {
  sockaddr_in s{};
  socklen_t len = sizeof s;
  if (getsockname(handle, reinterpret_cast<sockaddr*>(&s), &len) != 0) return Fail(), false;
  FromSockaddr(s, out);
  return true;
}

bool Socket_PeerAddress(int handle, SocketAddress* out) {
  sockaddr_in s{};
  socklen_t len = sizeof s;
  if (getpeername(handle, reinterpret_cast<sockaddr*>(&s), &len) != 0) return Fail(), false;
  FromSockaddr(s, out);
  return true;
}

int64_t Socket_SendBytes(int handle, const void* data, size_t length) {
  ssize_t n = send(handle, data, length, MSG_NOSIGNAL);
  if (n < 0) return Fail();
  return n;
}

int64_t Socket_SendTo(int handle, const void* data, size_t length, const SocketAddress& to) {
  sockaddr_in s = ToSockaddr(to);
  ssize_t n = sendto(handle, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&s), sizeof s);
  if (n < 0) return Fail();
  return n;
}

int64_t Socket_RecvBytes(int handle, void* into, size_t count) {
  ssize_t n = recv(handle, into, count, MSG_DONTWAIT);
  if (n < 0) return Fail();
  return n;
}

int64_t Socket_RecvFrom(int handle, void* into, size_t count, SocketAddress* from) {
  sockaddr_in s{};
  socklen_t len = sizeof s;
  ssize_t n = recvfrom(handle, into, count, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&s), &len);
  if (n < 0) return Fail();
  FromSockaddr(s, from);
  return n;
}

int64_t Socket_BytesAvailable(int handle) {
  int n = 0;
  if (handle < 0 || ioctl(handle, FIONREAD, &n) != 0) return 0;
  return n;
}

bool Socket_DatagramWaiting(int handle) {
  char probe;
  ssize_t n = recv(handle, &probe, 1, MSG_PEEK | MSG_DONTWAIT | MSG_TRUNC);
  return n >= 0;
}

int Socket_Poll(SocketPollEntry* entries, size_t count, int32_t timeoutMillis) {
  std::vector<pollfd> fds(count);
  for (size_t i = 0; i < count; ++i) {
    fds[i].fd = entries[i].handle;
    fds[i].events = static_cast<short>((entries[i].wantRead ? POLLIN : 0) |
                                       (entries[i].wantWrite ? POLLOUT : 0));
    fds[i].revents = 0;
  }
  int r = poll(fds.data(), fds.size(), timeoutMillis < 0 ? 0 : timeoutMillis);
  if (r < 0) return Fail();
  int ready = 0;
  for (size_t i = 0; i < count; ++i) {
    short ev = fds[i].revents;
    // A reset or hung-up peer reads as readable so the reader sees the end of the stream.
    entries[i].readable = entries[i].wantRead && (ev & (POLLIN | POLLHUP | POLLERR)) != 0;
    entries[i].writable = entries[i].wantWrite && (ev & (POLLOUT | POLLHUP | POLLERR)) != 0;
    if (entries[i].readable || entries[i].writable) ++ready;
  }
  return ready;
}

int Socket_Resolve(const char* host, uint32_t* addr) {
  if (host == nullptr) return EAI_NONAME;
  if (strcmp(host, "localhost") == 0) host = "127.0.0.1";
  in_addr a{};
  if (inet_pton(AF_INET, host, &a) == 1) {
    *addr = a.s_addr;
    return 0;
  }
  addrinfo* result = nullptr;
  int rc = getaddrinfo(host, nullptr, nullptr, &result);
  if (rc != 0) return rc < 0 ? -rc : rc;
  rc = EAI_NONAME < 0 ? -EAI_NONAME : EAI_NONAME;
  for (addrinfo* p = result; p != nullptr; p = p->ai_next) {
    if (p->ai_family == AF_INET && p->ai_addr != nullptr) {
      *addr = reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr.s_addr;
      rc = 0;
      break;
    }
  }
  freeaddrinfo(result);
  return rc;
}

void Socket_FormatAddress(uint32_t addr, char* out, size_t size) {
  const auto* b = reinterpret_cast<const uint8_t*>(&addr);
  snprintf(out, size, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

bool Socket_RandomBytes(void* out, size_t length) {
  auto* p = static_cast<uint8_t*>(out);
  while (length > 0) {
    ssize_t n = getrandom(p, length, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}
