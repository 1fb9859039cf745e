// The registry: keys by full path (root name first), values in the order first set, optionally
// written through to a text file after every change.
#include "platform/win32/registry.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/host/options.h"

// What an HKEY points to. A closed one stays allocated with open false, so that checkHandle can
// recognise and refuse it.
struct Win32RegKey {
  std::string path;
  bool root = false;
  bool open = true;
};

namespace {

Win32RegKey g_hklm{"HKEY_LOCAL_MACHINE", true, true};
Win32RegKey g_hkcr{"HKEY_CLASSES_ROOT", true, true};

bool iequal(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// One pending injected failure; a countdown of 0 means none. regFailNth(op, 3, code) lets two
// calls through, fails the third and leaves the countdown at 0, so it fires once.
struct Failure {
  int countdown = 0;
  LSTATUS code = 0;
};

// All registry state except the two fixed roots. handles owns the key objects through unique_ptr,
// so an HKEY keeps its address while the vector grows. failures is indexed by RegOp and needs a
// slot for each of its five values.
struct RegState {
  std::vector<RegKeyRecord> keys;
  std::vector<std::unique_ptr<Win32RegKey>> handles;
  std::string file;
  std::vector<std::string> log;
  Failure failures[5];
};

RegState& rs() {
  static RegState s;
  return s;
}

// Counts one call of this kind and sets *code only when it returns true. The registry calls check
// handle and arguments first, so a call refused for those does not use up the countdown.
bool injected(RegOp op, LSTATUS* code) {
  Failure& f = rs().failures[static_cast<int>(op)];
  if (f.countdown <= 0) return false;
  if (--f.countdown > 0) return false;
  *code = f.code;
  return true;
}

void logLine(const std::string& line) {
  if (rs().log.size() < (1u << 16)) rs().log.push_back(line);
}

std::string rootOf(const std::string& name) {
  if (iequal(name, "HKEY_LOCAL_MACHINE") || iequal(name, "HKLM")) return "HKEY_LOCAL_MACHINE";
  if (iequal(name, "HKEY_CLASSES_ROOT") || iequal(name, "HKCR")) return "HKEY_CLASSES_ROOT";
  return "";
}

// Joins and normalises: single backslashes, no empty components. False for a bad path.
bool joinPath(const std::string& base, const char* sub, std::string* out) {
  std::string p = base;
  if (sub) {
    std::string s = sub;
    std::string comp;
    // The loop runs one step past the last character so that the final component is added too. Sub
    // "\A\\B\" under base R gives "R\A\B"; a null sub gives the base itself.
    for (size_t i = 0; i <= s.size(); ++i) {
      if (i == s.size() || s[i] == '\\') {
        if (!comp.empty()) p += "\\" + comp;
        comp.clear();
      } else {
        // A control character or ']' would break the one-line [KEY] form that regLoadText reads
        // back. *out is left unchanged on failure.
        if (static_cast<unsigned char>(s[i]) < 0x20 || s[i] == ']') return false;
        comp += s[i];
      }
    }
  }
  *out = p;
  return true;
}

RegKeyRecord* findKey(const std::string& path) {
  for (RegKeyRecord& k : rs().keys)
    if (iequal(k.path, path)) return &k;
  return nullptr;
}

// A key also exists when it is only the parent of a recorded one: a record for R\A\B makes R\A
// exist. The backslash at the end of prefix keeps R\AB from counting as a child of R\A.
bool keyExists(const std::string& path) {
  if (findKey(path)) return true;
  std::string prefix = path + "\\";
  for (const RegKeyRecord& k : rs().keys)
    if (k.path.size() > prefix.size() && iequal(k.path.substr(0, prefix.size()), prefix)) return true;
  return false;
}

// Adds one record for the full path; missing parents get none and exist through keyExists. The
// reference is valid only until the next key is added, since the vector may move its elements.
RegKeyRecord& makeKey(const std::string& path) {
  if (RegKeyRecord* k = findKey(path)) return *k;
  rs().keys.push_back(RegKeyRecord{path, {}});
  return rs().keys.back();
}

// Compares addresses and reads fields only through the owned list, so an unknown pointer is never
// dereferenced. Null means unknown or already closed.
Win32RegKey* checkHandle(HKEY key) {
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT) return key;
  for (auto& h : rs().handles)
    if (h.get() == key) return h->open ? key : nullptr;
  return nullptr;
}

HKEY newHandle(const std::string& path) {
  rs().handles.push_back(std::make_unique<Win32RegKey>(Win32RegKey{path, false, true}));
  return rs().handles.back().get();
}

// Accepts a null key, so a lookup can be chained onto findKey when the key has no record of its
// own.
RegValue* findValue(RegKeyRecord* k, const std::string& name) {
  if (!k) return nullptr;
  for (RegValue& v : k->values)
    if (iequal(v.name, name)) return &v;
  return nullptr;
}

// Writes the kind:value form used by both the saved file and the log, which parseValue reads back.
// A REG_DWORD with bytes 05 00 00 00 gives dword:0x00000005.
std::string describe(const RegValue& v) {
  char buf[16];
  std::string out;
  if (v.type == REG_DWORD && v.data.size() == 4) {
    uint32_t d = v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) | (static_cast<uint32_t>(v.data[3]) << 24);
    std::snprintf(buf, sizeof buf, "0x%08x", d);
    return std::string("dword:") + buf;
  }
  if (v.type == REG_SZ) {
    std::string t(v.data.begin(), v.data.end());
    if (!t.empty() && t.back() == '\0') t.pop_back();
    return "string:" + t;
  }
  out = "binary:";
  for (uint8_t b : v.data) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    out += buf;
  }
  return out;
}

