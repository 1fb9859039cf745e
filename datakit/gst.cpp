/*
 * Writes a ghost run as a fixed-layout file and generates such runs from a track's sections. The
 * generator fills a GhostRun that gstFile can serialise unchanged. Both respect the same sample
 * limit: the writer throws beyond it, the generator stops there.
 */
#include "datakit/gst.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "datakit/bytes.h"
#include "datakit/maths.h"

namespace datakit {

std::vector<uint8_t> gstFile(const GhostRun& run) {
  if (run.samples.size() > kGhostSamples) throw std::length_error("a ghost holds at most 21600 samples");
  if (run.name.size() > 4) throw std::invalid_argument("a ghost's name field holds four bytes");
  Bytes b;
  b.i16(run.model).i16(run.track).i16(run.bestTime).text(run.name, 4);
  for (const GhostSampleRecord& s : run.samples)
    b.i16(s.x).i16(s.y).i16(s.z).i16(s.tiltAcross).i16(s.heading).i16(s.tiltAlong).i16(s.progress);
  // Ten header bytes and 21600 samples of 14 bytes end at 302410, so padding to there puts the
  // spare word last however few samples exist.
  b.padTo(kGhostFileBytes - 2);
  b.u16(run.spare);
  b.data.resize(run.length, 0);
  return b.data;
}

GhostRun ghostAlongCentreLine(const TrackModel& model, int track, int16_t carModel, double speed, int laps) {
  GhostRun run;
  run.model = carModel;
  run.track = int16_t(track);
  run.name = "GEN";
  const size_t n = model.sections.size();
  if (n < 2 || speed <= 0) return run;
  const int spl = int(n);
  for (int lap = 0; lap < laps; ++lap)
    for (size_t s = 0; s < n && run.samples.size() < kGhostSamples; ++s) {
      const auto& a = model.sections[s];
      const auto& b = model.sections[(s + 1) % n];
      double dx = b.x - a.x, dz = b.z - a.z, len = std::hypot(dx, dz);
      double heading = std::atan2(dz, dx);
      if (heading < 0) heading += 2 * kPi;
      // At least one sample per section, even when it is shorter than a step. A length of 100 at
      // speed 30 gives 3 steps of 33.3 units.
      int steps = std::max(1, int(len / speed));
      for (int k = 0; k < steps && run.samples.size() < kGhostSamples; ++k) {
        // f stays below 1, since the next section's first sample is this one's end point.
        double f = double(k) / steps;
        GhostSampleRecord r;
        r.x = int16_t(std::trunc(a.x + dx * f));
        r.y = int16_t(std::trunc(a.h + (b.h - a.h) * f + 40));
        r.z = int16_t(std::trunc(a.z + dz * f));
        r.heading = int16_t(std::trunc(heading * 1024));
        r.progress = int16_t(lap * (spl + 10) + int(s));
        run.samples.push_back(r);
      }
    }
  int64_t halfTicks = int64_t(run.samples.size());
  // Samples count as 72 per second: 720 of them give 1000 hundredths.
  run.bestTime = int16_t(std::min<int64_t>(32767, halfTicks * 100 / 72));
  return run;
}

}  // namespace datakit
