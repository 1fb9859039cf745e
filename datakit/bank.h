// Sample bank directory trees: a bank directory of program directories, each holding sample
// files named by their sample number.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace datakit {

struct BankFile {
  std::string name;  // e.g. "0ENGINE.WAV", "ENGINE.INF"
  std::vector<uint8_t> bytes;
};

struct BankProgram {
  std::string dir;  // e.g. "00", "3boost"
  std::vector<BankFile> files;
};

// Writes files into the host folder dir (created with its parents).
bool writeProgramDir(const std::string& dir, const std::vector<BankFile>& files);
// Writes each program as a folder of dir.
bool writeBankDir(const std::string& dir, const std::vector<BankProgram>& programs);

}  // namespace datakit
