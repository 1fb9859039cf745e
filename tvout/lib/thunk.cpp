/*
 * Holds the 100-byte connection record and sends calls through it into 16-bit code. The record's
 * starting content is computed at compile time, then the connect call hands it to the thunk
 * service, which patches it in place. After that each forwarder goes through callGate(), which
 * takes the gate from the record, and joins the two halves of the 16-bit result. Connecting must
 * therefore come before the first forwarded call.
 */
#include "tvout/lib/thunk.h"

namespace {
// Picks one byte, lowest first: byte 0 of 0x12345678 is 0x78, which stores the record's fields in
// little-endian order.
constexpr uint8_t put32(uint32_t v, int byte) { return static_cast<uint8_t>(v >> (8 * byte)); }

struct RecordImage {
  uint8_t bytes[kThunkDataBytes];
};
// "LS01", the script checksum, no target yet, "LB01", flags and reserved 0, the offsets of the
// two code areas, and the areas themselves filled with 0xCC until the thunk service writes them.
constexpr RecordImage initialRecord() {
  // Clearing the whole image first supplies the fields that stay zero, and a constexpr function
  // needs its bytes initialised before they are read.
  RecordImage r{};
  const char* s1 = "LS01";
  const char* s2 = "LB01";
  for (int i = 0; i < 4; ++i) {
    r.bytes[kThunkSignatureOffset + i] = static_cast<uint8_t>(s1[i]);
    r.bytes[kThunkSignature2Offset + i] = static_cast<uint8_t>(s2[i]);
    r.bytes[kThunkChecksumOffset + i] = put32(kTvlinkThunkChecksum, i);
    r.bytes[kThunkCode1PtrOffset + i] = put32(kThunkCode1Offset, i);
    r.bytes[kThunkCode2PtrOffset + i] = put32(kThunkCode2Offset, i);
  }
  for (size_t i = kThunkCode1Offset; i < kThunkDataBytes; ++i) r.bytes[i] = 0xCC;
  return r;
}
constexpr RecordImage kInitial = initialRecord();

Thunk16Result callGate(uint32_t slot, uint32_t arg) {
  // The library is unusable until the process attach connected it, so the gate is always there.
  return thunkGateOf(thk_ThunkData32)(thk_ThunkData32, slot, arg);
}
}  // namespace

// An array cannot be initialised from another array, so the bytes are listed one by one. The list
// has to keep step with kThunkDataBytes.
uint8_t thk_ThunkData32[kThunkDataBytes] = {
#define B(i) kInitial.bytes[i]
    B(0),  B(1),  B(2),  B(3),  B(4),  B(5),  B(6),  B(7),  B(8),  B(9),  B(10), B(11), B(12),
    B(13), B(14), B(15), B(16), B(17), B(18), B(19), B(20), B(21), B(22), B(23), B(24), B(25),
    B(26), B(27), B(28), B(29), B(30), B(31), B(32), B(33), B(34), B(35), B(36), B(37), B(38),
    B(39), B(40), B(41), B(42), B(43), B(44), B(45), B(46), B(47), B(48), B(49), B(50), B(51),
    B(52), B(53), B(54), B(55), B(56), B(57), B(58), B(59), B(60), B(61), B(62), B(63), B(64),
    B(65), B(66), B(67), B(68), B(69), B(70), B(71), B(72), B(73), B(74), B(75), B(76), B(77),
    B(78), B(79), B(80), B(81), B(82), B(83), B(84), B(85), B(86), B(87), B(88), B(89), B(90),
    B(91), B(92), B(93), B(94), B(95), B(96), B(97), B(98), B(99),
#undef B
};

BOOL thk_ThunkConnect32(const char* module16, const char* module32, HINSTANCE instance,
                        DWORD reason) {
  // The second argument names the matching record on the 16-bit side.
  return ThunkConnect32(thk_ThunkData32, "thk_ThunkData16", module16, module32, instance, reason);
}

uint32_t thunkForwardNone(uint32_t slot) { return thunkJoin(callGate(slot, 0)); }

uint32_t thunkForwardValue(uint32_t slot, uint32_t value) { return thunkJoin(callGate(slot, value)); }

uint32_t thunkForwardAddress(uint32_t slot, void* address) {
  // The mapping has to last through the call, because the 16-bit side uses the segmented address;
  // it is released only after the result has been taken.
  const DWORD segmented = SMapLS_IP_EBP_8(address);
  const uint32_t result = thunkJoin(callGate(slot, segmented));
  SUnMapLS_IP_EBP_8(segmented);
  return result;
}
