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

  // Opens a file of fixed-length records for reading only: a read-only file, directory or disk does
  // for everything but storing. A file that does not exist opens as an empty one and the result is
  // false; it is made when records are stored in it. A directory, FIFO or socket in its place is
  // refused as not a file, and nothing waits on a device. Closes whatever file was open before.
  virtual bool openRecordFile(std::string_view name, int recordLength) = 0;
  // Record n (from 1) of the open record file, as last written since it was opened or else as in the
  // file: recordLength bytes. A record beyond the end of the file reads as blanks.
  virtual std::string readRecord(int n) = 0;
  // Writes record n. It is held until closeFile() stores every record written, in one step.
  virtual void writeRecord(int n, std::string_view bytes) = 0;

  // Opens a text file for reading; fails when it does not exist or is no regular file. Closes
  // whatever file was open before.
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

  // Ends the work on the open file. The records written since it was opened are stored together: the
  // file holds all of them or none of them, whenever the system refuses (this throws) or the program
  // dies on the way. Bytes past the records written stay, a short file is filled up with blanks to
  // them, and a file that is a link is written through it. When it returns the disk has them. The
  // file is closed either way.
  virtual void closeFile() = 0;

  // Closes every open file and drops the records written to it but not stored: for the error
  // handling and restarts, after which the file is as it was when it was opened. Never fails.
  virtual void closeAll() = 0;
};

}  // namespace stavorix::platform
