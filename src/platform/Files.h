#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ClassInfo.h"

namespace velmora {

// A path of a script (folders separated by a backslash or "/") in the form this
// system's file calls take.
std::string NativePath(std::string_view path);

// File attributes with their Windows values. Read-only is the owner's write
// bit; hidden and system do not exist here (setting or clearing them succeeds).
inline constexpr uint32_t faReadOnly = 0x01;
inline constexpr uint32_t faHidden = 0x02;
inline constexpr uint32_t faSystem = 0x04;
inline constexpr uint32_t faDirectory = 0x10;
inline constexpr uint32_t faNormal = 0x80;
inline constexpr uint32_t faInvalid = 0xFFFFFFFF;

uint32_t GetFileAttributes(std::string_view path);  // faInvalid when missing
bool SetFileAttributes(std::string_view path, uint32_t attributes);
inline bool ClearFileAttributes(std::string_view path) {
  return SetFileAttributes(path, faNormal);
}

// A file's version as major, minor, release, build: the extended attribute
// user.xinstall.version when set, else a Windows executable's version
// resource; nothing when neither is there.
std::optional<std::array<uint32_t, 4>> ReadFileVersion(std::string_view path);
// Stores the version text in the extended attribute; false when the file
// system does not take it.
bool WriteFileVersion(std::string_view path, std::string_view version);

// Last-write time as local date-time; 0 when it cannot be read.
TDateTime GetFileLastWriteTime(std::string_view path);
// Sets it from local date-time at the 2-second resolution of a DOS time stamp.
bool SetFileLastWriteTime(std::string_view path, TDateTime time);

// Profile (INI) files. An absent key deletes the section, an absent value the
// key. Every other line of the file is kept as it was.
std::string SystemProfileFile();
bool WritePrivateProfileString(std::string_view section, std::optional<std::string_view> key,
                               std::optional<std::string_view> value, std::string_view file);
// Replaces the section's lines with the lines of `contents` ("key=value").
bool WritePrivateProfileSection(std::string_view section, std::string_view contents,
                                std::string_view file);
std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view def, std::string_view file);
inline bool WriteProfileString(std::string_view section, std::optional<std::string_view> key,
                               std::optional<std::string_view> value) {
  return WritePrivateProfileString(section, key, value, SystemProfileFile());
}
inline bool WriteProfileSection(std::string_view section, std::string_view contents) {
  return WritePrivateProfileSection(section, contents, SystemProfileFile());
}

// System parameters have no equivalent here: the call is logged and succeeds.
bool SystemParametersInfo(uint32_t action, uint32_t uiParam, std::string_view text, uint32_t flags);

}  // namespace velmora
