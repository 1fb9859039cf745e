// The DirectDraw player behind ddhost: a chip, the display driver, DirectDraw's side and a HAL
// driver (the zephdd module, or any pair of entries), a primary surface with one back buffer,
// and frames of lock, picture, unlock, flip, blank wait and a scan-out check.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ddhal/ddraw.h"
#include "platform/display16/device_record.h"

struct DdHostMode {
  uint32_t width = 640, height = 480, bpp = 16;
};
// "640x480x16"; false when malformed or the depth is not 8, 16 or 32.
bool ddHostParseMode(const std::string& text, DdHostMode* mode);

struct DdHostConfig {
  DdHostMode mode;
  uint32_t vidMemMb = 4;
  uint32_t agpMb = 32;  // 0 = no AGP heap
  bool trace = false;
  std::function<void(const std::string&)> out;  // trace and report lines
};

struct DdDriverEntries {
  int (*dllMain)(void* instance, uint32_t reason, void* reserved) = nullptr;
  uint32_t (*driverInit)(uint32_t deviceRecord) = nullptr;
  void* instance = nullptr;
};

class DdHost {
 public:
  ~DdHost();
  // Chip, display driver, driver entry (attach), DriverInit, AGP, the primary chain.
  bool open(const DdHostConfig& cfg, const DdDriverEntries& entries, std::string* error);
  // One frame. Without the picture the back buffer keeps what it had; without the blank wait the
  // flip is not waited for and the scan-out is not checked (the caller checks once the display
  // has moved on).
  bool frame(int index, bool writePicture = true, bool waitBlank = true);
  // Compares what the display shows with the picture of the front buffer.
  bool checkScanOut();
  // Destroys the chain, sets the mode in the display driver, rebuilds heap 0 and the chain.
  bool changeMode(const DdHostMode& mode, std::string* error);
  // Surfaces, the driver (DestroyDriver), detach. Returns false when a fault was recorded.
  bool close();

  uint32_t refreshHz() const;
  const DdHostMode& mode() const { return mode_; }
  // What the last check expected on screen, in the mode's terms (0xRRGGBB at 8 bits); null
  // before the first check.
  const std::vector<uint32_t>* expected() const { return expected_; }
  std::string mismatch() const { return mismatch_; }
  DdDevice* device() { return dd_.get(); }
  DdSurface* front() { return front_; }  // what the display shows
  GlobalDeviceRecord* record() { return record_; }

 private:
  bool createChain(std::string* error);
  void drawPicture(int index, uint8_t* bits, int32_t pitch);
  void line(const std::string& s) const;

  DdHostConfig cfg_;
  DdDriverEntries entries_;
  DdHostMode mode_;
  GlobalDeviceRecord* record_ = nullptr;
  std::unique_ptr<DdDevice> dd_;
  DdSurface* front_ = nullptr;
  DdSurface* back_ = nullptr;
  const std::vector<uint32_t>* expected_ = nullptr;
  std::vector<uint32_t> scan_;
  std::string mismatch_;
  bool attached_ = false;
};
