// The race's per-car records: CarRecord (race state in world units) and BodyRecord (the rigid body
// in metres), two parallel arrays indexed by car (at most 11). World construction allocates them
// zero-filled and writes the start values; leaving the race frees them.
//
// Units: CarRecord y points up; meshes, the ground grid and every GroundHit use y pointing down.
// world = body x 21.76, body = world x 0.04596 (used as they stand, not as exact inverses).
// CarRecord motions are world units per half step (1/72 s); BodyRecord velocities metres per second.
// A heading h points along (cos h, sin h) in (x, z).
//
// Field order is the design's; fields that hold an address are pointer-sized. Nothing casts these
// records to bytes: the car-state message is written and read field by field. With 32-bit
// pointers the fields here take 18112 of the car's 18520 bytes and 456 of the body's 472 (the
// rest held values nothing reads).
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/world/world.h"

constexpr int MAX_CARS = 11;
constexpr int CAR_WALL_EDGES = 500;
constexpr int32_t SECTION_NONE = 10000;

// The sixteen-word result of a ground or road query, and the car's copy per probe point.
// Ground and road layout: code (-1 none), normal (P1 - P2) x (P3 - P2), the three vertices in
// world coordinates (y down), the owner object's self reference, its param2 and param1.
// The zone layout of the track queries reuses the record: word 0 the zone's param1, words 1-3 the
// zone object's x, y, z (in `normal`), words 4-12 the vertices mesh-local.
struct GroundHit {
  int32_t code;        // word 0
  int32_t normal[3];   // words 1-3
  int32_t p1[3];       // words 4-6
  int32_t p2[3];       // words 7-9
  int32_t p3[3];       // words 10-12
  WorldObject* owner;  // word 13: the owner's first word (its self reference while live)
  int32_t param2;      // word 14, sign-extended from 16 bits
  int32_t param1;      // word 15, sign-extended from 16 bits
};

// Engine, surface and skid voices of a car (VoiceHandle values, 0 = none).
struct CarVoices {
  int32_t engine[2];   // samples 0 and 1 of the car's own program in bank 2
  int32_t surface[2];  // rolling noise, bank 0 program 0, samples 0 and 1
  int32_t squeal;      // skid sound of the rear axle pair
};

struct CarRecord {
  double x;
  double y;  // up; above 1800 the game frame restarts the car
  double z;
  double motionX;
  double fallSpeed;  // world units per half step, positive = falling
  double motionZ;
  double prevMotionX;
  double prevMotionZ;
  double rearAxleX, rearAxleZ;
  double rearAxleMotionX, rearAxleMotionZ;
  double frontAxleX, frontAxleZ;
  double frontAxleMotionX, frontAxleMotionZ;
  double rearTravelDirection;
  double rearSlip;
  double frontTravelDirection;
  double frontSlip;
  double steeringLock;
  double steeringAngle;  // degrees
  double swayAcross;     // degrees
  double swayAlong;      // degrees
  double swayDampAcross, swayDampAlong;
  double swayLimitAcross, swayLimitAlong;
  double heading;  // wrapped into [0, 2 pi)
  double motionHeading;
  double tiltAcross;
  double tiltAlong;
  double speedKmh;
  double groundHeight;  // up
  double prevGroundHeight;
  double airPitchRate;
  double grip;
  int32_t wheelSurface[4];  // -1 none
  int32_t prevWheelSurface[4];
  GroundHit wheelProbe[4];
  int32_t airborne;
  int32_t surfaceFlag;
  int32_t landedCounter;
  int32_t gear;  // 0 reverse, 1 and 2 forward
  double displayGear;
  double revs;
  double needleAngle;
  int32_t skidA, skidB;
  int32_t skidMarkState[22];
  int32_t brakeSkidCountdown;
  double probeLong[4];
  double probeLat[4];
  int32_t sparkTimer;
  int32_t steerInput;
  int32_t restartRequest;
  int32_t exploded;
  int32_t sunk;
  int32_t wrecked;
  int32_t section;  // -s = alternative path of section s; SECTION_NONE
  int32_t prevSection;
  int32_t sectionKind;
  int32_t lastProbeSection;
  int32_t laps;
  int32_t quarter;
  double wreckPose[4];  // heading, x, y, z
  int32_t racePosition;  // 1 = leading
  int32_t finishPlace;
  double raceTime;
  double lapTime;
  double lastLapTime;
  double lapTimes[3];
  double lapStartTime;
  int32_t torqueBuildUp;
  int32_t buildUpCounter;
  int32_t torqueBonus;
  int32_t out;
  int32_t turboKey;
  int32_t prevTurboKey;
  double turboCharge;
  int32_t turboMode;
  int32_t turboLampCounter;
  int32_t turboVoice;
  int32_t turboLockout;
  int32_t turboFlames;
  int32_t remoteTurboStart;
  int32_t flipCounter;
  int32_t squashTimer;
  int32_t meshSquashed;
  int32_t squashPending;
  int32_t wallCheck;
  int32_t wrongWayCounter;
  double displayAngle1, displayAngle2;  // tenths of a degree
  double catchUpTorque;
  double catchUpClock;
  int32_t lookBack;
  int32_t throttleHigh;
  int32_t frontAxleDistance, rearAxleDistance;
  int32_t meshBounds[4];  // max x, min x, max z, min z
  int32_t siren;
  int32_t offRoadCount;
  double stretch;
  int32_t finishCounter;
  int32_t firstWheelSurface[4];
  int32_t sparkCodes[4];
  int32_t roadSignCounter;
  int32_t halfProbe;
  int32_t prevHalfProbe;
  int32_t autopilot;
  int32_t sectionAge;
  double blowTimer;
  double netStamp;
  float contactBlock[3];  // contact mass, moment, result against track-side objects
  double meanMotionX, meanMotionZ;
  CarVoices carVoices;
  // The race set-up copies the car's ENGINE.INF here: voice-1 pitch, voice-1 volume,
  // voice-2 pitch, voice-2 volume.
  int8_t engineTables[4][200];
  const int16_t* torqueRows[3];  // rows of the car model's torque table, by gear
  double wallEdges[CAR_WALL_EDGES][4];  // x1, z1, x2, z2
  int32_t wallEdgeCount;
  double wallGatherX, wallGatherZ;
  int32_t state;  // event code (CarEvent): 10 started, -1 exploded, -2 sunk, -3 zone wreck, 1 flip, 2 jump, 3 squash
  int32_t netFresh;
};

