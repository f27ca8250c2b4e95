// Reliable UDP: numbered, checksummed datagrams, acknowledged once a second (or early once
// many wait) and resent every 3 seconds until acknowledged.
#include <bitset>
#include <cstring>
#include <list>
#include <string>

#include "core/console.h"
#include "core/hash.h"
#include "net_internal.h"

namespace {

constexpr int kRing = 255;
constexpr int64_t kAckIntervalMicros = 1000000;
constexpr int64_t kResendIntervalMicros = 3000000;
// Acknowledgements go out early at this many waiting numbers, well before the ring wraps.
constexpr int kEarlyAck = 128;
enum ReliableType : uint8_t { kPlain = 0, kData = 1, kAcks = 2 };

// Sequence numbers seen from one peer: the highest and a window of the ones below it. The
// acknowledgement ring alone forgets a number after 255 more, so a resend arriving later than
// that would be delivered twice.
constexpr int32_t kSeenWindow = 8192;
struct SeenWindow {
  bool any = false;
  uint32_t highest = 0;
  std::bitset<kSeenWindow> bits;  // bit d: highest - d was seen
  bool Contains(uint32_t n) const {
    if (!any) return false;
    const int32_t d = static_cast<int32_t>(highest - n);
    if (d < 0) return false;
    return d >= kSeenWindow || bits[static_cast<size_t>(d)];  // too old counts as seen
  }
  void Add(uint32_t n) {
    const int32_t d = any ? static_cast<int32_t>(highest - n) : 0;
    if (!any || d < 0) {
      if (!any || -static_cast<int64_t>(d) >= kSeenWindow)
        bits.reset();
      else
        bits <<= static_cast<size_t>(-static_cast<int64_t>(d));
      any = true;
      highest = n;
      bits[0] = true;
    } else if (d < kSeenWindow) {
      bits[static_cast<size_t>(d)] = true;
    }
  }
};

struct Tracker {
  SeenWindow seen;
  std::string peer;
  int32_t port = 0;
  int32_t socket = -1;
  uint32_t ring[kRing] = {};
  uint8_t acked = 0;
  uint8_t next = 0;
  int64_t lastAck = 0;
  int Waiting() const { return (next - acked + kRing) % kRing; }
};

struct Pending {
  uint32_t sequence = 0;
  uint8_t type = kData;
  std::vector<uint8_t> packet;
  std::string peer;
  uint32_t addr = 0;  // the peer resolved when sent; 0 when it did not resolve
  int32_t port = 0;
  int32_t socket = -1;
  int64_t sent = 0;
};

uint32_t g_sequence = 1;
std::list<Tracker> g_trackers;  // least recently used first
std::list<Pending> g_pending;   // sent longest ago first
int32_t g_trackerCap = 256;

std::vector<uint8_t> BuildPacket(uint8_t type, uint32_t sequence, const uint8_t* data,
                                 int64_t size) {
  std::vector<uint8_t> p(static_cast<size_t>(size + 12), 0);
  p[4] = type;
  WriteLE32(p.data() + 8, sequence);
  if (size > 0) memcpy(p.data() + 12, data, static_cast<size_t>(size));
  WriteLE32(p.data(), Crc32_Update(p.data() + 4, size + 8));
  return p;
}

// Acknowledgement packets kept for resending per peer. A lost one costs little: the peer
// resends its data, and a duplicate is acknowledged again.
constexpr int kMaxPendingAcksPerPeer = 16;

bool SamePeer(const Pending& p, int32_t socket, const std::string& peer, int32_t port) {
  return p.socket == socket && p.port == port && p.peer == peer;
}

// Drops a peer's acknowledgement records: all of them, or the oldest beyond `keep`.
void TrimPendingAcks(int32_t socket, const std::string& peer, int32_t port, int keep) {
  int count = 0;
  for (const Pending& p : g_pending)
    count += p.type == kAcks && SamePeer(p, socket, peer, port) ? 1 : 0;
  for (auto it = g_pending.begin(); it != g_pending.end() && count > keep;) {
    if (it->type == kAcks && SamePeer(*it, socket, peer, port)) {
      it = g_pending.erase(it);
      --count;
    } else {
      ++it;
    }
  }
}

// Sends a numbered packet as a datagram without packet header and keeps it for resending.
int64_t SendNumbered(int32_t index, const char* host, int32_t port, uint8_t type,
                     const uint8_t* data, int64_t size) {
  Pending rec;
  rec.sequence = g_sequence++;
  rec.type = type;
  rec.packet = BuildPacket(type, rec.sequence, data, size);
  rec.peer = host != nullptr ? host : "";
  if (Socket_Resolve(rec.peer.c_str(), &rec.addr) != 0) rec.addr = 0;
  rec.port = port;
  rec.socket = index;
  rec.sent = Network_Now();
  if (type == kAcks) TrimPendingAcks(index, rec.peer, port, kMaxPendingAcksPerPeer - 1);
  int64_t r = Network_SendUdp(index, rec.peer.c_str(), port, rec.packet.data(),
                              static_cast<int64_t>(rec.packet.size()), false);
  g_pending.push_back(std::move(rec));
  return r;
}

void SendAcks(Tracker& t) {
  std::vector<uint8_t> list;
  for (int i = t.acked; i != t.next; i = (i + 1) % kRing) {
    uint8_t word[4];
    WriteLE32(word, t.ring[i]);
    list.insert(list.end(), word, word + 4);
  }
  SendNumbered(t.socket, t.peer.c_str(), t.port, kAcks, list.data(),
               static_cast<int64_t>(list.size()));
  t.acked = t.next;
  t.lastAck = Network_Now();
}

Tracker& FindTracker(int32_t index, const char* sender, int32_t port, bool* found) {
  for (auto it = g_trackers.begin(); it != g_trackers.end(); ++it) {
    if (it->socket == index && it->port == port && it->peer == sender) {
      g_trackers.splice(g_trackers.end(), g_trackers, it);  // most recently used last
      *found = true;
      return g_trackers.back();
    }
  }
  *found = false;
  while (static_cast<int32_t>(g_trackers.size()) >= g_trackerCap && !g_trackers.empty()) {
    // An evicted peer's acknowledgements go with it, so unanswered senders cannot pile up.
    const Tracker& old = g_trackers.front();
    TrimPendingAcks(old.socket, old.peer, old.port, 0);
    g_trackers.pop_front();
  }
  Tracker t;
  t.peer = sender;
  t.port = port;
  t.socket = index;
  t.lastAck = Network_Now();
  g_trackers.push_back(std::move(t));
  return g_trackers.back();
}

// True for a new number. A duplicate is logged and waits to be acknowledged again: its first
// acknowledgement may have been lost, and its sender resends until one arrives.
bool RecordReceived(int32_t index, const char* sender, int32_t port, uint32_t sequence) {
  bool found = false;
  Tracker& t = FindTracker(index, sender, port, &found);
  const bool duplicate = found && t.seen.Contains(sequence);
  t.seen.Add(sequence);
  if (duplicate) DebugConsole->Print("Already received packet %d from %s:%d\n", sequence, sender, port);
  t.ring[t.next] = sequence;
  t.next = static_cast<uint8_t>((t.next + 1) % kRing);
  if (t.Waiting() >= kEarlyAck) SendAcks(t);
  return !duplicate;
}

void Acknowledge(int32_t index, uint32_t addr, int32_t port, uint32_t sequence) {
  for (auto it = g_pending.begin(); it != g_pending.end(); ++it) {
    if (it->sequence == sequence && it->socket == index && it->addr == addr && it->port == port) {
      g_pending.erase(it);
      return;
    }
  }
}

}  // namespace

