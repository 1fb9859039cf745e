// .MSH mesh files: u32 vertex count, u32 primitive count, vertices {i32 x, y, z} (y pointing down),
// then the primitive records. A file is meshes back to back; placements address a mesh by its
// offset in 32-bit words from the start of the file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace datakit {

class MshMesh {
 public:
  // Returns the index of the new vertex.
  uint32_t vertex(int32_t x, int32_t y, int32_t z);

  // Primitive records; vertex arguments are indices, texture positions 24.8 texels.
  MshMesh& point(uint32_t v, uint32_t colour);          // type 1
  MshMesh& shadedPoint(uint32_t v, uint32_t colour);    // type 2
  // type 7 sprite, 26 additive sprite, 27 shadow sprite
  MshMesh& sprite(int type, uint32_t v, int32_t left, int32_t top, int32_t right, int32_t bottom,
                  int32_t alpha, int32_t xSize, int32_t ySize);
  MshMesh& line(uint32_t a, uint32_t b, uint32_t colour);  // type 11
  MshMesh& brightLine(uint32_t a, uint32_t b, uint32_t w3, uint32_t w4, uint32_t w5);  // type 13
  // type 15 flat, 20 translucent, 28 additive
  MshMesh& triangle(int type, uint32_t a, uint32_t b, uint32_t c, uint32_t colour);
  // types 17, 21 textured; 18, 22 keyed; 19, 23 keyed translucent; 24, 25 keyed additive
  MshMesh& textured(int type, uint32_t a, uint32_t b, uint32_t c, int32_t sa, int32_t ta, int32_t sb,
                    int32_t tb, int32_t sc, int32_t tc, int32_t page);
  // A textured triangle with a surface code in the high 16 bits of its first word (ground and road).
  MshMesh& coded(int type, int code, uint32_t a, uint32_t b, uint32_t c, int32_t sa, int32_t ta, int32_t sb,
                 int32_t tb, int32_t sc, int32_t tc, int32_t page);
  // A record of any other type (ends the list when read) followed by `extraWords` zero words.
  MshMesh& raw(int type, int extraWords);

  size_t vertexCount() const { return vertices_.size() / 3; }
  size_t primitiveCount() const { return primitives_; }
  // Overrides the counts written into the header (fixtures of corrupt meshes).
  MshMesh& forceCounts(uint32_t vertices, uint32_t primitives);

  std::vector<uint8_t> bytes() const;

 private:
  std::vector<int32_t> vertices_;
  std::vector<uint32_t> records_;
  size_t primitives_ = 0;
  bool forced_ = false;
  uint32_t forcedV_ = 0, forcedP_ = 0;
};

// Meshes back to back; wordOffsets (optional) receives each mesh's offset in 32-bit words.
std::vector<uint8_t> mshFile(const std::vector<MshMesh>& meshes, std::vector<uint32_t>* wordOffsets = nullptr);

}  // namespace datakit
