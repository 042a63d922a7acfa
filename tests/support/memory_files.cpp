// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/memory_files.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace stavorix::testing {
namespace {

using platform::FailureCode;
using platform::FailurePlace;
using platform::RecordAccess;

// Serves record files and text files from a map of names to bytes, with refusals chosen by each
// entry's kind. An open handle holds an OpenFile, so a second open throws until the first handle
// is destroyed. Record writes gather in the handle and reach the map only through commit(), while
// a text reader works on a copy taken when it opens. Refusals for an entry go through fail(),
// which notes the message before it throws.
class MemoryRecords final : public platform::OpenRecords {
 public:
  MemoryRecords(MemoryFileSystem& files, std::string name, int recordLength, RecordAccess access)
      : open_(files),
        name_(std::move(name)),
        recordLength_(static_cast<std::size_t>(recordLength)),
        access_(access) {
    // Counted before the checks below, so a refused open for update counts too.
    if (access == RecordAccess::update) ++files.updates;
    const MemoryFileSystem::Entry* entry = files.find(name_);
    // A missing record file is no failure: its records read blank, and a commit() with written
    // records creates it.
    if (entry == nullptr) return;
    exists_ = true;
    if (entry->kind == MemoryFileSystem::Kind::directory) {
      files.fail(FailureCode::notAFile, FailurePlace::recordFileOpen, name_);
    }
    if (entry->kind == MemoryFileSystem::Kind::unreadable) {
      files.fail(FailureCode::accessDenied, FailurePlace::recordFileOpen, name_);
    }
    // Any access but plain reading is refused already at the open, though the failure names the
    // write as its place.
    if (access != RecordAccess::read && entry->kind == MemoryFileSystem::Kind::readOnly) {
      files.fail(FailureCode::accessDenied, FailurePlace::recordWrite, name_);
    }
  }

  bool exists() const override { return exists_; }

  std::string readRecord(int n) override {
    if (n < 1) throw std::invalid_argument("records are numbered from 1");
    // A record written through this handle reads back at once, before commit() has stored it.
    if (const auto found = written_.find(n); found != written_.end()) return found->second;
    std::string record;
    if (const MemoryFileSystem::Entry* entry = open_.files().find(name_)) {
      const std::size_t at = static_cast<std::size_t>(n - 1) * recordLength_;
      // The test keeps substr from throwing for a start past the end. With records of 16 bytes and
      // a file of 40, record 3 starts at 32, yields 8 bytes and is padded with 8 spaces.
      if (at < entry->bytes.size()) record = entry->bytes.substr(at, recordLength_);
    }
    record.resize(recordLength_, ' ');
    return record;
  }

  void writeRecord(int n, std::string_view bytes) override {
    if (n < 1) throw std::invalid_argument("records are numbered from 1");
    if (access_ != RecordAccess::update)
      throw std::logic_error("a record file opened for reading is written");
    // Cut or padded to exactly one record, which commit() relies on to replace bytes without
    // shifting the records after it.
    std::string record(bytes.substr(0, recordLength_));
    record.resize(recordLength_, ' ');
    written_[n] = std::move(record);
  }

  void commit() override {
    if (access_ != RecordAccess::update) throw std::logic_error("a record file opened for reading is stored");
    // With nothing written, no file is created and no commit is counted.
    if (written_.empty()) return;
    MemoryFileSystem& files = open_.files();
    MemoryFileSystem::Entry* entry = files.find(name_);
    // Thrown before the entry is touched, so the old content stays whole.
    if (entry != nullptr && entry->kind == MemoryFileSystem::Kind::full) {
      files.fail(FailureCode::diskFull, FailurePlace::recordWrite, name_);
    }
    std::string bytes = entry != nullptr ? entry->bytes : std::string();
    // The map is sorted, so its last key is the highest record. With 10-byte records and a 15-byte
    // file, writing record 4 grows the file to 40 bytes: the rest of record 2 and all of record 3
    // become spaces.
    const std::size_t end = static_cast<std::size_t>(written_.rbegin()->first) * recordLength_;
    if (bytes.size() < end) bytes.resize(end, ' ');
    for (const auto& [n, record] : written_) {
      bytes.replace(static_cast<std::size_t>(n - 1) * recordLength_, recordLength_, record);
    }
    ++files.commits;
    files.writeFile(name_, bytes);
  }

