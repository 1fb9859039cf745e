// The per-tick operations of the track-side lists (obstacles, placement sounds, emitters, zones),
// and the outline overlap and contact response the obstacles use.
#pragma once
#include <cstdint>

void MoveCollisionObjects();
void UpdateAmbientSounds();
void UpdateEffectEmitters();
void UpdateZoneObjects();

// The body a contact response works on (a car or an obstacle).
struct ContactBody {
  double x, z;
  double velX, velZ;
  double spin;
  float mass;
  float inertia;
  float impact;
};

// Results of the last PolygonOverlapPoint.
extern float OverlapCentreX, OverlapCentreZ, OverlapAngle;
extern float OverlapPoints[8][2];
extern int32_t OverlapPointCount;

// Closed outlines of (x, z) pairs: 1 and the overlap results when their edges cross, else 0 (also
// when they cross in more than eight points).
int32_t PolygonOverlapPoint(const float (*a)[2], int32_t countA, const float (*b)[2], int32_t countB);
// Car a against obstacle b at the overlap results: 1 after changing both, 0 when not closing.
int32_t CollisionObjectContact(ContactBody* a, ContactBody* b);
// Normal (x, y, z) then velocity (x, y, z): reflects the velocity when it points into the surface.
void TurnCollisionObject(double* block);
int32_t FloatSign(float value);

// Gain 0..1 of a placement sound at distance (dx, dz) (integer units).
double AmbientGain(int32_t dx, int32_t dz);