int64_t Reliable_Send(int32_t index, const char* host, int32_t port, const uint8_t* data,
                      int64_t size) {
  int64_t r = SendNumbered(index, host, port, kData, data, size);
  if (r > 12) return r - 12;
  if (r < 0) return r;
  return -4;
}

bool Reliable_Receive(int32_t index, const uint8_t* datagram, int64_t length, const char* sender,
                      int32_t senderPort, uint32_t senderAddr, const uint8_t** payload,
                      int64_t* payloadLength) {
  if (length < 8) return false;
  const uint8_t type = datagram[4];
  if (type != kPlain && length < 12) return false;
  if (Crc32_Update(datagram + 4, length - 4) != ReadLE32(datagram)) {
    DebugConsole->Print("RELY: crc on incoming packet from %s:%d does not match, discarding!\n",
                        sender, senderPort);
    return false;
  }
  switch (type) {
    case kPlain:
      *payload = datagram + 8;
      *payloadLength = length - 8;
      return true;
    case kData:
      if (!RecordReceived(index, sender, senderPort, ReadLE32(datagram + 8))) return false;
      *payload = datagram + 12;
      *payloadLength = length - 12;
      return true;
    case kAcks:
      if (RecordReceived(index, sender, senderPort, ReadLE32(datagram + 8))) {
        for (int64_t at = 12; at + 4 <= length; at += 4)
          Acknowledge(index, senderAddr, senderPort, ReadLE32(datagram + at));
      }
      return false;
    default:
      DebugConsole->Print("RELY: malformed packet from %s:%d (unknown type).  discarding!\n",
                          sender, senderPort);
      return false;
  }
}

void Reliable_Tick() {
  const int64_t now = Network_Now();
  for (Tracker& t : g_trackers)
    if (now - t.lastAck > kAckIntervalMicros && t.Waiting() > 0) SendAcks(t);
  // Resend from the head while due; a resent record moves to the tail with a fresh time.
  size_t budget = g_pending.size();
  while (budget-- > 0 && !g_pending.empty() && now - g_pending.front().sent > kResendIntervalMicros) {
    Pending rec = std::move(g_pending.front());
    g_pending.pop_front();
    int64_t r = Network_SendUdp(rec.socket, rec.peer.c_str(), rec.port, rec.packet.data(),
                                static_cast<int64_t>(rec.packet.size()), false);
    if (r >= 0) {
      rec.sent = now;
      g_pending.push_back(std::move(rec));
    }
  }
}

void Reliable_ForgetSocket(int32_t index) {
  g_trackers.remove_if([&](const Tracker& t) { return t.socket == index; });
  g_pending.remove_if([&](const Pending& p) { return p.socket == index; });
}

void Reliable_Reset() {
  g_trackers.clear();
  g_pending.clear();
  g_sequence = 1;
}

void Network_SetReliableTrackerCap(int32_t cap) {
  g_trackerCap = cap > 0 ? cap : 256;
}

int32_t Network_ReliablePendingCount() {
  SocketMutex_Lock lock;
  return static_cast<int32_t>(g_pending.size());
}

int32_t Network_ReliablePendingDataCount() {
  SocketMutex_Lock lock;
  int32_t n = 0;
  for (const Pending& p : g_pending)
    n += p.type == kData ? 1 : 0;
  return n;
}

int32_t Network_ReliableTrackerCount() {
  SocketMutex_Lock lock;
  return static_cast<int32_t>(g_trackers.size());
}