std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

bool parseValue(const std::string& text, RegValue* v, std::string* why) {
  auto colon = text.find(':');
  if (colon == std::string::npos) {
    *why = "value kind missing (dword:, string: or binary:)";
    return false;
  }
  std::string kind = trim(text.substr(0, colon));
  std::string rest = text.substr(colon + 1);
  if (iequal(kind, "dword")) {
    std::string t = trim(rest);
    if (t.empty()) {
      *why = "empty dword";
      return false;
    }
    // errno must be cleared first, since strtoull sets it on overflow but never resets it.
    // strtoull also accepts a minus sign and wraps the number, so the sign itself is refused.
    errno = 0;
    char* end = nullptr;
    unsigned long long d = std::strtoull(t.c_str(), &end, 0);
    if (*end || t[0] == '-' || d > 0xFFFFFFFFull || errno) {
      *why = "bad dword '" + t + "'";
      return false;
    }
    v->type = REG_DWORD;
    uint32_t x = static_cast<uint32_t>(d);
    v->data = {static_cast<uint8_t>(x), static_cast<uint8_t>(x >> 8), static_cast<uint8_t>(x >> 16),
               static_cast<uint8_t>(x >> 24)};
    return true;
  }
  if (iequal(kind, "string")) {
    v->type = REG_SZ;
    // rest is not trimmed here: spaces after the colon and at the end of the line belong to the
    // string.
    v->data.assign(rest.begin(), rest.end());
    v->data.push_back(0);
    return true;
  }
  if (iequal(kind, "binary")) {
    std::string t = trim(rest);
    if (t.size() % 2) {
      *why = "odd number of hex digits";
      return false;
    }
    v->type = REG_BINARY;
    v->data.clear();
    for (size_t i = 0; i < t.size(); i += 2) {
      // stoul would accept a sign or a leading space and throws on other text, so both characters
      // are checked first. "0a0b" becomes the bytes 0a and 0b.
      if (!std::isxdigit(static_cast<unsigned char>(t[i])) || !std::isxdigit(static_cast<unsigned char>(t[i + 1]))) {
        *why = "bad hex digits";
        return false;
      }
      v->data.push_back(static_cast<uint8_t>(std::stoul(t.substr(i, 2), nullptr, 16)));
    }
    return true;
  }
  *why = "unknown value kind '" + kind + "'";
  return false;
}

