/*
 * Pins the byte layout of the dpwire frames and the inputs that splitFrame and decode refuse. A
 * message goes through encode into a flat byte vector, splitFrame reads the header and fills a
 * FrameView, and decode turns the view's payload back into a struct. The helpers le32 and frame
 * build input by hand, so broken headers and payloads can be made without encode.
 */
#include "platform/dplay/wire.h"

#include <gtest/gtest.h>

using namespace dpwire;

namespace {

// Low byte first whatever the host's order, since it shifts rather than copies: 0x11223344 gives
// 44 33 22 11.
std::vector<uint8_t> le32(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// The length word counts the kind and the payload but not itself: two payload bytes give a length
// of 6 in a frame of 10 bytes. The kind is not checked, which lets the tests build frames of
// unknown kinds.
std::vector<uint8_t> frame(uint32_t kind, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> f = le32(static_cast<uint32_t>(4 + payload.size()));
  auto k = le32(kind);
  f.insert(f.end(), k.begin(), k.end());
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

}  // namespace

TEST(Wire, DataFrameGoldenBytes) {
  Data d{0x11223344, 0, {'h', 'i'}};
  // 14 is 4 for the kind, 4 for each of the two words and 2 for the text.
  std::vector<uint8_t> expect = {14, 0, 0, 0, 10, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0, 'h', 'i'};
  EXPECT_EQ(encode(d), expect);
  FrameView f;
  ASSERT_EQ(splitFrame(expect.data(), expect.size(), f), Split::FRAME);
  EXPECT_EQ(f.kind, DATA);
  // The total includes the length word: 18 here, against the 14 in the header.
  EXPECT_EQ(f.total, expect.size());
  Data back;
  ASSERT_TRUE(decode(f.payload, f.size, back));
  EXPECT_EQ(back.from, 0x11223344u);
  EXPECT_EQ(back.bytes, d.bytes);
}

TEST(Wire, EnumRequestGoldenBytes) {
  EnumRequest r;
  for (int i = 0; i < 16; ++i) r.application.b[i] = uint8_t(i);
  std::vector<uint8_t> f = encode(r);
  // 8 bytes of header, then 4 letters, a word holding 1 and the 16 bytes of the application id.
  // The length word is therefore 4 + 24 = 28.
  ASSERT_EQ(f.size(), 8u + 24u);
  EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 16),
            (std::vector<uint8_t>{28, 0, 0, 0, 1, 0, 0, 0, 'Q', 'X', 'N', 'P', 1, 0, 0, 0}));
  EXPECT_EQ(f[16], 0);
  EXPECT_EQ(f[31], 15);
}

TEST(Wire, SplitRefusesBadHeaders) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    Split expect;
  };
  // Four bytes only: the length alone is enough to refuse the frame, before a kind has arrived.
  std::vector<uint8_t> big = le32(0x7FFFFFFF);
  std::vector<uint8_t> partial = frame(DATA, std::vector<uint8_t>(20, 1));
  partial.resize(12);
  // Cut to the same 12 bytes as the one above, of the 28 announced. The kind is judged as soon as
  // the header is there, so this one is refused instead of waiting for the rest.
  std::vector<uint8_t> partialBadKind = frame(77, std::vector<uint8_t>(20, 1));
  partialBadKind.resize(12);
  for (const Case& c : {
           Case{"three bytes", {1, 0, 0}, Split::NEED_MORE},
           Case{"length below a kind", {2, 0, 0, 0, 1, 0}, Split::BAD},
           Case{"oversized length", big, Split::BAD},
           Case{"just too large", le32(4 + kMaxPayload + 1), Split::BAD},
           Case{"kind zero", frame(0, {}), Split::BAD},
           Case{"unknown kind", frame(99, {}), Split::BAD},
           Case{"partial frame", partial, Split::NEED_MORE},
           Case{"partial frame of an unknown kind", partialBadKind, Split::BAD},
           Case{"leave", frame(LEAVE, {}), Split::FRAME},
       }) {
    FrameView f;
    EXPECT_EQ(splitFrame(c.bytes.data(), c.bytes.size(), f), c.expect) << c.name;
  }
}

