// demo-net's pace for typed lines. What a person types goes out at once; what a paste heaps up
// waits here and goes out so that no second holds more than kLinesPerSecond lines or
// kBytesPerSecond bytes (a quarter of what the host lets a machine send), and no paste is taken
// for a flood.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

class Outbox {
 public:
  static constexpr uint32_t kLinesPerSecond = 500;
  static constexpr uint32_t kBytesPerSecond = 256u << 10;
  // What may go at once. The rest of a second's share refills evenly, so that any second holds at
  // most what goes at once and what refills in it: the bounds above.
  static constexpr uint32_t kLineBurst = 50;
  static constexpr uint32_t kByteBurst = 32u << 10;
  static constexpr uint32_t kLineRefill = kLinesPerSecond - kLineBurst;  // a second
  static constexpr uint32_t kByteRefill = kBytesPerSecond - kByteBurst;
  static constexpr size_t kMostWaiting = 1u << 20;  // bytes; input is read only while less waits

  enum class Sent { OK, BUSY, FAILED };
  using Send = std::function<Sent(const std::string& line)>;

  Outbox(Send send, uint64_t nowMs) : send_(std::move(send)), at_(nowMs) {}

  void add(std::string line) {
    bytes_ += line.size();
    lines_.push_back(std::move(line));
  }
  bool roomForInput() const { return bytes_ < kMostWaiting; }
  bool empty() const { return lines_.empty(); }
  size_t waiting() const { return lines_.size(); }

  // Sends what the pace allows; a busy transport keeps the line for later, a failed send loses it.
  void send(uint64_t nowMs) {
    refill(nowMs);
    while (!lines_.empty()) {
      const std::string& line = lines_.front();
      // A line longer than the burst (the transport refuses it) waits for a full credit, not for ever.
      const int64_t cost = int64_t(std::min<size_t>(line.size(), kByteBurst)) * 1000;
      if (lineCredit_ < 1000 || byteCredit_ < cost) return;
      if (send_(line) == Sent::BUSY) return;
      lineCredit_ -= 1000;
      byteCredit_ -= cost;
      bytes_ -= line.size();
      lines_.pop_front();
    }
  }

 private:
  void refill(uint64_t now) {
    const int64_t ms = int64_t(std::min<uint64_t>(now - at_, 10000));
    at_ = now;
    lineCredit_ = std::min(lineCredit_ + ms * kLineRefill, int64_t(kLineBurst) * 1000);
    byteCredit_ = std::min(byteCredit_ + ms * int64_t(kByteRefill), int64_t(kByteBurst) * 1000);
  }

  Send send_;
  std::deque<std::string> lines_;
  size_t bytes_ = 0;
  // Thousandths of a line and of a byte.
  int64_t lineCredit_ = int64_t(kLineBurst) * 1000, byteCredit_ = int64_t(kByteBurst) * 1000;
  uint64_t at_;
};