// Rewrites the whole file after a change already made in memory; when it fails, the change in
// memory stays. Without a backing file it succeeds at once, and such calls do not count towards an
// injected Save failure.
LSTATUS saveIfBacked() {
  RegState& s = rs();
  if (s.file.empty()) return ERROR_SUCCESS;
  LSTATUS code;
  if (injected(RegOp::Save, &code)) return code;
  std::string tmp = s.file + ".tmp";
  std::string text = regSaveText();
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return ERROR_WRITE_FAULT;
    out << text;
    out.flush();
    if (!out) {
      out.close();
      std::remove(tmp.c_str());
      return ERROR_WRITE_FAULT;
    }
  }
  // The old file stays whole until the new one is complete.
  std::error_code ec;
  std::filesystem::rename(tmp, s.file, ec);
  if (ec) {
    std::remove(tmp.c_str());
    return ERROR_WRITE_FAULT;
  }
  return ERROR_SUCCESS;
}

constexpr size_t kRegistryFileMaxBytes = 4u << 20;

}  // namespace

Win32RegKey* const HKEY_CLASSES_ROOT = &g_hkcr;
Win32RegKey* const HKEY_LOCAL_MACHINE = &g_hklm;

LSTATUS RegOpenKeyExA(HKEY key, const char* subKey, DWORD, REGSAM, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Win32RegKey* k = checkHandle(key);
  if (!k) return ERROR_INVALID_HANDLE;
  LSTATUS code;
  std::string path;
  if (!joinPath(k->path, subKey, &path)) return ERROR_INVALID_PARAMETER;
  if (injected(RegOp::Open, &code)) {
    logLine("RegOpenKeyExA " + path + " -> " + std::to_string(code));
    return code;
  }
  // path equals k->path when subKey is null or empty. That case skips the check, so a root opens
  // even when the registry is empty.
  if (path != k->path && !keyExists(path)) {
    logLine("RegOpenKeyExA " + path + " -> 2");
    return ERROR_FILE_NOT_FOUND;
  }
  *result = newHandle(path);
  logLine("RegOpenKeyExA " + path + " -> 0");
  return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyA(HKEY key, const char* subKey, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Win32RegKey* k = checkHandle(key);
  if (!k) return ERROR_INVALID_HANDLE;
  std::string path;
  if (!joinPath(k->path, subKey, &path)) return ERROR_INVALID_PARAMETER;
  LSTATUS code;
  if (injected(RegOp::Create, &code)) {
    logLine("RegCreateKeyA " + path + " -> " + std::to_string(code));
    return code;
  }
  LSTATUS saved = ERROR_SUCCESS;
  // findKey is used rather than keyExists, so a key that exists only as the parent of another gets
  // its own record here. An existing record causes no save.
  if (path != k->path && !findKey(path)) {
    makeKey(path);
    saved = saveIfBacked();
  }
  *result = newHandle(path);
  logLine("RegCreateKeyA " + path + " -> " + std::to_string(saved));
  return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT) return ERROR_SUCCESS;
  Win32RegKey* k = checkHandle(key);
  if (!k) return ERROR_INVALID_HANDLE;
  // The object stays in the list until regReset, so a later use or a second close of this handle
  // gets ERROR_INVALID_HANDLE.
  k->open = false;
  return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExA(HKEY key, const char* name, DWORD*, DWORD* type, uint8_t* data,
                         DWORD* size) {
  Win32RegKey* k = checkHandle(key);
  if (!k) return ERROR_INVALID_HANDLE;
  if (data && !size) return ERROR_INVALID_PARAMETER;
  std::string n = name ? name : "";
  LSTATUS code;
  if (injected(RegOp::Query, &code)) {
    logLine("RegQueryValueExA " + k->path + "\\" + n + " -> " + std::to_string(code));
    return code;
  }
  RegValue* v = findValue(findKey(k->path), n);
  if (!v) {
    logLine("RegQueryValueExA " + k->path + "\\" + n + " -> 2");
    return ERROR_FILE_NOT_FOUND;
  }
  if (type) *type = v->type;
  DWORD need = static_cast<DWORD>(v->data.size());
  if (data && *size < need) {
    *size = need;
    return ERROR_MORE_DATA;
  }
  // An empty value may have a null data pointer, which memcpy must not be given.
  if (data && need) std::memcpy(data, v->data.data(), need);
  if (size) *size = need;
  logLine("RegQueryValueExA " + k->path + "\\" + n + " -> 0");
  return ERROR_SUCCESS;
}

LSTATUS RegSetValueExA(HKEY key, const char* name, DWORD, DWORD type, const uint8_t* data,
                       DWORD size) {
  Win32RegKey* k = checkHandle(key);
  if (!k) return ERROR_INVALID_HANDLE;
  if (!data && size) return ERROR_INVALID_PARAMETER;
  // The value is built and checked in full before anything is stored, so a refused call changes
  // neither memory nor file.
  RegValue v;
  v.name = name ? name : "";
  v.type = type;
  if (type == REG_DWORD) {
    if (size != 4) return ERROR_INVALID_PARAMETER;
    v.data.assign(data, data + 4);
  } else if (type == REG_SZ) {
    // The bytes a, b, 0, c, d with size 5 store "ab" and one zero; text without a zero within size
    // gets one added.
    size_t n = 0;
    while (n < size && data[n]) ++n;
    for (size_t i = 0; i < n; ++i)
      if (data[i] == '\n' || data[i] == '\r') return ERROR_INVALID_PARAMETER;  // one line per value
    v.data.assign(data, data + n);
    v.data.push_back(0);
  } else if (type == REG_BINARY) {
    if (size) v.data.assign(data, data + size);
  } else {
    return ERROR_INVALID_PARAMETER;  // the file form holds only these three
  }
  // The name must survive the NAME = kind:value line: '=' would end it early, outer spaces would
  // be trimmed, "@" stands for the default value and a leading '#' makes the line a comment.
  for (char c : v.name)
    if (c == '=' || c == '[' || static_cast<unsigned char>(c) < 0x20) return ERROR_INVALID_PARAMETER;
  if (!v.name.empty() && (v.name.front() == ' ' || v.name.back() == ' ' || v.name == "@" || v.name[0] == '#'))
    return ERROR_INVALID_PARAMETER;
  LSTATUS code;
  if (injected(RegOp::Set, &code)) {
    logLine("RegSetValueExA " + k->path + "\\" + v.name + " -> " + std::to_string(code));
    return code;
  }
  // A root or a parent-only key may have no record until its first value is set.
  RegKeyRecord& rec = makeKey(k->path);
  if (RegValue* old = findValue(&rec, v.name)) {
    old->type = v.type;
    old->data = v.data;
  } else {
    rec.values.push_back(v);
  }
  LSTATUS saved = saveIfBacked();
  logLine("RegSetValueExA " + k->path + "\\" + (v.name.empty() ? "@" : v.name) + " = " + describe(v) +
          " -> " + std::to_string(saved));
  return saved;
}

// Rebuilds the list of direct children on each call. With records R\A\B, R\A and R\C, index 0
// gives A, index 1 gives C and index 2 ends the enumeration, because A is counted once.
LSTATUS RegEnumKeyA(HKEY key, DWORD index, char* name, DWORD size) {
  Win32RegKey* k = checkHandle(key);
  if (!k) return ERROR_INVALID_HANDLE;
  if (!name || !size) return ERROR_INVALID_PARAMETER;
  std::vector<std::string> children;
  std::string prefix = k->path + "\\";
  for (const RegKeyRecord& r : rs().keys) {
    if (r.path.size() <= prefix.size() || !iequal(r.path.substr(0, prefix.size()), prefix)) continue;
    std::string child = r.path.substr(prefix.size());
    child = child.substr(0, child.find('\\'));
    bool seen = false;
    for (const std::string& c : children) seen = seen || iequal(c, child);
    if (!seen) children.push_back(child);
  }
  if (index >= children.size()) return ERROR_NO_MORE_ITEMS;
  const std::string& c = children[index];
  if (c.size() + 1 > size) return ERROR_MORE_DATA;
  std::memcpy(name, c.c_str(), c.size() + 1);
  return ERROR_SUCCESS;
}

// Built on the public calls, so it shows in the log and counts towards injected failures as an
// open and a query. The temporary handle is closed whether or not the query succeeds.
LSTATUS RegQueryValueA(HKEY key, const char* subKey, char* data, LONG* size) {
  HKEY sub = nullptr;
  LSTATUS r = RegOpenKeyExA(key, subKey, 0, KEY_READ, &sub);
  if (r != ERROR_SUCCESS) return r;
  DWORD type = 0;
  DWORD sz = size ? static_cast<DWORD>(*size) : 0;
  r = RegQueryValueExA(sub, nullptr, nullptr, &type, reinterpret_cast<uint8_t*>(data),
                       size ? &sz : nullptr);
  RegCloseKey(sub);
  if (size) *size = static_cast<LONG>(sz);
  if (r == ERROR_SUCCESS && type != REG_SZ) return ERROR_FILE_NOT_FOUND;
  return r;
}

// ---- Stand-in control ----

void regReset() { rs() = RegState{}; }

// Parses into a local list and moves it in at the end, replacing the earlier keys. Open handles,
// the backing file and the log are untouched, and nothing is saved.
bool regLoadText(const std::string& text, std::vector<std::string>* warnings) {
  std::vector<RegKeyRecord> keys;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  RegKeyRecord* current = nullptr;
  auto warn = [&](const std::string& why) {
    if (warnings) warnings->push_back("registry line " + std::to_string(lineNo) + ": " + why);
  };
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string t = trim(line);
    if (t.empty() || t[0] == '#' || t[0] == ';') continue;
    if (t[0] == '[') {
      // Cleared first so that values below a bad key line are reported instead of landing in the
      // previous key.
      current = nullptr;
      if (t.back() != ']') {
        warn("key line without ']'");
        continue;
      }
      std::string path = t.substr(1, t.size() - 2);
      std::string root = rootOf(path.substr(0, path.find('\\')));
      std::string full;
      if (root.empty()) {
        warn("unknown root in '" + path + "'");
        continue;
      }
      size_t slash = path.find('\\');
      if (!joinPath(root, slash == std::string::npos ? "" : path.c_str() + slash + 1, &full)) {
        warn("bad key path");
        continue;
      }
      RegKeyRecord* found = nullptr;
      for (RegKeyRecord& k : keys)
        if (iequal(k.path, full)) found = &k;
      if (!found) {
        keys.push_back(RegKeyRecord{full, {}});
        found = &keys.back();
      }
      current = found;
      continue;
    }
    // The raw line is split, not the trimmed t, because trailing spaces belong to a string value.
    // The first '=' decides, so "N = string:a=b" gives the value a=b.
    auto eq = line.find('=');
    if (eq == std::string::npos) {
      warn("expected [KEY] or NAME = kind:value");
      continue;
    }
    if (!current) {
      warn("value outside a valid key");
      continue;
    }
    RegValue v;
    v.name = trim(line.substr(0, eq));
    if (v.name == "@") v.name.clear();
    else if (v.name.empty()) {
      warn("value name missing");
      continue;
    }
    std::string rest = line.substr(eq + 1);
    size_t a = 0;
    while (a < rest.size() && (rest[a] == ' ' || rest[a] == '\t')) ++a;
    std::string why;
    if (!parseValue(rest.substr(a), &v, &why)) {
      warn(why);
      continue;
    }
    // A repeated name overwrites the earlier value, so the last line wins but keeps the first
    // one's position.
    if (RegValue* old = findValue(current, v.name))
      *old = v;
    else
      current->values.push_back(v);
  }
  rs().keys = std::move(keys);
  return true;
}

