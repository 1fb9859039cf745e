/*
 * Builds meshes in memory and serialises them as 32-bit words. Vertices and primitive records
 * gather in two separate lists, so calls that add them may interleave; bytes() then writes counts,
 * vertices and records in that order. Each primitive method appends one record, raises the
 * primitive count and returns the mesh for chaining. Vertex indices are stored as given, without a
 * range check.
 */
#include "datakit/msh.h"

#include "datakit/bytes.h"

namespace datakit {

uint32_t MshMesh::vertex(int32_t x, int32_t y, int32_t z) {
  // Three consecutive entries form one vertex, so the new index is the entry count divided by 3,
  // less 1: after the second call, 6 / 3 - 1 = 1.
  vertices_.insert(vertices_.end(), {x, y, z});
  return static_cast<uint32_t>(vertices_.size() / 3 - 1);
}

MshMesh& MshMesh::point(uint32_t v, uint32_t colour) {
  records_.insert(records_.end(), {1u, v, colour});
  ++primitives_;
  return *this;
}

MshMesh& MshMesh::shadedPoint(uint32_t v, uint32_t colour) {
  records_.insert(records_.end(), {2u, v, colour});
  ++primitives_;
  return *this;
}

MshMesh& MshMesh::sprite(int type, uint32_t v, int32_t left, int32_t top, int32_t right, int32_t bottom,
                         int32_t alpha, int32_t xSize, int32_t ySize) {
  // Signed arguments become unsigned words with the same bit pattern, so -1 is stored as FFFFFFFF.
  records_.insert(records_.end(), {uint32_t(type), v, uint32_t(left), uint32_t(top), uint32_t(right),
                                   uint32_t(bottom), uint32_t(alpha), uint32_t(xSize), uint32_t(ySize)});
  ++primitives_;
  return *this;
}

MshMesh& MshMesh::line(uint32_t a, uint32_t b, uint32_t colour) {
  records_.insert(records_.end(), {11u, a, b, colour});
  ++primitives_;
  return *this;
}

MshMesh& MshMesh::brightLine(uint32_t a, uint32_t b, uint32_t w3, uint32_t w4, uint32_t w5) {
  records_.insert(records_.end(), {13u, a, b, w3, w4, w5});
  ++primitives_;
  return *this;
}

MshMesh& MshMesh::triangle(int type, uint32_t a, uint32_t b, uint32_t c, uint32_t colour) {
  records_.insert(records_.end(), {uint32_t(type), a, b, c, colour});
  ++primitives_;
  return *this;
}

MshMesh& MshMesh::textured(int type, uint32_t a, uint32_t b, uint32_t c, int32_t sa, int32_t ta, int32_t sb,
                           int32_t tb, int32_t sc, int32_t tc, int32_t page) {
  // The page sits in the high half of the last word: page 3 is stored as 0x00030000.
  records_.insert(records_.end(), {uint32_t(type), a, b, c, uint32_t(sa), uint32_t(ta), uint32_t(sb),
                                   uint32_t(tb), uint32_t(sc), uint32_t(tc), uint32_t(page) << 16});
  ++primitives_;
  return *this;
}

MshMesh& MshMesh::coded(int type, int code, uint32_t a, uint32_t b, uint32_t c, int32_t sa, int32_t ta,
                        int32_t sb, int32_t tb, int32_t sc, int32_t tc, int32_t page) {
  // Type 17 with code 2 makes the first word 0x00020011; the mask keeps the type out of the code's
  // bits.
  records_.insert(records_.end(), {(uint32_t(type) & 0xFF) | (uint32_t(code) << 16), a, b, c, uint32_t(sa),
                                   uint32_t(ta), uint32_t(sb), uint32_t(tb), uint32_t(sc), uint32_t(tc),
                                   uint32_t(page) << 16});
  ++primitives_;
  return *this;
}

MshMesh& MshMesh::raw(int type, int extraWords) {
  records_.push_back(uint32_t(type) & 0xFF);
  // A record counts as one primitive whatever its number of extra words.
  records_.insert(records_.end(), size_t(extraWords), 0u);
  ++primitives_;
  return *this;
}

MshMesh& MshMesh::forceCounts(uint32_t vertices, uint32_t primitives) {
  forced_ = true;
  forcedV_ = vertices;
  forcedP_ = primitives;
  return *this;
}

std::vector<uint8_t> MshMesh::bytes() const {
  Bytes b;
  // Forced counts change only these two header words; the vertices and records that follow are
  // still the real ones.
  b.u32(forced_ ? forcedV_ : uint32_t(vertexCount()));
  b.u32(forced_ ? forcedP_ : uint32_t(primitives_));
  for (int32_t v : vertices_) b.i32(v);
  for (uint32_t w : records_) b.u32(w);
  return b.data;
}

std::vector<uint8_t> mshFile(const std::vector<MshMesh>& meshes, std::vector<uint32_t>* wordOffsets) {
  Bytes b;
  for (const MshMesh& m : meshes) {
    // The offset is taken before the mesh is appended, and dividing by 4 is exact because meshes
    // consist of whole words. After a first mesh of one vertex and one point (2 + 3 + 3 words),
    // the second starts at 8.
    if (wordOffsets) wordOffsets->push_back(uint32_t(b.size() / 4));
    b.raw(m.bytes());
  }
  return b.data;
}

}  // namespace datakit
