// File and path functions with the class library's rules. Paths are Strings; they reach the
// operating system as UTF-8. Both '/' and '\' end a directory when a path is taken apart,
// since names of the original platform still arrive with backslashes; '/' is the delimiter
// that is written.
#pragma once

#include "Platform/Rtl/Types.h"

#include <sys/types.h>

#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace krx {

inline constexpr Char PathDelim = u'/';
inline constexpr Char DriveDelim = u'\0'; // no drives here
inline constexpr Char PathSep = u':';

// Last-write time of a file to the file system's full precision.
struct TFileTime {
  Int64 Seconds = 0;       // since 1970-01-01 UTC
  Integer Nanoseconds = 0; // 0..999,999,999
  bool operator==(const TFileTime &) const = default;
};

// Taking names apart (pure text operations; the file system is not asked).
String ExtractFileExt(StringView fileName);  // ".pas", or empty
String ExtractFileName(StringView fileName); // the part after the last delimiter
String ExtractFilePath(StringView fileName); // up to and including the last delimiter
String ExtractFileDir(StringView fileName);  // as ExtractFilePath, without the delimiter
String ChangeFileExt(StringView fileName, StringView extension);
String IncludeTrailingPathDelimiter(StringView s);
String ExcludeTrailingPathDelimiter(StringView s);
bool IsPathDelimiter(StringView s, Integer index); // 1-based; '/' or '\'
// Whether two names name the same file, as the file system compares them: exactly, code unit
// by code unit. "Unit1.pas" and "UNIT1.pas" are two files here, and so are names that only
// case folding joins ("\u017F" and "s").
inline bool SameFileName(StringView a, StringView b) { return a == b; }

// The absolute form of a name relative to the current directory, with "." and ".."
// segments resolved lexically (links are not followed). An empty name stays empty, and a
// relative one stays as it is while the current directory has no name (GetCurrentDir is empty).
String ExpandFileName(StringView fileName);
// Empty when the current directory cannot be named exactly (it is gone, or its name is not
// valid UTF-8).
String GetCurrentDir();
bool SetCurrentDir(StringView dir);

// ---- Which file a name stands for -------------------------------------------------------------
//
// A name from outside (a request, a document, the user) meets the files held open by what it
// stands for, not by its spelling: two names are one file when they reach one device and inode
// (links followed), and two files when they do not, whatever their case or Unicode form. A name
// that reaches no file stands for its absolute form with ".", ".." and doubled delimiters
// resolved (ExpandFileName). Identities are taken when names are matched and never kept past
// that moment: a writer that renames a new file over a name gives it another inode. Two names
// that are equal code unit for code unit are one file without a look at the disk.

// What a name stands for at the moment it was looked at.
struct TFileIdentity {
  bool Exists = false; // the name reached a file or folder
  dev_t Device = 0;
  ino_t Inode = 0;
  String Name; // the resolved absolute name (ExpandFileName)
};
// One file: the same device and inode when both exist, else the same resolved name.
bool SameFileIdentity(const TFileIdentity &a, const TFileIdentity &b);

// One look at the disk (counted in FileIdentityLooks, or taken from the TFileIdentityMoment
// that lives).
TFileIdentity FileIdentityOf(StringView fileName);
// How many looks FileIdentityOf has taken in this process, for tests and benchmarks that bound
// what a match costs.
Int64 FileIdentityLooks();

// While one lives, FileIdentityOf looks at each name once and answers again from what it saw:
// one request looks at its name and at each open file at most once, however many helpers
// match names for it. Identities are forgotten when it goes; one made inside another starts
// afresh and gives the outer one back when it goes.
class TFileIdentityMoment {
public:
  TFileIdentityMoment();
  ~TFileIdentityMoment();
  TFileIdentityMoment(const TFileIdentityMoment &) = delete;
  TFileIdentityMoment &operator=(const TFileIdentityMoment &) = delete;

private:
  // Names are sought as views: a request asks again of every open file, and a copy of each
  // name per ask would cost more than the answer.
  struct TNameHash {
    using is_transparent = void;
    std::size_t operator()(StringView s) const { return std::hash<StringView>{}(s); }
  };
  // The name's identity without a copy: the living moment's entry (looked at once), or
  // `scratch` filled by one look.
  static const TFileIdentity &Of(StringView fileName, TFileIdentity &scratch);
  std::unordered_map<String, TFileIdentity, TNameHash, std::equal_to<>> FSeen;
  TFileIdentityMoment *FOuter;
  friend TFileIdentity FileIdentityOf(StringView);
  friend class TSameFileAs;
  friend class TFileIdentityIndex;
};

