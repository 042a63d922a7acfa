// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fake host's files: a directory held in memory, byte for byte, with the rules of the real one
// that the screens rely on (records past the end read blank, a record file stored all at once or not
// at all, one file open at a time) and entries that fail the way a real directory's can.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"
#include "platform/files.h"

namespace stavorix::testing {

class MemoryFileSystem final : public platform::FileSystem {
 public:
  // What stands under a name besides a plain file.
  enum class Kind {
    file,
    directory,   // refused as not a file wherever it is opened
    unreadable,  // every open is refused: access denied
    readOnly,    // opens for reading; an open for storing (or to rank a score to store) is refused
    full,        // opens; storing is refused: the disk is full
  };

  std::unique_ptr<platform::OpenRecords> openRecordFile(std::string_view name, int recordLength,
                                                        platform::RecordAccess access) override;
  std::unique_ptr<platform::TextReader> openTextFile(std::string_view name) override;
  void removeLeftovers(std::string_view name) override;
  std::string lastFailure() const override { return lastFailure_; }
  bool mayClearTables() const override { return clearingAllowed; }

  // A plain file of these bytes under the name, in place of whatever was there.
  void writeFile(const std::string& name, std::string_view bytes);
  // The bytes of a file; empty when there is none.
  std::string readFile(const std::string& name) const;
  bool exists(const std::string& name) const { return entries_.contains(name); }
  void remove(const std::string& name) { entries_.erase(name); }
  // Gives the entry a kind; a missing one is made, empty.
  void setKind(const std::string& name, Kind kind);

  // How many files are open now: 0 or 1.
  int openCount() const { return openCount_; }
  // False: the directory is shared and belongs to someone else, so this user may not clear its tables.
  bool clearingAllowed = true;
  // How many times a record file was opened for update, and how often stored.
  int updates = 0;
  int commits = 0;
  // How often the leftovers beside each name were asked to be taken away.
  std::map<std::string, int> leftoversRemoved;

  // Counts a file as open for as long as it lives; refuses a second one.
  class OpenFile {
   public:
    explicit OpenFile(MemoryFileSystem& files);
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    OpenFile(OpenFile&&) = delete;
    OpenFile& operator=(OpenFile&&) = delete;
    MemoryFileSystem& files() { return files_; }

   private:
    MemoryFileSystem& files_;
  };

  struct Entry {
    Kind kind = Kind::file;
    std::string bytes;
  };
  // Throws the failure, noting it as the last.
  [[noreturn]] void fail(platform::FailureCode code, platform::FailurePlace place, const std::string& name);
  Entry* find(const std::string& name);

 private:
  std::map<std::string, Entry> entries_;
  int openCount_ = 0;
  std::string lastFailure_;
};

}  // namespace stavorix::testing