bool regLoadFile(const std::string& hostPath, std::vector<std::string>* warnings) {
  // Cleared before any check, so a failed load leaves an empty registry that no file backs.
  rs().keys.clear();
  rs().file.clear();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(hostPath, ec)) return false;
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) return false;
  std::string text;
  char buf[4096];
  // A short last read fails but still delivers gcount bytes: 10000 bytes arrive as 4096, 4096 and
  // 1808. Testing the size inside the loop stops an oversized file early; exactly 4 MiB still
  // passes.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    text.append(buf, static_cast<size_t>(in.gcount()));
    if (text.size() > kRegistryFileMaxBytes) {
      if (warnings) warnings->push_back("registry file " + hostPath + " is larger than 4 MiB");
      return false;
    }
  }
  return regLoadText(text, warnings);
}

void regBackWithFile(const std::string& hostPath) { rs().file = hostPath; }

bool regConfigureFromOptions() {
  regReset();
  const char* file = optionValue("registry");
  if (!file || !*file) return true;
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) {
    std::vector<std::string> warnings;
    bool ok = regLoadFile(file, &warnings);
    for (const std::string& w : warnings) std::fprintf(stderr, "%s: %s\n", file, w.c_str());
    if (!ok) {
      std::fprintf(stderr, "cannot read registry file %s\n", file);
      return false;
    }
  }
  // Must come after the load, which clears the backing file. A failed load has returned by now, so
  // a file that could not be read is not overwritten by later changes.
  regBackWithFile(file);
  return true;
}

