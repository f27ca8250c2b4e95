// Reliable UDP through a relay that drops, duplicates or spoils chosen datagrams, with the
// manual clock driving acknowledgements and resends.
#include <functional>
#include <random>

#include "core/hash.h"
#include "net_fixture.h"

namespace {

using namespace nettest;

enum class Fate { Deliver, Drop, Duplicate, FlipBit };

// Forwards datagrams between two runtime sockets; `fate` decides per datagram, counted per
// direction from 0 (toB tells the direction).
class Relay {
 public:
  Relay(NetFixture* f, int portA, int portB) : f_(f), portA_(portA), portB_(portB) {
    fd_ = f->RawUdp();
    port_ = NetFixture::PortOf(fd_);
  }
  int Port() const { return port_; }
  std::function<Fate(bool toB, int n, const std::vector<uint8_t>&)> fate =
      [](bool, int, const std::vector<uint8_t>&) { return Fate::Deliver; };
  int forwarded[2] = {0, 0};

  void Pump() {
    for (;;) {
      uint8_t buf[65536];
      sockaddr_in from{};
      socklen_t len = sizeof from;
      ssize_t n = recvfrom(fd_, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
      if (n < 0) return;
      const bool toB = ntohs(from.sin_port) == portA_;
      std::vector<uint8_t> d(buf, buf + n);
      Fate what = fate(toB, seen_[toB]++, d);
      if (what == Fate::Drop) continue;
      if (what == Fate::FlipBit && d.size() > 12) d[12] ^= 0x04;
      sockaddr_in to = NetFixture::Loopback(toB ? portB_ : portA_);
      for (int i = 0; i < (what == Fate::Duplicate ? 2 : 1); ++i) {
        sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        ++forwarded[toB];
      }
    }
  }

 private:
  NetFixture* f_;
  int fd_;
  int port_;
  int portA_, portB_;
  int seen_[2] = {0, 0};
};

class NetReliable : public NetFixture {
 public:
  void SetUp() override {
    NetFixture::SetUp();
    a_ = static_cast<int>(Num("network_create_socket_ext", {Real(1), Real(0)}));
    b_ = static_cast<int>(Num("network_create_socket_ext", {Real(1), Real(0)}));
    Num("network_set_config", {Real(2), Real(a_)});
    Num("network_set_config", {Real(2), Real(b_)});
    relay_ = std::make_unique<Relay>(this, Network_LocalPort(a_), Network_LocalPort(b_));
  }
  double SendAtoB(const std::vector<uint8_t>& bytes) {
    const int buf = Buf(bytes);
    double r = Num("network_send_udp", {Real(a_), Str("127.0.0.1"), Real(relay_->Port()), Real(buf),
                                        Real(static_cast<double>(bytes.size()))});
    Buffer_Delete(buf);
    return r;
  }
  // Frames of network and relay work; each first moves the manual clock by `step` micros.
  std::vector<Event> Run(int frames, int64_t step) {
    std::vector<Event> events;
    for (int i = 0; i < frames; ++i) {
      g_manualNow += step;
      for (int k = 0; k < 3; ++k) {
        Network_Tick();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        relay_->Pump();
      }
      Collect(events);
    }
    return events;
  }
  int a_ = -1, b_ = -1;
  std::unique_ptr<Relay> relay_;
};

TEST_F(NetReliable, ADataPacketIsTwelveBytesLongerAndReportsItsPayload) {
  int peer = RawUdp();
  std::vector<uint8_t> hundred(100, 0x5A);
  const int buf = Buf(hundred);
  EXPECT_EQ(Num("network_send_udp", {Real(a_), Str("127.0.0.1"), Real(PortOf(peer)), Real(buf),
                                     Real(100)}),
            100);
  uint8_t got[256];
  ASSERT_EQ(recv(peer, got, sizeof got, 0), 112);
  EXPECT_EQ(Get32(got), Crc32_Update(got + 4, 108));
  EXPECT_EQ(got[4], 1);
  EXPECT_EQ(Get32(got + 8), 1u);  // the first sequence number
  EXPECT_EQ(std::vector<uint8_t>(got + 12, got + 112), hundred);
}

TEST_F(NetReliable, ADuplicateIsDeliveredOnce) {
  relay_->fate = [](bool toB, int n, auto&) { return toB && n == 0 ? Fate::Duplicate : Fate::Deliver; };
  SendAtoB(Bytes("once"));
  auto events = Run(5, 1000);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].bytes, Bytes("once"));
  EXPECT_EQ(events[0].id, b_);
  EXPECT_NE(Log().find("Already received packet 1 from 127.0.0.1:" + std::to_string(relay_->Port()) +
                       "\n"),
            std::string::npos);
}

