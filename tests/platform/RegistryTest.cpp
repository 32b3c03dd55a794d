/*
 * Tests TNxRegistry, a registry-style store of typed values under backslash-separated keys, kept
 * in one SQLite file per root (StoreFile). Key and value names compare case-insensitively. Reading
 * a value of the wrong type, or one that is missing, throws ENxPlatformError, while the Def reads
 * return the default instead. The tests also cover access rights, key deletion, separate roots,
 * writes from several processes at once, and opening a store while another process holds its lock.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/PlatformError.h"
#include "platform/Registry.h"

namespace velmora {
namespace {

TEST(Registry, WritesAndReadsEveryTypeCaseInsensitively) {
  TNxRegistry reg;
  EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
  // The second argument allows the missing keys on the path to be created.
  ASSERT_TRUE(reg.OpenKey("Software\\Velmora\\Test", true));
  reg.WriteString("Name", "Velmora 5.3");
  // The empty name is a value of its own, distinct from the named ones.
  reg.WriteString("", "default");
  reg.WriteInteger("Count", -7);
  reg.WriteBool("Flag", true);
  reg.WriteDateTime("When", TDateTime{45000.25});
  reg.WriteFloat("Ratio", 0.5);
  reg.CloseKey();

  // A different case reaches the same key; false means nothing is created.
  ASSERT_TRUE(reg.OpenKey("SOFTWARE\\velmora\\TEST", false));
  EXPECT_EQ(reg.ReadString("name"), "Velmora 5.3");
  EXPECT_EQ(reg.ReadString(""), "default");
  EXPECT_EQ(reg.ReadInteger("COUNT"), -7);
  EXPECT_TRUE(reg.ReadBool("flag"));
  EXPECT_EQ(reg.ReadDateTime("When").Value, 45000.25);
  // The float is stored as 8 bytes of binary data.
  EXPECT_EQ(reg.ReadBinary("Ratio").size(), 8u);
  // Names come back in the order they were written, with their original case.
  EXPECT_EQ(reg.GetValueNames(),
            (std::vector<std::string>{"Name", "", "Count", "Flag", "When", "Ratio"}));

  // Writing "name" replaces "Name": the type becomes integer, but the stored spelling and the
  // first position stay.
  reg.WriteInteger("name", 3);  // replacing keeps the enumeration position
  EXPECT_EQ(reg.GetValueNames().front(), "Name");
  EXPECT_EQ(reg.GetDataType("Name"), rdtInteger);
  EXPECT_TRUE(reg.DeleteValue("NAME"));
  EXPECT_FALSE(reg.ValueExists("Name"));
  // DeleteValue returns true only when a value was removed.
  EXPECT_FALSE(reg.DeleteValue("Name"));
}

TEST(Registry, MistypedOrMissingValuesRaiseButDefaultReadsDoNot) {
  TNxRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\T", true));
  reg.WriteInteger("Number", 42);
  reg.WriteString("Text", "abc");
  // A type mismatch or a missing value gives the default; only the plain reads below throw.
  EXPECT_EQ(reg.ReadStringDef("Number", "dflt"), "dflt");
  EXPECT_EQ(reg.ReadIntegerDef("Text", 9), 9);
  EXPECT_EQ(reg.ReadIntegerDef("Missing", 5), 5);
  EXPECT_EQ(reg.ReadIntegerDef("Number", 5), 42);
  EXPECT_THROW(reg.ReadString("Number"), ENxPlatformError);
  EXPECT_THROW(reg.ReadInteger("Text"), ENxPlatformError);
  try {
    reg.ReadString("Missing");
    FAIL();
  } catch (const ENxPlatformError& e) {
    // The message names the root, the key path and the value.
    EXPECT_NE(std::string(e.what()).find("HKEY_CURRENT_USER\\Software\\T value \"Missing\""),
              std::string::npos)
        << e.what();
  }
  reg.CloseKey();
  // Without a current key, writes throw but Def reads still return their defaults.
  EXPECT_THROW(reg.WriteString("x", "y"), ENxPlatformError);
  EXPECT_EQ(reg.ReadStringDef("x", "d"), "d");
}

TEST(Registry, DeleteKeyRemovesSubkeysAndValues) {
  TNxRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\A\\B\\C", true));
  reg.WriteString("v", "1");
  ASSERT_TRUE(reg.OpenKey("Software\\A\\B2", true));
  ASSERT_TRUE(reg.OpenKey("Software\\A", false));
  // Only direct subkeys are listed: C, under B, is not.
  EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"B", "B2"}));
  // Removes the whole subtree and closes the current key, which was inside it.
  EXPECT_TRUE(reg.DeleteKey("software\\a"));
  EXPECT_FALSE(reg.HasCurrentKey());
  EXPECT_FALSE(reg.KeyExists("Software\\A\\B\\C"));
  EXPECT_FALSE(reg.KeyExists("Software\\A"));
  EXPECT_TRUE(reg.KeyExists("Software"));
  EXPECT_FALSE(reg.DeleteKey("Software\\A"));
  // A recreated key starts empty: the old values went with the old key.
  ASSERT_TRUE(reg.OpenKey("Software\\A\\B\\C", true));
  EXPECT_TRUE(reg.GetValueNames().empty());
}

TEST(Registry, OpeningAMissingKeyLeavesNothingBehind) {
  TNxRegistry reg;
  // A failed open leaves no partly created path behind, not even "Software", in a store where
  // nothing had been written.
  EXPECT_FALSE(reg.OpenKey("Software\\Nope\\Deeper", false));
  EXPECT_FALSE(reg.HasCurrentKey());
  EXPECT_FALSE(reg.KeyExists("Software\\Nope"));
  EXPECT_FALSE(reg.KeyExists("Software"));
  EXPECT_FALSE(reg.OpenKeyReadOnly("Software\\Nope"));
  EXPECT_FALSE(reg.KeyExists("Software\\Nope"));
}

TEST(Registry, ReadAccessCannotWrite) {
  {
    // Made in its own scope, so the writer is gone before the reader is created.
    TNxRegistry writer;
    ASSERT_TRUE(writer.OpenKey("Software\\R", true));
    writer.WriteString("v", "x");
  }
  // With KEY_READ access, creating returns false, writes throw and deletes return false.
  TNxRegistry reader(KEY_READ);
  EXPECT_FALSE(reader.OpenKey("Software\\R\\New", true));
  EXPECT_FALSE(reader.KeyExists("Software\\R\\New"));
  ASSERT_TRUE(reader.OpenKey("Software\\R", false));
  EXPECT_EQ(reader.ReadString("v"), "x");
  EXPECT_THROW(reader.WriteString("v", "y"), ENxPlatformError);
  EXPECT_FALSE(reader.DeleteValue("v"));
  EXPECT_FALSE(reader.DeleteKey("Software\\R"));

  TNxRegistry full;
  // A full-access object can still open one key read-only; writes to that key then throw.
  ASSERT_TRUE(full.OpenKeyReadOnly("Software\\R"));
  EXPECT_THROW(full.WriteInteger("n", 1), ENxPlatformError);
}

TEST(Registry, AKeyDeletedWhileOpenTakesNoValuesMeantForAnother) {
  TNxRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Gone\\Open", true));
  TNxRegistry other;
  // The key open in reg, and its parent, are deleted through a second object.
  ASSERT_TRUE(other.DeleteKey("Software\\Gone"));
  // The keys made next must not take over the deleted keys' identities.
  ASSERT_TRUE(other.CreateKey("Software\\New\\Key"));
  // reg's key is gone, so the write throws instead of landing in the key just created.
  EXPECT_THROW(reg.WriteString("v", "x"), ENxPlatformError);
  ASSERT_TRUE(other.OpenKey("Software\\New\\Key", false));
  EXPECT_TRUE(other.GetValueNames().empty());
}

TEST(Registry, RootsAreSeparate) {
  TNxRegistry reg;
  // Each root is a separate store, so a key made under HKEY_LOCAL_MACHINE is not seen under the
  // other roots.
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("Software\\M", true));
  reg.WriteInteger("x", 1);
  reg.SetRootKey(HKEY_CLASSES_ROOT);
  EXPECT_FALSE(reg.KeyExists("Software\\M"));
  reg.SetRootKey(HKEY_CURRENT_USER);
  EXPECT_FALSE(reg.KeyExists("Software\\M"));
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_TRUE(reg.KeyExists("Software\\M"));
}

// Four processes each make 60 writes to the shared key and 60 to their own key, so Shared ends
// with 240 values and 4 subkeys, each subkey holding 60 values.
TEST(Registry, ConcurrentProcessesLoseNoWrite) {
  constexpr int kProcesses = 4;
  constexpr int kWrites = 60;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int rc = 0;
      try {
        TNxRegistry reg;
        for (int i = 0; i < kWrites; ++i) {
          // Each process creates shared and own keys, so the writers collide.
          if (!reg.OpenKey("Software\\Shared\\P" + std::to_string(p), true)) rc = 1;
          reg.WriteInteger("v" + std::to_string(i), i);
          if (!reg.OpenKey("Software\\Shared", true)) rc = 1;
          reg.WriteInteger("p" + std::to_string(p) + "_" + std::to_string(i), p);
        }
      } catch (...) {
        rc = 2;
      }
      // The child reports through its exit code: 1 for a failed open, 2 for an exception.
      _exit(rc);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  TNxRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Shared", false));
  EXPECT_EQ(reg.GetValueNames().size(), static_cast<size_t>(kProcesses * kWrites));
  EXPECT_EQ(reg.GetKeyNames().size(), static_cast<size_t>(kProcesses));
  for (int p = 0; p < kProcesses; ++p) {
    ASSERT_TRUE(reg.OpenKey("Software\\Shared\\P" + std::to_string(p), false));
    EXPECT_EQ(reg.GetValueNames().size(), static_cast<size_t>(kWrites));
  }
}

// Another process is setting up the same new store file (its first write is
// under way) when this one opens it: the open waits, as a write would,
// instead of failing at once with "database is locked".
TEST(Registry, OpeningAStoreThatAnotherProcessIsSettingUpWaits) {
  // The SQLite file for the current-user root; its folder may not exist yet.
  const std::string file = TNxRegistry::StoreFile(HKEY_CURRENT_USER);
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock and leaves the new table uncommitted, so the store looks
  // half set up.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; CREATE TABLE setting_up(x);", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  // The lock is released only after 300 ms, so the open must wait at least that long instead of
  // failing.
  std::thread finisher([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  });
  try {
    TNxRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Velmora", true));
    reg.WriteInteger("Opened", 1);
    EXPECT_EQ(reg.ReadInteger("Opened"), 1);
  } catch (const ENxPlatformError& e) {
    ADD_FAILURE() << e.what();
  }
  finisher.join();
  sqlite3_close(other);
}

}  // namespace
}  // namespace velmora