// One name matched against many: each other name is looked at once, the name itself at most
// once, and neither when the two are equal.
class TSameFileAs {
public:
  explicit TSameFileAs(StringView fileName) : FName(fileName) {}
  bool operator()(StringView other);

private:
  String FName;
  std::optional<TFileIdentity> FIdentity;
};

// Many names matched against many (a project's entries, the open buffers, a list of files):
// entries are looked at only when a name is sought that no entry has exactly, and each at most
// once; so matching N names against M entries costs at most N + M looks, never N * M.
class TFileIdentityIndex {
public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  // Adds an entry; nothing is looked at yet.
  void Add(StringView fileName, std::size_t value);
  // The value of an entry naming the file `fileName` names (the first of its exact name, else
  // the first of its file); npos when none does.
  std::size_t Find(StringView fileName);
  // Adds `fileName` with `value` unless an entry names the same file; true when added.
  bool Insert(StringView fileName, std::size_t value = 0);

private:
  // The position of the first entry of the file; looks at entries not yet looked at, in order,
  // until one is that file.
  std::size_t FindIdentity(const TFileIdentity &identity);
  void Learn(std::size_t at, const TFileIdentity &identity);
  std::vector<std::pair<String, std::size_t>> FEntries;
  std::unordered_map<String, std::size_t> FByName; // exact names: positions in FEntries
  std::size_t FLooked = 0;                         // entries looked at so far
  // Of the entries looked at: those that exist by device and inode, every one by its resolved
  // name, and those that do not exist by their resolved name.
  std::map<std::pair<dev_t, ino_t>, std::size_t> FByInode;
  std::unordered_map<String, std::size_t> FByResolved, FMissingByResolved;
};

// The file system. Links are followed.
bool FileExists(StringView fileName); // false for directories
bool DirectoryExists(StringView directory);
// Creates the directory and every missing parent; True when it exists afterwards. An empty
// name raises EInOutError "Unable to create directory".
bool ForceDirectories(StringView dir);
bool CreateDir(StringView dir);
bool RemoveDir(StringView dir);
bool DeleteFile(StringView fileName); // false for directories and missing files
// Refuses (False) when the new name already exists, as the original platform does.
bool RenameFile(StringView oldName, StringView newName);
// The size in bytes, or -1 when the file cannot be examined.
Int64 FileSize(StringView fileName);
bool FileGetLastWriteTime(StringView fileName, TFileTime &time);
bool FileSetLastWriteTime(StringView fileName, const TFileTime &time);

// File names cross to the operating system exactly or not at all: a name without an exact
// UTF-8 form (one holding an unpaired surrogate) or one holding a NUL, at which the system
// would end it, names another file than the one meant. Names that come from the system are
// taken only when they are valid UTF-8, since a substitute character would name another file.
//
// Why a name cannot be carried, as the end of a sentence ("holds an unpaired surrogate
// (U+D800)", "holds a NUL character"); empty for a name that can.
String FileNameProblem(StringView fileName);
// The name as the operating system takes it; EInOutError, naming the file and the reason,
// for one that cannot be carried. The functions above and below that answer a question
// answer it for such a name as for a file that does not exist (it cannot be on disk).
std::string FileNameToOS(StringView fileName);
bool TryFileNameToOS(StringView fileName, std::string &osName);
// A name the operating system gave (a folder's entry, the current folder, an environment
// variable) as a String; false for one that is not valid UTF-8.
bool FileNameFromOS(std::string_view osName, String &fileName);
// Why a name the system gave cannot be taken ("is not valid UTF-8 (byte 0xFF at 3)"); empty
// for one that can.
std::string OSNameProblem(std::string_view osName);
// A name of the system's as a message shows it: bytes that are not UTF-8 as \xFF.
std::string ShownOSName(std::string_view osName);

// ---- Regular files, opened and replaced safely ----------------------------------------------

// An open descriptor with one owner, closed when the owner goes.
class TFileHandle {
public:
  TFileHandle() = default;
  explicit TFileHandle(int fd) : FFd(fd) {}
  TFileHandle(TFileHandle &&other) noexcept : FFd(other.Release()) {}
  TFileHandle &operator=(TFileHandle &&other) noexcept;
  ~TFileHandle() { Close(); }

  int Get() const { return FFd; }
  bool Valid() const { return FFd >= 0; }
  int Release() {
    int fd = FFd;
    FFd = -1;
    return fd;
  }
  // Closes the descriptor; the error of close (0 when none).
  int Close();

private:
  int FFd = -1;
};