// CarRecord::state's event codes, which car states carry to the peers (0: none this frame).
enum CarEvent : int32_t {
  CAR_EVENT_STARTED = 10,
  CAR_EVENT_EXPLODED = -1,
  CAR_EVENT_SUNK = -2,
  CAR_EVENT_ZONE_WRECK = -3,
  CAR_EVENT_FLIP = 1,
  CAR_EVENT_JUMP = 2,
  CAR_EVENT_SQUASH = 3,
};

struct BodyRecord {
  double mass;
  double inertia;
  double restitution;
  double axleFront;
  double axleRear;
  double heading;  // not wrapped
  double spin;     // radians per second
  double posCopies[6];
  double posX, posZ;
  double velX, velZ;
  double speed;  // along the heading
  double lateralSpeed;
  int32_t sliding;
  double steer;  // radians
  double tiltAlong;
  double tiltAcross;
  double gripLong;
  double gripLat;
  int32_t locked;
  double driveForce;  // newtons, negative = braking or reverse
  double tractionLimit;
  double lateralLimit;
  double cornerLong[4];
  double cornerLat[4];
  double radius;
  double corner[4][2];           // unstretched (x, z)
  double stretchedCorner[4][2];  // offsets scaled by the stretch
  double impact;                 // normal speed at the last contact, m/s
  double contactX, contactZ;     // body units
};

// Word offsets that other code names by number.
static_assert(offsetof(GroundHit, normal) == 4 && offsetof(GroundHit, p1) == 16 &&
              offsetof(GroundHit, p2) == 28 && offsetof(GroundHit, p3) == 40 &&
              offsetof(GroundHit, owner) % sizeof(void*) == 0);
static_assert(sizeof(CarRecord::wallEdges) == 16000);

// The car tables in one record, so that a test puts them back at once (recordsState =
// RecordsState{}); the code uses them by the names below.
struct RecordsState {
  // Race-wide arrays (car count rows each), allocated by world construction.
  CarRecord* CarRecords = nullptr;
  BodyRecord* BodyRecords = nullptr;
  int32_t carCount = 0;
  // The car that the per-car routines without an argument work on.
  int32_t currentCar = 0;
};
extern RecordsState recordsState;
inline auto& CarRecords = recordsState.CarRecords;
inline auto& BodyRecords = recordsState.BodyRecords;
inline auto& carCount = recordsState.carCount;
inline auto& currentCar = recordsState.currentCar;
