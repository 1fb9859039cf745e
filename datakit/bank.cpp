/*
 * Writes a bank as nested host folders, one level per function. The first folder or file that
 * fails ends the work with false, and whatever was written before it stays on disk.
 */
#include "datakit/bank.h"

#include "datakit/bytes.h"

namespace datakit {

bool writeProgramDir(const std::string& dir, const std::vector<BankFile>& files) {
  if (!makeDirs(dir)) return false;
  for (const BankFile& f : files) {
    if (!writeFile(dir + "/" + f.name, f.bytes)) return false;
  }
  return true;
}

bool writeBankDir(const std::string& dir, const std::vector<BankProgram>& programs) {
  if (!makeDirs(dir)) return false;
  for (const BankProgram& p : programs) {
    if (!writeProgramDir(dir + "/" + p.dir, p.files)) return false;
  }
  return true;
}

}  // namespace datakit