// The outcome of OpenRegularFile: a descriptor, or why there is none.
struct TOpenResult {
  TFileHandle Handle;
  int Error = 0;           // errno of the failing call; EISDIR for a directory
  bool NotRegular = false; // a FIFO, device or socket stands under the name
  // The reason for messages: the system's text, or that the name is no regular file.
  String Reason() const;
};

// Opens a file that must be a regular one (POSIX open flags; O_CLOEXEC is added). The open
// never waits: a FIFO or device placed where a file is expected would otherwise stop the
// reader for ever (a FIFO without a writer blocks open and read). Anything but a regular
// file, a directory included, is refused. Links are followed.
TOpenResult OpenRegularFile(const std::string &osName, int flags, unsigned mode = 0666);

// What tells that a file is still the one that was read: its device, inode, size,
// modification time and change time. A writer may keep the size and set the modification time
// back, but not the change time, which moves with every write; it also moves when this system
// renames, swaps, links or re-times the file, so a stamp is taken anew after each such step.
struct TFileStamp {
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  timespec Modified{};
  timespec Changed{};
  // Everything, the change time included: for two looks at a file that nothing of this
  // system's touched in between.
  friend bool operator==(const TFileStamp &a, const TFileStamp &b) {
    return SameApartFromChangeTime(a, b) && a.Changed.tv_sec == b.Changed.tv_sec &&
           a.Changed.tv_nsec == b.Changed.tv_nsec;
  }
  // For a file whose change time a step of this system's moved since the first look (the
  // file a swap took out): device, inode, size and modification time.
  friend bool SameApartFromChangeTime(const TFileStamp &a, const TFileStamp &b) {
    return a.Device == b.Device && a.Inode == b.Inode && a.Size == b.Size &&
           a.Modified.tv_sec == b.Modified.tv_sec && a.Modified.tv_nsec == b.Modified.tv_nsec;
  }
};

// ---- Whole files read into memory --------------------------------------------------------------

// The most a program reads of a file it holds whole in memory (a unit for an editor, a file
// another process names). The largest real units are a few megabytes; a runaway file or a
// device must not take the process's memory.
inline constexpr Int64 MaxReadFileSize = Int64{64} << 20;

// The outcome of ReadRegularFile: the bytes and the stamp of the file read, or why not.
struct TReadResult {
  std::string Bytes;
  TFileStamp Stamp;        // of the descriptor that was read
  int Error = 0;           // 0 when read; errno, EISDIR for a folder, EFBIG past the limit
  bool NotRegular = false; // a FIFO, device or socket stands under the name
  bool ReadFailed = false; // opened, but a read failed
  Int64 Limit = 0;
  bool Ok() const { return Error == 0; }
  // For messages: "is a folder", "is not a regular file", "is larger than 64 MB", "read
  // error: ..." or the system's text.
  String Reason() const;
};

// Reads a regular file whole, opened as OpenRegularFile opens it (never waiting). A file
// larger than `limit` is refused by its size before anything is read, and one that grows
// past the limit while it is read is refused too (EFBIG), once at most `limit` + 1 bytes
// were read.
TReadResult ReadRegularFile(const std::string &osName, Int64 limit = MaxReadFileSize);

// Replaces a file's content as a whole: writes it beside the file (in the folder of a link's
// target), flushes it to disk, renames it over the file and syncs the folder, so a reader or
// a crash sees the old content or the new one, never a part, and a full disk leaves the file
// as it was. The file keeps its mode (and its owner where allowed); a link stays a link. When
// the folder refuses a new file but the file itself can be written, and `allowInPlace` is
// set, the file is rewritten in place instead (written, cut to length, flushed).
// Changed: the name no longer stands for the file the caller examined (see TReplaceOptions).
// Linked: the file has other names, and only a rewrite in place, which they would share,
// could replace it (see InPlaceOnlySingleLink).
enum class TReplaceStep { None, Create, Write, Sync, Rename, Changed, Linked };
struct TReplaceResult {
  TReplaceStep FailedStep = TReplaceStep::None; // None: the content was replaced
  int Error = 0;                                // errno of the failing step
  bool InPlace = false;                         // rewritten in place
  // Of the file that now holds the content (when replaced), taken after it went in.
  TFileStamp Stamp;
  // With Changed: where another writer's file stands that this replace moved aside and did
  // not remove (a name of the system's beside the file); empty when there is none.
  std::string LeftAside;
};
struct TReplaceOptions {
  unsigned NewFileMode = 0666; // mode of a file that did not exist (the umask applies)
  bool AllowInPlace = true;
  // For a caller that decided on what it read of the file: with ExpectedFile, only that file
  // (device and inode, links followed) is replaced; with ExpectNew, the name must still stand
  // for nothing, and the new file is linked in so that nothing appearing meanwhile is
  // replaced. Otherwise the replace fails at TReplaceStep::Changed and the name keeps what it
  // holds.
  const TFileStamp *ExpectedFile = nullptr;
  bool ExpectNew = false;
  // A file with more than one name (hard links) is not rewritten in place: the rewrite would
  // change what its other names hold too.
  bool InPlaceOnlySingleLink = false;
  // With ExpectedFile: its size, modification time and change time must be unchanged too, so
  // that a rewrite in place since the caller examined the file is noticed as well. The caller
  // took the stamp at its last look, and nothing of its own touched the file since.
  bool ExpectUnchanged = false;
};
TReplaceResult ReplaceFileContents(const std::string &osName, std::string_view bytes,
                                   const TReplaceOptions &options = {});