TEST_F(NetReliable, AFlippedBitIsDiscardedAndResentAfterThreeSeconds) {
  relay_->fate = [](bool toB, int n, auto&) { return toB && n == 0 ? Fate::FlipBit : Fate::Deliver; };
  SendAtoB(Bytes("checked"));
  auto events = Run(2, 1000);
  EXPECT_TRUE(events.empty());
  EXPECT_NE(Log().find("RELY: crc on incoming packet from 127.0.0.1:"), std::string::npos);
  events = Run(1, 2900000);  // not yet three seconds
  EXPECT_TRUE(events.empty());
  events = Run(1, 200000);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].bytes, Bytes("checked"));
}

TEST_F(NetReliable, ALostAcknowledgementStillEmptiesThePendingData) {
  relay_->fate = [](bool toB, int n, auto&) { return !toB && n == 0 ? Fate::Drop : Fate::Deliver; };
  SendAtoB(Bytes("ack me"));
  auto events = Run(1, 1000);
  ASSERT_EQ(events.size(), 1u);
  Run(1, 1100000);  // B acknowledges; the relay loses it
  EXPECT_EQ(relay_->forwarded[0], 0);
  EXPECT_EQ(Network_ReliablePendingDataCount(), 1);
  events = Run(10, 1100000);  // A resends, B acknowledges the duplicate again
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(Network_ReliablePendingDataCount(), 0);
}

TEST_F(NetReliable, AThousandPacketsAtTwentyPercentLossArriveOnce) {
  std::mt19937 rng(58);
  relay_->fate = [&rng](bool, int, auto&) { return rng() % 5 == 0 ? Fate::Drop : Fate::Deliver; };
  std::vector<int> seen(1000, 0);
  for (int batch = 0; batch < 10; ++batch) {
    for (int i = batch * 100; i < batch * 100 + 100; ++i) {
      std::vector<uint8_t> p;
      Put32(p, static_cast<uint32_t>(i));
      SendAtoB(p);
    }
    for (const Event& e : Run(2, 1000))
      if (e.bytes.size() == 4) ++seen[Get32(e.bytes.data())];
  }
  for (int round = 0; round < 60 && std::count(seen.begin(), seen.end(), 0) > 0; ++round)
    for (const Event& e : Run(1, 1100000))
      if (e.bytes.size() == 4) ++seen[Get32(e.bytes.data())];
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 1000)
      << "missing " << std::count(seen.begin(), seen.end(), 0) << ", pending "
      << Network_ReliablePendingDataCount();
}

TEST_F(NetReliable, AnAcknowledgementFromAnotherPortRemovesNothing) {
  int peer = RawUdp();
  int stranger = RawUdp();
  const int buf = Buf(std::string("data"));
  Num("network_send_udp", {Real(a_), Str("localhost"), Real(PortOf(peer)), Real(buf), Real(4)});
  ASSERT_EQ(Network_ReliablePendingDataCount(), 1);
  auto ack = [](uint32_t seq, uint32_t acked) {
    std::vector<uint8_t> list;
    Put32(list, acked);
    return ReliablePacket(2, seq, list);
  };
  sockaddr_in to = Loopback(Network_LocalPort(a_));
  auto fake = ack(500, 1);
  sendto(stranger, fake.data(), fake.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  Pump(3);
  EXPECT_EQ(Network_ReliablePendingDataCount(), 1);
  auto real = ack(501, 1);
  sendto(peer, real.data(), real.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  Pump(3);
  EXPECT_EQ(Network_ReliablePendingDataCount(), 0);
}

TEST_F(NetReliable, DestroyingASocketDropsItsRecords) {
  SendAtoB(Bytes("x"));
  Run(1, 1000);
  ASSERT_GT(Network_ReliablePendingCount(), 0);
  ASSERT_GT(Network_ReliableTrackerCount(), 0);
  Num("network_destroy", {Real(a_)});
  Num("network_destroy", {Real(b_)});
  EXPECT_EQ(Network_ReliablePendingCount(), 0);
  EXPECT_EQ(Network_ReliableTrackerCount(), 0);
}

}  // namespace
