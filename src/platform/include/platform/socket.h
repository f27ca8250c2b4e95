// The socket layer: IPv4 TCP and UDP over POSIX sockets, in the shape the networking code
// expects of a Winsock-like interface. Every handle is an fd (-1 for none); errors are the
// Winsock numbers that the engine's console texts show (Socket_LastError).
#pragma once

#include <cstddef>
#include <cstdint>

// Winsock error numbers the networking texts name.
enum SocketError : int32_t {
  kSockErrInterrupted = 10004,
  kSockErrBadHandle = 10009,
  kSockErrAccess = 10013,
  kSockErrFault = 10014,
  kSockErrInvalid = 10022,
  kSockErrTooManyFiles = 10024,
  kSockErrWouldBlock = 10035,
  kSockErrInProgress = 10036,
  kSockErrAlready = 10037,
  kSockErrNotSocket = 10038,
  kSockErrDestAddrRequired = 10039,
  kSockErrMessageSize = 10040,
  kSockErrProtoType = 10041,
  kSockErrNoProtoOption = 10042,
  kSockErrProtoNoSupport = 10043,
  kSockErrOpNotSupported = 10045,
  kSockErrAddrInUse = 10048,
  kSockErrConnReset = 10054,
  kSockErrNotConnected = 10057,
  kSockErrTimedOut = 10060,
  kSockErrRefused = 10061,
  kSockErrHostUnreachable = 10065,
  kSockErrServiceNotFound = 10108,
};

// An IPv4 address and port; addr in network byte order, port in host order.
struct SocketAddress {
  uint32_t addr = 0;
  int32_t port = 0;
};

// Ignores SIGPIPE for the process (sends also pass MSG_NOSIGNAL). Safe to call again.
void Socket_PlatformStartup();
// The Winsock number of the calling thread's last socket failure (mapped from errno).
int32_t Socket_LastError();
// The Winsock number for an errno value.
int32_t Socket_MapErrno(int err);

// A new TCP (stream) or UDP (datagram) handle, or -1.
int Socket_Create(bool udp);
void Socket_CloseHandle(int handle);
// 0 or -1 for each option call.
int Socket_SetNonBlocking(int handle, bool on);
int Socket_SetNoDelay(int handle, bool on);
int Socket_SetLinger(int handle, bool on, int seconds);
int Socket_SetReuseAddress(int handle, bool on);
int Socket_SetBroadcast(int handle, bool on);
// Receive and send time-outs in milliseconds (0: none).
int Socket_SetReceiveTimeout(int handle, int32_t millis);
int Socket_SetSendTimeout(int handle, int32_t millis);
// The pending error of the handle (SO_ERROR, as a Winsock number; 0 for none). Reading it clears it.
int32_t Socket_TakePendingError(int handle);

// Stream sockets bind with SO_REUSEADDR on, so a port whose last connections linger can be
// listened on again at once.
int Socket_Bind(int handle, const SocketAddress& at);
int Socket_Listen(int handle, int backlog);
// A new non-blocking handle for the next waiting connection, or -1; fills the peer.
int Socket_Accept(int handle, SocketAddress* peer);
// 0 connected, 1 in progress (would block), -1 failed (Socket_LastError tells why).
int Socket_Connect(int handle, const SocketAddress& to);
// The local / remote address of a handle; false when it has none.
bool Socket_LocalAddress(int handle, SocketAddress* out);
bool Socket_PeerAddress(int handle, SocketAddress* out);

// Bytes written or read; -1 on failure (would block included: Socket_LastError is 10035).
int64_t Socket_SendBytes(int handle, const void* data, size_t length);
int64_t Socket_SendTo(int handle, const void* data, size_t length, const SocketAddress& to);
int64_t Socket_RecvBytes(int handle, void* into, size_t count);
int64_t Socket_RecvFrom(int handle, void* into, size_t count, SocketAddress* from);
// The bytes queued for reading (for a datagram socket: the next datagram's size); 0 on failure.
int64_t Socket_BytesAvailable(int handle);
// True when a datagram (empty ones included) waits on the handle.
bool Socket_DatagramWaiting(int handle);

// Poll entries: a reset or hung-up peer counts as readable.
struct SocketPollEntry {
  int handle = -1;
  bool wantRead = false;
  bool wantWrite = false;
  bool readable = false;
  bool writable = false;
};
// Waits up to timeoutMillis (0: just looks) and fills readable / writable; the count of ready
// entries, or -1 on failure.
int Socket_Poll(SocketPollEntry* entries, size_t count, int32_t timeoutMillis);

// The first IPv4 address of a host name or dotted text. "localhost" is 127.0.0.1. Returns 0 on
// success, else the resolver's error code (non-zero).
int Socket_Resolve(const char* host, uint32_t* addr);
// Dotted text of an address ("%d.%d.%d.%d"); out holds at least 16 bytes.
void Socket_FormatAddress(uint32_t addr, char* out, size_t size);

// Fills bytes from the system's random source; false when it cannot.
bool Socket_RandomBytes(void* out, size_t length);