// The names ReplaceFileContents gives its temporary files, in the folder it writes to, begin
// with this: ".krx-", 16 hexadecimal digits of a hash of the file's name and "-"; 12 unique
// hexadecimal digits and ".tmp" follow. Every temporary name has 38 bytes, whatever the
// file's name.
std::string ReplaceTempPrefix(const std::string &osName);

// Tests simulate a full disk: while the guard lives, ReplaceFileContents fails with ENOSPC
// once `bytesBeforeFull` bytes of this process's writes have gone out.
class TDiskFullForTesting {
public:
  explicit TDiskFullForTesting(Int64 bytesBeforeFull);
  ~TDiskFullForTesting();
  TDiskFullForTesting(const TDiskFullForTesting &) = delete;
  TDiskFullForTesting &operator=(const TDiskFullForTesting &) = delete;
};

// The moments of the file layer at which tests put something under a name. Reading: a whole
// file is about to be opened for ReadRegularFile. The moments of a replace: Flushed, the new
// content is written beside the file, before the last look at the name; Swapping, after that
// look, just before an expected file is swapped out; Swapped, right after that swap, before the
// file taken out is looked at. Retiming: FileSetLastWriteTimeIfUnchanged found the file as
// expected and is about to set its time.
enum class TFileMoment { Reading, Flushed, Swapping, Swapped, Retiming };
// While the guard lives, the file layer calls `act` with the name it was given at that moment
// (one guard per moment at a time).
class TFileMomentForTesting {
public:
  explicit TFileMomentForTesting(std::function<void(const std::string &osName)> act,
                                 TFileMoment moment = TFileMoment::Flushed);
  ~TFileMomentForTesting();
  TFileMomentForTesting(const TFileMomentForTesting &) = delete;
  TFileMomentForTesting &operator=(const TFileMomentForTesting &) = delete;

private:
  std::function<void(const std::string &)> FAct;
  TFileMoment FMoment;
};

// Tests emulate a file system whose times have a coarse grain (vfat, NFS, kernels without
// fine-grained change times): while the guard lives, every stamp this layer takes holds its
// modification and change times cut down to whole multiples of `seconds`.
class TFileTimeGrainForTesting {
public:
  explicit TFileTimeGrainForTesting(Int64 seconds);
  ~TFileTimeGrainForTesting();
  TFileTimeGrainForTesting(const TFileTimeGrainForTesting &) = delete;
  TFileTimeGrainForTesting &operator=(const TFileTimeGrainForTesting &) = delete;
};

// The stamp of the regular file at `path` (a path of the system's); false for anything else.
bool FileStampOf(const std::string &path, TFileStamp &stamp);

// Sets the last-write time of the file at `path` only while it is still `expected` (its whole
// stamp, the change time included), checked on the descriptor whose time is then set; false
// when it is not, or the time cannot be set. `after`, when given, takes the file's stamp once
// re-timed.
bool FileSetLastWriteTimeIfUnchanged(const std::string &path, const TFileStamp &expected,
                                     const TFileTime &time, TFileStamp *after = nullptr);

// The last-write time a stamp holds.
inline TFileTime LastWriteTimeOf(const TFileStamp &stamp) {
  return {static_cast<Int64>(stamp.Modified.tv_sec), static_cast<Integer>(stamp.Modified.tv_nsec)};
}

// True for a file modified in the last two seconds: a change within the same clock tick as a
// read may keep the modification time, so what was read then must not be kept as current.
bool RecentlyModified(const TFileStamp &stamp);

} // namespace krx