 private:
  // Declared first, so the one-file rule is checked before the entry is looked up. When the
  // constructor body throws, this member is still destroyed and the open count goes back.
  MemoryFileSystem::OpenFile open_;
  std::string name_;
  std::size_t recordLength_;
  RecordAccess access_;
  bool exists_ = false;
  std::map<int, std::string> written_;
};

// The same parts as the real host's reader gives: at most `most` bytes, a line end taken with the
// part it ends, CR before it dropped, and a full part followed by its line end ending the line.
class MemoryText final : public platform::TextReader {
 public:
  MemoryText(MemoryFileSystem& files, const std::string& name) : open_(files) {
    const MemoryFileSystem::Entry* entry = files.find(name);
    if (entry == nullptr) files.fail(FailureCode::fileNotFound, FailurePlace::textFileOpen, name);
    if (entry->kind == MemoryFileSystem::Kind::directory) {
      files.fail(FailureCode::notAFile, FailurePlace::textFileOpen, name);
    }
    if (entry->kind == MemoryFileSystem::Kind::unreadable) {
      files.fail(FailureCode::accessDenied, FailurePlace::textFileOpen, name);
    }
    bytes_ = entry->bytes;
  }

  bool atEnd() override { return at_ >= bytes_.size(); }

  std::string readLine() override {
    std::string line;
    for (;;) {
      LinePart part = readLinePart(4096);
      line += part.text;
      if (part.endsLine) return line;
    }
  }

  LinePart readLinePart(std::size_t most) override {
    // A part of 0 bytes would never advance, and a caller reading to the end would loop forever.
    most = std::max<std::size_t>(most, 1);
    LinePart part;
    const std::size_t newline = bytes_.find('\n', at_);
    const std::size_t lineEnd = newline == std::string::npos ? bytes_.size() : newline;
    const std::size_t taken = std::min(lineEnd - at_, most);
    part.text = bytes_.substr(at_, taken);
    at_ += taken;
    // Also true when the part is exactly full: "abcd\n" read 4 bytes at a time gives one part that
    // ends the line, not an empty one after it. A last line without a line end finishes here too,
    // with nothing more to skip.
    if (at_ == lineEnd) {
      part.endsLine = true;
      if (at_ < bytes_.size()) ++at_;
    }
    // The CR can stand alone in its part: "abc\r\n" read 3 bytes at a time gives "abc", then an
    // empty part that ends the line.
    if (part.endsLine && !part.text.empty() && part.text.back() == '\r') part.text.pop_back();
    return part;
  }

 private:
  MemoryFileSystem::OpenFile open_;
  std::string bytes_;
  std::size_t at_ = 0;
};

}  // namespace

MemoryFileSystem::OpenFile::OpenFile(MemoryFileSystem& files) : files_(files) {
  // Thrown before the count goes up; the destructor does not run for a constructor that threw, so
  // the count stays right.
  if (files_.openCount_ != 0) throw std::logic_error("a file is opened while another is open");
  ++files_.openCount_;
}

MemoryFileSystem::OpenFile::~OpenFile() { --files_.openCount_; }

std::unique_ptr<platform::OpenRecords> MemoryFileSystem::openRecordFile(std::string_view name,
                                                                        int recordLength,
                                                                        platform::RecordAccess access) {
  return std::make_unique<MemoryRecords>(*this, std::string(name), recordLength, access);
}

std::unique_ptr<platform::TextReader> MemoryFileSystem::openTextFile(std::string_view name) {
  return std::make_unique<MemoryText>(*this, std::string(name));
}

void MemoryFileSystem::removeLeftovers(std::string_view name) {
  // Nothing is opened or removed here, but the call keeps to the one-file rule and must come while
  // no handle is alive.
  if (openCount_ != 0) throw std::logic_error("a file is opened while another is open");
  ++leftoversRemoved[std::string(name)];
}

void MemoryFileSystem::writeFile(const std::string& name, std::string_view bytes) {
  Entry& entry = entries_[name];
  // Only a directory turns into a plain file; the other kinds stay, so a test can fill an
  // unreadable or full entry and still have it refused.
  if (entry.kind == Kind::directory) entry.kind = Kind::file;
  entry.bytes = bytes;
}

std::string MemoryFileSystem::readFile(const std::string& name) const {
  const auto found = entries_.find(name);
  // The kind is not looked at, so a test can read the bytes of an entry the program is refused.
  return found == entries_.end() ? std::string() : found->second.bytes;
}

// Bytes already under the name are kept.
void MemoryFileSystem::setKind(const std::string& name, Kind kind) { entries_[name].kind = kind; }

void MemoryFileSystem::fail(platform::FailureCode code, platform::FailurePlace place,
                            const std::string& name) {
  lastFailure_ = name + ": refused";
  throw platform::PlatformError(code, place, lastFailure_);
}

MemoryFileSystem::Entry* MemoryFileSystem::find(const std::string& name) {
  const auto found = entries_.find(name);
  // The pointer stays valid while other entries come and go, as std::map does not move its
  // elements, but not once this entry is removed.
  return found == entries_.end() ? nullptr : &found->second;
}

}  // namespace stavorix::testing