TEST(Wire, DecodersRefuseMalformedPayloads) {
  Roster r;
  std::vector<uint8_t> tooMany = le32(kMaxRoster + 1);
  EXPECT_FALSE(decode(tooMany.data(), tooMany.size(), r));

  // An entry is the id, a second word and a name length byte, zero here: 9 bytes. Both entries are
  // complete and differ in nothing, so the repeated id 7 is what gets refused.
  std::vector<uint8_t> dup = le32(2);
  for (int i = 0; i < 2; ++i) {
    auto id = le32(7), fl = le32(0);
    dup.insert(dup.end(), id.begin(), id.end());
    dup.insert(dup.end(), fl.begin(), fl.end());
    dup.push_back(0);
  }
  EXPECT_FALSE(decode(dup.data(), dup.size(), r)) << "duplicate ids";

  std::vector<uint8_t> longName = le32(1);
  auto id = le32(7), fl = le32(0);
  longName.insert(longName.end(), id.begin(), id.end());
  longName.insert(longName.end(), fl.begin(), fl.end());
  // All 200 letters announced do follow, so the refusal is not for missing bytes.
  longName.push_back(200);
  for (int i = 0; i < 200; ++i) longName.push_back('a');
  EXPECT_FALSE(decode(longName.data(), longName.size(), r)) << "name over its bound";

  PlayerCreated pc;
  std::vector<uint8_t> trailing = {1, 0, 0, 0, 2, 0, 0, 0, 9};
  EXPECT_FALSE(decode(trailing.data(), trailing.size(), pc)) << "trailing byte";
  // Without the ninth byte the same payload decodes: a payload must be used up exactly.
  EXPECT_TRUE(decode(trailing.data(), 8, pc));

  Data d;
  std::vector<uint8_t> noBody = {1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(decode(noBody.data(), noBody.size(), d)) << "empty message";
  std::vector<uint8_t> systemSender = {0, 0, 0, 0, 0, 0, 0, 0, 'x'};
  EXPECT_FALSE(decode(systemSender.data(), systemSender.size(), d)) << "spoofed system sender";

  EnumReply er;
  er.name = std::string(300, 'n');
  std::vector<uint8_t> f = encode(er);
  FrameView v;
  ASSERT_EQ(splitFrame(f.data(), f.size(), v), Split::FRAME);
  // Decoding into the struct that was encoded must replace its 300 letter name with the clipped
  // one.
  ASSERT_TRUE(decode(v.payload, v.size, er));
  EXPECT_EQ(er.name.size(), kDpMaxSessionName) << "names are clipped when written";
}

// A machine that leaves says nothing more; a host that drops one gives the reason as one word.
TEST(Wire, LeaveFramesCarryTheReasonOfADrop) {
  EXPECT_EQ(encodeLeave(), (std::vector<uint8_t>{4, 0, 0, 0, 13, 0, 0, 0}));
  EXPECT_EQ(encode(Leave{}), encodeLeave());
  // A reason adds one word, so the length grows from 4 to 8; a zero reason is sent as no payload
  // at all.
  EXPECT_EQ(encode(Leave{kLeaveFlooded}), (std::vector<uint8_t>{8, 0, 0, 0, 13, 0, 0, 0, 2, 0, 0, 0}));
  struct Case {
    const char* name;
    std::vector<uint8_t> payload;
    bool ok;
    uint32_t reason;
  };
  for (const Case& c : {
           Case{"empty", {}, true, 0},
           Case{"silent", le32(kLeaveSilent), true, kLeaveSilent},
           Case{"slow reader", le32(kLeaveSlowReader), true, kLeaveSlowReader},
           Case{"short word", {1, 0}, false, 0},
           Case{"trailing byte", {2, 0, 0, 0, 9}, false, 0},
       }) {
    // Starts at 77 so that an empty payload has to set the reason to 0, not just leave it alone.
    Leave m{77};
    EXPECT_EQ(decode(c.payload.data(), c.payload.size(), m), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(m.reason, c.reason) << c.name;
    }
  }
}
