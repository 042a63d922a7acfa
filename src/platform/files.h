// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Files in the program's directory: fixed-record files and text files read line by line. Opening a
// file gives a handle that closes it when it goes; at most one file is open at a time, and the host
// refuses to open a second. Every refusal of the system throws PlatformError.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace stavorix::platform {

// What a record file is opened for.
enum class RecordAccess {
  // Reading only: a read-only file, directory or disk does. No other program is storing into the file
  // while it is read.
  read,
  // Reading and then storing: the file is the program's alone from the open until the handle goes,
  // so what is read is what stands in the file now, and nothing another program stores in between
  // is lost. Asks for write access at once.
  update,
  // Reading, with write access asked for at once as an update asks for it, but nobody kept out and
  // nothing made: the rank of a score about to be stored, so that a table the program may not store
  // into is refused before the player types a name.
  readForStoring,
};

// An open file of fixed-length records. Records written are held until commit(); a handle that
// goes without it drops them, and the file is as it was when it was opened.
class OpenRecords {
 public:
  virtual ~OpenRecords() = default;
  // False when the file did not exist: it reads as empty, and is made when records are stored.
  virtual bool exists() const = 0;
  // Record n (from 1), as last written since it was opened or else as in the file: recordLength
  // bytes. A record beyond the end of the file reads as blanks.
  virtual std::string readRecord(int n) = 0;
  // Writes record n; it is held until commit().
  virtual void writeRecord(int n, std::string_view bytes) = 0;
  // Stores every record written, in one step: the file holds all of them or none of them, whenever
  // the system refuses (this throws) or the program dies on the way. Bytes past the records written
  // stay, and a short file is filled up with blanks to them. When it returns the disk has them.
  // Only for a file opened for update.
  virtual void commit() = 0;
};

// An open text file, read from the start.
class TextReader {
 public:
  virtual ~TextReader() = default;
  // True when no line is left.
  virtual bool atEnd() = 0;
  // The next line, without its line end (CR LF, or a lone LF).
  virtual std::string readLine() = 0;
  // The next part of a line, at most `most` bytes, so that a line of any length can be read in bounded
  // memory. `endsLine` says that the line ends with this part: its line end has been read (it is not in
  // the text), or the file ends. A line longer than `most` comes in several parts, of which the
  // last may be empty.
  struct LinePart {
    std::string text;
    bool endsLine = false;
  };
  virtual LinePart readLinePart(std::size_t most) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens a file of fixed-length records. A file that does not exist opens as an empty one; it is
  // made when records are stored in it. A directory, FIFO or socket in its place is refused as not a
  // file, and nothing waits on a device. Throws std::logic_error while another file is open.
  virtual std::unique_ptr<OpenRecords> openRecordFile(std::string_view name, int recordLength,
                                                      RecordAccess access) = 0;

  // Opens a text file for reading; fails when it does not exist or is no regular file. Throws
  // std::logic_error while another file is open.
  virtual std::unique_ptr<TextReader> openTextFile(std::string_view name) = 0;

  // Takes away what programs that died while storing the named record file left beside it. Never
  // fails; a file in use by another program is left alone.
  virtual void removeLeftovers(std::string_view name) { (void)name; }

  // Whether this user may clear the tables of the directory. A directory only its owner may write in
  // is a player's own, who clears as they like; in one that others may write in too (a class's), only
  // its owner or the superuser may, so that no player wipes the others' scores.
  virtual bool mayClearTables() const = 0;

  // The last file operation that failed, for the user once the program has ended: the file, the
  // operation and the system's reason in one line. Empty when none failed.
  virtual std::string lastFailure() const { return {}; }
};

}  // namespace stavorix::platform
