// demo-net's pace for pasted lines, on a clock of the test's own.
#include "tools/net/outbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Sent {
  uint64_t at;
  std::string line;
};

// A heap of lines added at once and the outbox asked to send every `step` ms: what went, when.
std::vector<Sent> paced(const std::vector<std::string>& heap, uint64_t step, uint64_t until) {
  std::vector<Sent> sent;
  uint64_t now = 5000;
  Outbox out(
      [&](const std::string& line) {
        sent.push_back({now, line});
        return Outbox::Sent::OK;
      },
      now);
  for (const std::string& l : heap) out.add(l);
  for (const uint64_t end = now + until; now <= end && !out.empty(); now += step) out.send(now);
  return sent;
}

// The most lines and bytes any one second (any 1000 ms from any send on) holds.
void mostInASecond(const std::vector<Sent>& sent, size_t* lines, size_t* bytes) {
  *lines = *bytes = 0;
  for (size_t i = 0; i < sent.size(); ++i) {
    size_t n = 0, b = 0;
    for (size_t j = i; j < sent.size() && sent[j].at < sent[i].at + 1000; ++j, ++n) b += sent[j].line.size();
    *lines = std::max(*lines, n);
    *bytes = std::max(*bytes, b);
  }
}

// However often the loop comes round, no second holds more than the lines or bytes the pace
// allows, every line goes once and in order, and a heap goes at the pace, not slower, while the
// loop comes round at least as often as what may go at once refills (a tenth of a second).
TEST(DemoNetOutbox, NoSecondHoldsMoreThanThePaceAllows) {
  struct Case {
    const char* name;
    size_t lines, size;
    uint64_t step;
    size_t mostLines, mostBytes;
  };
  for (const Case& c : {
           Case{"5000 short lines, every 20 ms", 5000, 10, 20, Outbox::kLinesPerSecond, 0},
           Case{"5000 short lines, every millisecond", 5000, 10, 1, Outbox::kLinesPerSecond, 0},
           Case{"5000 short lines, every 100 ms", 5000, 10, 100, Outbox::kLinesPerSecond, 0},
           Case{"2000 lines of 2 KB, every 20 ms", 2000, 2048, 20, 0, Outbox::kBytesPerSecond},
       }) {
    std::vector<std::string> heap;
    for (size_t i = 0; i < c.lines; ++i) {
      std::string l = std::to_string(i);
      l.resize(c.size, '.');
      heap.push_back(l);
    }
    const std::vector<Sent> sent = paced(heap, c.step, 60000);
    ASSERT_EQ(sent.size(), heap.size()) << c.name;
    for (size_t i = 0; i < sent.size(); ++i) ASSERT_EQ(sent[i].line, heap[i]) << c.name;
    size_t lines = 0, bytes = 0;
    mostInASecond(sent, &lines, &bytes);
    if (c.mostLines) {
      EXPECT_LE(lines, c.mostLines) << c.name;
      EXPECT_GE(lines, c.mostLines * 9 / 10) << c.name << ": at the pace";
    }
    if (c.mostBytes) {
      EXPECT_LE(bytes, c.mostBytes) << c.name;
      EXPECT_GE(bytes, c.mostBytes * 8 / 10) << c.name << ": at the pace";
    }
    EXPECT_LE(sent.front().at, 5000u + c.step) << c.name << ": the first at once";
  }
}

// A busy transport keeps the line for the next round; a failed send does not hold the rest back;
// a line longer than what may go at once goes once the credit is full, not never.
TEST(DemoNetOutbox, ABusyTransportKeepsTheLineAndALongOneGoes) {
  uint64_t now = 1000;
  std::vector<std::string> sent;
  int busy = 3;
  Outbox out(
      [&](const std::string& line) {
        if (line == "b" && busy-- > 0) return Outbox::Sent::BUSY;
        if (line == "f") return Outbox::Sent::FAILED;
        sent.push_back(line);
        return Outbox::Sent::OK;
      },
      now);
  for (const char* l : {"a", "b", "f", "c"}) out.add(l);
  out.add(std::string(Outbox::kByteBurst + 100, 'L'));
  out.add("d");
  for (int k = 0; k < 200 && !out.empty(); ++k) out.send(now += 20);
  EXPECT_TRUE(out.empty());
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[0], "a");
  EXPECT_EQ(sent[1], "b");
  EXPECT_EQ(sent[2], "c");
  EXPECT_EQ(sent[3].size(), Outbox::kByteBurst + 100);
  EXPECT_EQ(sent[4], "d");
}

}  // namespace
