#pragma once
// Files in the program's directory: fixed-record files and text files read line by line. At most one
// file is open at a time. Every refusal of the system throws PlatformError.

#include <cstddef>
#include <string>
#include <string_view>

namespace stavorix::platform {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens a file of fixed-length records for reading and writing, creating it empty when missing.
  // Closes whatever file was open before.
  virtual void openRecordFile(std::string_view name, int recordLength) = 0;
  // Record n (from 1) of the open record file: recordLength bytes. A record beyond the end of the
  // file reads as blanks.
  virtual std::string readRecord(int n) = 0;
  // Writes record n, lengthening the file when n is one past its end; the bytes are on disk when it
  // returns.
  virtual void writeRecord(int n, std::string_view bytes) = 0;

  // Opens a text file for reading; fails when it does not exist. Closes whatever file was open before.
  virtual void openTextFile(std::string_view name) = 0;
  // True when no line is left in the open text file.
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

  // Ends the work on the open file: what was written reaches the disk, then the file is closed. Throws
  // when the system refuses either; the file is closed all the same.
  virtual void closeFile() = 0;

  // Closes every open file without asking whether the disk took what was written: for the error
  // handling and restarts, after which nothing is trusted to have been stored. Never fails.
  virtual void closeAll() = 0;
};

}  // namespace stavorix::platform
