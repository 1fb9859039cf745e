// The chase camera of every car: seeded by CreateChaseCameras at load step 2, moved once per frame
// by the chase-camera update and read by the race frame drawing.
#pragma once
#include <cstdint>

// Angles in radians unless said; tenths are tenths of a degree; positions in world units.
struct CameraRecord {
  double height;                 // camera y
  double heading;                // eased chase heading
  double lookBackHeading;        // eased heading of the look-back camera
  double crashPitch;             // tenths added to the pitch while the car is wrecked
  double pitchBase;              // tenths
  double pitchTerm;              // eased tenths
  int32_t desiredHeight;         // camera height above the car that the height eases to
  int32_t distance;              // camera-to-car distance times two
  int32_t xScale, yScale;        // projection scales for the world camera
  double nearDistance;           // truncated when used
  double viewHeading;            // tenths, from heading
  double lookBackViewHeading;    // tenths, from lookBackHeading
  double forwardX, carY, forwardZ;     // chase camera position and the car's y
  double lookBackX, lookBackCarY, lookBackZ;
  double targetHeading;          // the car's heading
  double tilt;                   // copy of the car's tilt angle
  double lookBackTargetHeading;  // car heading + pi
  double slopeRamp;              // eased height correction from the road's slope code
};

// carCount rows in the race group, in car order (null outside a race).
extern CameraRecord* CameraRecords;

void CreateChaseCameras();