// The text is built from memory alone, so comments and skipped lines of a loaded file do not come
// back when it is rewritten.
std::string regSaveText() {
  std::string out;
  for (const RegKeyRecord& k : rs().keys) {
    out += "[" + k.path + "]\n";
    for (const RegValue& v : k.values)
      out += (v.name.empty() ? std::string("@") : v.name) + " = " + describe(v) + "\n";
  }
  return out;
}

const std::string& regBackingFile() { return rs().file; }
std::vector<RegKeyRecord> regSnapshot() { return rs().keys; }

namespace {
// Returns a new handle that the caller must close, even for a bare root name, or null for an
// unknown root or a failed call. The short forms HKLM and HKCR work too.
HKEY openPath(const char* keyPath, bool create) {
  std::string p = keyPath ? keyPath : "";
  size_t slash = p.find('\\');
  std::string root = rootOf(p.substr(0, slash));
  HKEY base = root == "HKEY_CLASSES_ROOT" ? HKEY_CLASSES_ROOT : root.empty() ? nullptr : HKEY_LOCAL_MACHINE;
  if (!base) return nullptr;
  const char* sub = slash == std::string::npos ? "" : keyPath + slash + 1;
  HKEY k = nullptr;
  if (create)
    RegCreateKeyA(base, sub, &k);
  else
    RegOpenKeyExA(base, sub, 0, KEY_READ, &k);
  return k;
}
}  // namespace

