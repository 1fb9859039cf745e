// Car body dynamics in the ground plane (metres, seconds; one half step is 1/72 s) and the
// car-car and car-wall contacts.
#pragma once
#include <cstdint>

#include "game/state/records.h"

constexpr double BODY_TO_WORLD = 21.76;
constexpr double WORLD_TO_BODY = 0.04596;

int SignOf(double value);
void IntegrateCarBody(BodyRecord* body, int32_t airborne, double slopeFactor);
void UpdateBodyCorners(BodyRecord* body, double stretch);
int CollideCars(BodyRecord* a, BodyRecord* b);
int ResolveCarCollision(BodyRecord* a, BodyRecord* b, double kx, double kz, double chord);
int CollideCarWithWalls(BodyRecord* body, const double (*edges)[4], int32_t count);
int ResolveWallCollision(BodyRecord* body, double kx, double kz, double chord);

// Crossing point of segments P1 P2 and Q1 Q2; false when they do not cross (or are parallel).
bool SegmentCrossing(const double p1[2], const double p2[2], const double q1[2], const double q2[2], double out[2]);
// Angle of the farthest pair of the points (0 when they coincide).
double ChordAngle(const double (*points)[2], int count);
