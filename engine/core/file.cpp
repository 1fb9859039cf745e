/*
 * Reads, writes, measures and deletes whole files, opening and closing the stream within each call
 * that takes a path. Status calls return 1 or an error number, while loading returns a block of
 * the default memory group and leaves its error in the engine's error variable.
 */
#include "engine/core/file.h"

#include "engine/core/engine.h"
#include "engine/core/mem.h"
#include "platform/host/files.h"

int fileReadAt(const char* path, void* dest, uint32_t count, int32_t offset) {
  FILE* f = fsOpen(path, "rb");
  if (!f) return FILE_ERR_OPEN;
  // A negative offset cannot be positioned: nothing is read.
  int result = 1;
  if (offset < 0 || std::fseek(f, offset, SEEK_SET) != 0 || std::fread(dest, 1, count, f) != count)
    result = FILE_ERR_READ;
  std::fclose(f);
  return result;
}

void* fileLoad(const char* path) {
  if (fileExists(path) != 1) {
    engineLastError = FILE_ERR_MISSING;
    return nullptr;
  }
  uint32_t size = fileSize(path);
  // fileSize also gives 0 when it cannot open or measure the file, so that case is reported as
  // empty too.
  if (size == 0) {
    engineLastError = FILE_ERR_EMPTY;
    return nullptr;
  }
  void* block = memAlloc(MEM_DEFAULT_GROUP, size);
  if (!block) {
    engineLastError = FILE_ERR_NOMEM;
    return nullptr;
  }
  FILE* f = fsOpen(path, "rb");
  if (!f) {
    // Each failure after the allocation gives the block back; the caller owns it only on success.
    memFree(MEM_DEFAULT_GROUP, block);
    engineLastError = FILE_ERR_OPEN;
    return nullptr;
  }
  size_t got = std::fread(block, 1, size, f);
  std::fclose(f);
  if (got != size) {
    memFree(MEM_DEFAULT_GROUP, block);
    engineLastError = FILE_ERR_READ;
    return nullptr;
  }
  return block;
}

int fileSave(const char* path, const void* src, uint32_t count) {
  FILE* f = fsOpen(path, "wb");
  if (!f) return FILE_ERR_OPEN;
  size_t put = count ? std::fwrite(src, 1, count, f) : 0;
  // Closing flushes buffered bytes, so a full disk may show up only here.
  int closed = std::fclose(f);
  return (put == count && closed == 0) ? 1 : FILE_ERR_WRITE;
}

uint32_t fileSize(const char* path) {
  FILE* f = fsOpen(path, "rb");  // refuses directories: their "length" is no file's size
  if (!f) return 0;
  uint32_t n = fileStreamLength(f);
  std::fclose(f);
  return n;
}

uint32_t fileStreamLength(FILE* stream) {
  // The position is put back afterwards, so a caller can measure in the middle of reading.
  long here = std::ftell(stream);
  std::fseek(stream, 0, SEEK_END);
  long end = std::ftell(stream);
  std::fseek(stream, here, SEEK_SET);
  return end < 0 ? 0 : static_cast<uint32_t>(end);
}

int fileDelete(const char* path) { return fsRemove(path) ? 1 : FILE_ERR_DELETE; }

int fileExists(const char* path) {
  FILE* f = fsOpen(path, "rb");
  if (!f) return FILE_ERR_EXISTS;
  std::fclose(f);
  return 1;
}