bool regGetDword(const char* keyPath, const char* name, uint32_t* out) {
  HKEY k = openPath(keyPath, false);
  if (!k) return false;
  uint8_t b[4];
  DWORD size = 4, type = 0;
  bool ok = RegQueryValueExA(k, name, nullptr, &type, b, &size) == ERROR_SUCCESS && size == 4;
  RegCloseKey(k);
  if (ok && out) *out = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  return ok;
}

bool regGetString(const char* keyPath, const char* name, std::string* out) {
  HKEY k = openPath(keyPath, false);
  if (!k) return false;
  DWORD size = 0, type = 0;
  bool ok = RegQueryValueExA(k, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ;
  // The first query gets the size and the second the bytes. The extra zero byte ends the text
  // whatever was copied and keeps the buffer non-empty when the size is 0. Each query counts
  // towards an injected Query failure.
  std::vector<uint8_t> buf(size + 1, 0);
  ok = ok && RegQueryValueExA(k, name, nullptr, &type, buf.data(), &size) == ERROR_SUCCESS;
  RegCloseKey(k);
  if (ok && out) *out = reinterpret_cast<const char*>(buf.data());
  return ok;
}

void regSetDword(const char* keyPath, const char* name, uint32_t value) {
  HKEY k = openPath(keyPath, true);
  if (!k) return;
  // Low byte first, the order regGetDword and describe read: 0x12345678 is stored as 78 56 34 12.
  uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                  static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  RegSetValueExA(k, name, 0, REG_DWORD, b, 4);
  RegCloseKey(k);
}

void regSetString(const char* keyPath, const char* name, const std::string& value) {
  HKEY k = openPath(keyPath, true);
  if (!k) return;
  RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const uint8_t*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(k);
}

void regFailNth(RegOp op, int n, LSTATUS code) {
  // Replaces a pending failure of the same kind; an n of 0 or less cancels it.
  rs().failures[static_cast<int>(op)] = Failure{n, code};
}

int regOpenHandles() {
  int n = 0;
  // Closed handles stay in the list, so the flags are counted rather than the size. The roots are
  // not in the list and never count.
  for (auto& h : rs().handles) n += h->open ? 1 : 0;
  return n;
}

const std::vector<std::string>& regLog() { return rs().log; }
void regClearLog() { rs().log.clear(); }
