#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/ClassInfo.h"

namespace velmora {

// Predefined roots, as the 32-bit handle values that install scripts store.
using HKEY = uint32_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;

inline constexpr uint32_t KEY_READ = 0x20019u;
inline constexpr uint32_t KEY_ALL_ACCESS = 0xF003Fu;

// Stored value types.
enum TNxRegDataType : uint32_t {
  rdtNone = 0,
  rdtString = 1,  // REG_SZ, UTF-8 text
  rdtBinary = 3,  // REG_BINARY
  rdtInteger = 4  // REG_DWORD
};

struct TNxRegValue {
  TNxRegDataType Type = rdtNone;
  std::string Text;            // rdtString
  uint32_t Integer = 0;        // rdtInteger
  std::vector<uint8_t> Bytes;  // rdtBinary
};

// The long name of a root ("HKEY_CURRENT_USER"), or an empty text for an unknown handle.
std::string RootKeyName(HKEY root);
// Parses "HKCU", "HKEY_CURRENT_USER" and the other roots (any letter case).
bool ParseRootKey(std::string_view name, HKEY& root);

// The registry: a root, a current key, and typed reads and writes on it.
// Names of keys and values compare without letter case; an empty value name
// is the key's default value. Key paths are relative to the root, with "\"
// between levels (a leading "\" is allowed). Reads and writes raise
// ENxPlatformError naming the key and value; every write is one transaction,
// so several processes may use the store at once.
class TNxRegistry {
 public:
  explicit TNxRegistry(uint32_t access = KEY_ALL_ACCESS);
  ~TNxRegistry();
  TNxRegistry(const TNxRegistry&) = delete;
  TNxRegistry& operator=(const TNxRegistry&) = delete;

  HKEY RootKey() const { return root_; }
  void SetRootKey(HKEY root);
  uint32_t Access() const { return access_; }
  // The open key's path ("" when none is open).
  const std::string& CurrentPath() const { return currentPath_; }
  bool HasCurrentKey() const { return currentKey_ != 0; }

  bool OpenKey(std::string_view path, bool canCreate);
  bool OpenKeyReadOnly(std::string_view path);
  bool CreateKey(std::string_view path);
  bool DeleteKey(std::string_view path);
  bool KeyExists(std::string_view path);
  void CloseKey();

  bool ValueExists(std::string_view name);
  bool DeleteValue(std::string_view name);
  std::vector<std::string> GetValueNames();
  std::vector<std::string> GetKeyNames();
  TNxRegDataType GetDataType(std::string_view name);
  // The value with its type; raises when it does not exist.
  TNxRegValue ReadValue(std::string_view name);

  std::string ReadString(std::string_view name);
  int32_t ReadInteger(std::string_view name);
  bool ReadBool(std::string_view name);
  double ReadFloat(std::string_view name);
  TDateTime ReadDateTime(std::string_view name);
  std::vector<uint8_t> ReadBinary(std::string_view name);

  void WriteString(std::string_view name, std::string_view value);
  void WriteInteger(std::string_view name, int32_t value);
  void WriteBool(std::string_view name, bool value);
  void WriteFloat(std::string_view name, double value);
  void WriteDate(std::string_view name, TDateTime value);
  void WriteTime(std::string_view name, TDateTime value);
  void WriteDateTime(std::string_view name, TDateTime value);
  void WriteBinary(std::string_view name, const std::vector<uint8_t>& value);
  void WriteValue(std::string_view name, const TNxRegValue& value);

  // Never raise: the default when the value is missing or of another type.
  int32_t ReadIntegerDef(std::string_view name, int32_t def);
  std::string ReadStringDef(std::string_view name, std::string_view def);

  // The database file that holds a root (for tools and tests).
  static std::string StoreFile(HKEY root);

 private:
  class TStore;
  TStore& Store();
  bool Open(std::string_view path, bool canCreate, uint32_t access);
  int64_t CheckedCurrentKey(std::string_view valueName, bool write);
  std::string Describe(std::string_view valueName) const;

  HKEY root_ = HKEY_CURRENT_USER;
  uint32_t access_;
  int64_t currentKey_ = 0;
  uint32_t currentAccess_ = 0;
  std::string currentPath_;
  std::unique_ptr<TStore> store_;
};

}  // namespace velmora
