#include "Platform/Rtl/Files.h"

#include "Platform/Rtl/Encoding.h"
#include "Platform/Rtl/SysUtils.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace krx {

namespace {

bool IsDelim(Char c) { return c == u'/' || c == u'\\'; }

// 1-based index of the last delimiter (or of the last dot too, when withDot), 0 for none.
Integer LastDelimiter(StringView s, bool withDot) {
  for (std::size_t i = s.size(); i > 0; --i) {
    Char c = s[i - 1];
    if (IsDelim(c) || (withDot && c == u'.'))
      return static_cast<Integer>(i);
  }
  return 0;
}

std::atomic<Int64> gTimeGrain{0};

timespec Grained(timespec time) {
  if (const Int64 grain = gTimeGrain.load(); grain > 0)
    return {static_cast<time_t>(time.tv_sec / grain * grain), 0};
  return time;
}

TFileStamp StampOf(const struct stat &st) {
  return {st.st_dev, st.st_ino, st.st_size, Grained(st.st_mtim), Grained(st.st_ctim)};
}

bool StatOf(StringView name, struct stat &st) {
  std::string os;
  return !name.empty() && TryFileNameToOS(name, os) && ::stat(os.c_str(), &st) == 0;
}

// The name for a call of the system that fails for a name that cannot be carried: such a
// name becomes the empty one, which no call takes.
std::string OSNameOrNone(StringView name) {
  std::string os;
  return TryFileNameToOS(name, os) ? os : std::string();
}

} // namespace

String FileNameProblem(StringView fileName) {
  if (const std::size_t at = FindUnpairedSurrogate(fileName); at != StringView::npos)
    return Format(u"holds an unpaired surrogate (U+%.4X), which no file name on this system can "
                  u"hold",
                  {static_cast<Integer>(fileName[at])});
  if (fileName.find(u'\0') != StringView::npos)
    return u"holds a NUL character, which no file name can hold";
  return {};
}

bool TryFileNameToOS(StringView fileName, std::string &osName) {
  return fileName.find(u'\0') == StringView::npos && TryStringToUtf8(fileName, osName);
}

std::string FileNameToOS(StringView fileName) {
  std::string os;
  if (!TryFileNameToOS(fileName, os))
    throw EInOutError(Format(u"The file name \"%s\" cannot be used: it %s",
                             {String(fileName), FileNameProblem(fileName)}));
  return os;
}

bool FileNameFromOS(std::string_view osName, String &fileName) {
  return TryUtf8ToString(osName, fileName);
}

std::string OSNameProblem(std::string_view osName) {
  const std::size_t at = FindInvalidUtf8(osName);
  if (at == std::string_view::npos)
    return {};
  char text[64];
  std::snprintf(text, sizeof text, "is not valid UTF-8 (byte 0x%02X at %zu)",
                static_cast<unsigned>(static_cast<unsigned char>(osName[at])), at);
  return text;
}

std::string ShownOSName(std::string_view osName) {
  std::string shown;
  for (std::string_view rest = osName;;) {
    const std::size_t at = FindInvalidUtf8(rest);
    if (at == std::string_view::npos) {
      shown += rest;
      return shown;
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X",
                  static_cast<unsigned>(static_cast<unsigned char>(rest[at])));
    (shown += rest.substr(0, at)) += hex;
    rest.remove_prefix(at + 1);
  }
}

String ExtractFileExt(StringView fileName) {
  Integer i = LastDelimiter(fileName, true);
  if (i > 0 && fileName[i - 1] == u'.')
    return Copy(fileName, i);
  return {};
}

String ExtractFileName(StringView fileName) {
  return Copy(fileName, LastDelimiter(fileName, false) + 1);
}

String ExtractFilePath(StringView fileName) {
  return Copy(fileName, 1, LastDelimiter(fileName, false));
}

String ExtractFileDir(StringView fileName) {
  Integer i = LastDelimiter(fileName, false);
  // Keep a root delimiter and one that follows another delimiter.
  if (i > 1 && IsDelim(fileName[i - 1]) && !IsDelim(fileName[i - 2]))
    --i;
  return Copy(fileName, 1, i);
}

String ChangeFileExt(StringView fileName, StringView extension) {
  Integer i = LastDelimiter(fileName, true);
  String result;
  if (i == 0 || fileName[i - 1] != u'.')
    result = String(fileName);
  else
    result = Copy(fileName, 1, i - 1);
  result += extension;
  return result;
}

bool IsPathDelimiter(StringView s, Integer index) {
  return index >= 1 && index <= Length(s) && IsDelim(s[index - 1]);
}

String IncludeTrailingPathDelimiter(StringView s) {
  String r(s);
  if (r.empty() || r.back() != PathDelim)
    r += PathDelim;
  return r;
}

String ExcludeTrailingPathDelimiter(StringView s) {
  String r(s);
  if (!r.empty() && r.back() == PathDelim)
    r.pop_back();
  return r;
}

String GetCurrentDir() {
  std::error_code ec;
  auto p = std::filesystem::current_path(ec);
  String dir;
  if (ec || !FileNameFromOS(p.native(), dir))
    return {};
  return dir;
}

bool SetCurrentDir(StringView dir) {
  return !dir.empty() && ::chdir(OSNameOrNone(dir).c_str()) == 0;
}

namespace {

// Whether an absolute name is its own resolved form: no empty, "." or ".." segment. Open files
// are named so, and every request resolves each of their names.
bool IsResolved(StringView name) {
  if (name.empty() || name[0] != PathDelim)
    return false;
  for (std::size_t start = 1; start < name.size();) {
    std::size_t end = name.find(PathDelim, start);
    if (end == StringView::npos)
      end = name.size();
    const StringView part = name.substr(start, end - start);
    if (part.empty() || part == u"." || part == u"..")
      return false;
    start = end + 1;
  }
  return true;
}

} // namespace

String ExpandFileName(StringView fileName) {
  if (fileName.empty())
    return {};
  if (IsResolved(fileName))
    return String(fileName);
  String full(fileName);
  if (fileName[0] != PathDelim) {
    // A current folder that cannot be named exactly leaves the name relative: the system
    // still resolves it against that folder, where a substitute would name another one.
    const String current = GetCurrentDir();
    if (current.empty())
      return full;
    full = IncludeTrailingPathDelimiter(current) + full;
  }
  const bool trailing = full.back() == PathDelim;
  std::vector<String> parts;
  std::size_t start = 0;
  while (start <= full.size()) {
    std::size_t end = full.find(PathDelim, start);
    if (end == String::npos)
      end = full.size();
    String part = full.substr(start, end - start);
    if (part == u"..") {
      if (!parts.empty())
        parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(std::move(part));
    }
    start = end + 1;
  }
  String result;
  for (const String &p : parts) {
    result += PathDelim;
    result += p;
  }
  if (result.empty() || trailing)
    result += PathDelim;
  return result;
}

namespace {

std::atomic<Int64> gIdentityLooks{0};
thread_local TFileIdentityMoment *gMoment = nullptr;

} // namespace

bool SameFileIdentity(const TFileIdentity &a, const TFileIdentity &b) {
  if (a.Exists && b.Exists)
    return a.Device == b.Device && a.Inode == b.Inode;
  return a.Name == b.Name;
}

const TFileIdentity &TFileIdentityMoment::Of(StringView fileName, TFileIdentity &scratch) {
  TFileIdentityMoment *moment = gMoment;
  if (moment)
    if (auto it = moment->FSeen.find(fileName); it != moment->FSeen.end())
      return it->second;
  ++gIdentityLooks;
  scratch = TFileIdentity();
  struct stat st;
  if (StatOf(fileName, st)) {
    scratch.Exists = true;
    scratch.Device = st.st_dev;
    scratch.Inode = st.st_ino;
  }
  scratch.Name = ExpandFileName(fileName);
  if (!moment)
    return scratch;
  return moment->FSeen.emplace(String(fileName), std::move(scratch)).first->second;
}

TFileIdentity FileIdentityOf(StringView fileName) {
  TFileIdentity scratch;
  return TFileIdentityMoment::Of(fileName, scratch);
}

Int64 FileIdentityLooks() { return gIdentityLooks.load(); }

TFileIdentityMoment::TFileIdentityMoment() : FOuter(std::exchange(gMoment, this)) {}

TFileIdentityMoment::~TFileIdentityMoment() { gMoment = FOuter; }

bool TSameFileAs::operator()(StringView other) {
  if (other == FName)
    return true;
  if (!FIdentity)
    FIdentity = FileIdentityOf(FName);
  TFileIdentity scratch;
  return SameFileIdentity(TFileIdentityMoment::Of(other, scratch), *FIdentity);
}

void TFileIdentityIndex::Add(StringView fileName, std::size_t value) {
  FByName.emplace(String(fileName), FEntries.size());
  FEntries.emplace_back(String(fileName), value);
}

void TFileIdentityIndex::Learn(std::size_t at, const TFileIdentity &identity) {
  if (identity.Exists)
    FByInode.emplace(std::pair{identity.Device, identity.Inode}, at);
  else
    FMissingByResolved.emplace(identity.Name, at);
  FByResolved.emplace(identity.Name, at);
}

std::size_t TFileIdentityIndex::FindIdentity(const TFileIdentity &identity) {
  // Entries looked at already come before the others: the earliest of them that matches.
  std::size_t found = npos;
  const auto take = [&found](const auto &map, const auto &key) {
    if (auto it = map.find(key); it != map.end())
      found = std::min(found, it->second);
  };
  if (identity.Exists) {
    take(FByInode, std::pair{identity.Device, identity.Inode});
    take(FMissingByResolved, identity.Name);
  } else {
    take(FByResolved, identity.Name);
  }
  while (found == npos && FLooked < FEntries.size()) {
    const std::size_t at = FLooked++;
    TFileIdentity scratch;
    const TFileIdentity &id = TFileIdentityMoment::Of(FEntries[at].first, scratch);
    Learn(at, id);
    if (SameFileIdentity(id, identity))
      found = at;
  }
  return found;
}

std::size_t TFileIdentityIndex::Find(StringView fileName) {
  if (auto it = FByName.find(String(fileName)); it != FByName.end())
    return FEntries[it->second].second;
  const std::size_t at = FindIdentity(FileIdentityOf(fileName));
  return at == npos ? npos : FEntries[at].second;
}

bool TFileIdentityIndex::Insert(StringView fileName, std::size_t value) {
  if (FByName.contains(String(fileName)))
    return false;
  const TFileIdentity id = FileIdentityOf(fileName);
  if (FindIdentity(id) != npos)
    return false;
  // FindIdentity has looked at every entry: the new one joins as looked at.
  Add(fileName, value);
  Learn(FLooked++, id);
  return true;
}

bool FileExists(StringView fileName) {
  struct stat st;
  return StatOf(fileName, st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(StringView directory) {
  struct stat st;
  return StatOf(directory, st) && S_ISDIR(st.st_mode);
}

bool ForceDirectories(StringView dir) {
  if (dir.empty())
    throw EInOutError(u"Unable to create directory");
  String d = ExcludeTrailingPathDelimiter(ExpandFileName(dir));
  if (d.empty() || DirectoryExists(d))
    return true;
  std::error_code ec;
  const std::string os = OSNameOrNone(d);
  if (os.empty())
    return false;
  std::filesystem::create_directories(std::filesystem::path(os), ec);
  return DirectoryExists(d);
}

bool CreateDir(StringView dir) {
  return !dir.empty() && ::mkdir(OSNameOrNone(dir).c_str(), 0777) == 0;
}

bool RemoveDir(StringView dir) { return !dir.empty() && ::rmdir(OSNameOrNone(dir).c_str()) == 0; }

bool DeleteFile(StringView fileName) {
  if (fileName.empty() || DirectoryExists(fileName))
    return false;
  return ::unlink(OSNameOrNone(fileName).c_str()) == 0;
}

bool RenameFile(StringView oldName, StringView newName) {
  if (oldName.empty() || newName.empty())
    return false;
  const std::string from = OSNameOrNone(oldName), to = OSNameOrNone(newName);
  if (from.empty() || to.empty())
    return false;
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

Int64 FileSize(StringView fileName) {
  struct stat st;
  if (!StatOf(fileName, st) || S_ISDIR(st.st_mode))
    return -1;
  return static_cast<Int64>(st.st_size);
}

bool FileGetLastWriteTime(StringView fileName, TFileTime &time) {
  struct stat st;
  if (!StatOf(fileName, st))
    return false;
  time.Seconds = static_cast<Int64>(st.st_mtim.tv_sec);
  time.Nanoseconds = static_cast<Integer>(st.st_mtim.tv_nsec);
  return true;
}

namespace {
// The times a set of the last-write time passes: the access time stays as it is.
struct TTimes {
  explicit TTimes(const TFileTime &time) {
    Pair[0].tv_sec = 0;
    Pair[0].tv_nsec = UTIME_OMIT;
    Pair[1].tv_sec = static_cast<time_t>(time.Seconds);
    Pair[1].tv_nsec = time.Nanoseconds;
  }
  struct timespec Pair[2];
};
} // namespace

bool FileSetLastWriteTime(StringView fileName, const TFileTime &time) {
  if (fileName.empty() || time.Nanoseconds < 0 || time.Nanoseconds > 999999999)
    return false;
  const TTimes ts(time);
  return ::utimensat(AT_FDCWD, OSNameOrNone(fileName).c_str(), ts.Pair, 0) == 0;
}

// ---- Regular files --------------------------------------------------------------------------

TFileHandle &TFileHandle::operator=(TFileHandle &&other) noexcept {
  if (this != &other) {
    Close();
    FFd = other.Release();
  }
  return *this;
}

int TFileHandle::Close() {
  if (FFd < 0)
    return 0;
  // Linux releases the descriptor even when close fails; never retry it.
  const int result = ::close(Release());
  return result == 0 ? 0 : errno;
}

String TOpenResult::Reason() const {
  if (NotRegular)
    return u"It is not a regular file (a pipe, device or socket)";
  return SysErrorMessage(Error);
}

TOpenResult OpenRegularFile(const std::string &osName, int flags, unsigned mode) {
  TOpenResult result;
  int fd;
  do {
    fd = ::open(osName.c_str(), flags | O_CLOEXEC | O_NONBLOCK, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    result.Error = errno;
    // Opening a FIFO without a reader for writing fails with ENXIO: say what it is.
    struct stat st;
    if (result.Error == ENXIO && ::stat(osName.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      result.NotRegular = true;
    return result;
  }
  result.Handle = TFileHandle(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    result.Error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    result.Error = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    result.Error = ENXIO;
    result.NotRegular = true;
  } else {
    // Regular files ignore the flag, but the descriptor should read as an ordinary one.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return result;
  }
  result.Handle.Close();
  return result;
}

namespace {

const std::function<void(const std::string &)> *gMomentHooks[5] = {};

void FileMoment(TFileMoment moment, const std::string &osName) {
  if (const auto *act = gMomentHooks[static_cast<int>(moment)])
    (*act)(osName);
}

} // namespace

String TReadResult::Reason() const {
  if (Error == EISDIR)
    return u"is a folder";
  if (NotRegular)
    return u"is not a regular file";
  if (Error == EFBIG)
    return u"is larger than " + IntToStr(static_cast<Integer>(Limit >> 20)) + u" MB";
  if (ReadFailed)
    return u"read error: " + SysErrorMessage(Error);
  return SysErrorMessage(Error);
}

TReadResult ReadRegularFile(const std::string &osName, Int64 limit) {
  TReadResult result;
  result.Limit = limit;
  FileMoment(TFileMoment::Reading, osName);
  TOpenResult file = OpenRegularFile(osName, O_RDONLY);
  if (!file.Handle.Valid()) {
    result.Error = file.Error;
    result.NotRegular = file.NotRegular;
    return result;
  }
  struct stat st {};
  if (::fstat(file.Handle.Get(), &st) != 0) {
    result.Error = errno;
    return result;
  }
  result.Stamp = StampOf(st);
  if (st.st_size > limit) {
    result.Error = EFBIG;
    return result;
  }
  result.Bytes.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[65536];
  for (;;) {
    // One byte past the limit tells a file that grew: nothing beyond it is read.
    const Int64 wanted = std::min<Int64>(sizeof chunk, limit + 1 - Int64(result.Bytes.size()));
    const ssize_t n = ::read(file.Handle.Get(), chunk, static_cast<std::size_t>(wanted));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      result.Error = errno;
      result.ReadFailed = true;
      break;
    }
    if (n == 0)
      return result;
    if (static_cast<Int64>(result.Bytes.size()) + n > limit) {
      result.Error = EFBIG;
      break;
    }
    result.Bytes.append(chunk, static_cast<std::size_t>(n));
  }
  result.Bytes.clear();
  return result;
}

namespace {

std::atomic<Int64> gDiskFullAfter{-1};

// Writes all bytes, as far as the (simulated) disk allows; 0 or the errno.
int WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t want = bytes.size() - done;
    const Int64 room = gDiskFullAfter.load();
    if (room >= 0) {
      if (room == 0)
        return ENOSPC;
      want = std::min<std::size_t>(want, static_cast<std::size_t>(room));
    }
    const ssize_t n = ::write(fd, bytes.data() + done, want);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return errno;
    if (n == 0)
      return EIO;
    if (room >= 0)
      gDiskFullAfter.fetch_sub(n);
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int SyncFile(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR)
      return errno;
  }
  return 0;
}

// The file a name stands for once links are followed (a link to a link included); the name
// itself when it is no link.
std::filesystem::path FollowLinks(const std::filesystem::path &name) {
  std::filesystem::path p = name;
  std::error_code ec;
  for (int hops = 0; hops < 40 && std::filesystem::is_symlink(p, ec); ++hops) {
    std::filesystem::path target = std::filesystem::read_symlink(p, ec);
    if (ec)
      break;
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  return p;
}

TReplaceResult Failed(TReplaceStep step, int error, bool inPlace = false) {
  return TReplaceResult{step, error, inPlace, {}, {}};
}

bool SameFile(const struct stat &st, const TFileStamp &expected) {
  return st.st_dev == expected.Device && st.st_ino == expected.Inode;
}

// The file is the expected one; with `unchanged`, not rewritten since either: by its whole
// stamp, or, for a file a swap of ours took out (`swappedOut`), whose change time the swap
// moved, by all but its change time.
bool Matches(const struct stat &st, const TFileStamp &expected, bool unchanged,
             bool swappedOut = false) {
  if (!unchanged)
    return SameFile(st, expected);
  return swappedOut ? SameApartFromChangeTime(StampOf(st), expected) : StampOf(st) == expected;
}

// A descriptor that stays with the new file while it is renamed, swapped or linked into place,
// so that its stamp is taken after that step (which moves its change time) without a look at
// the name, which another writer may have taken meanwhile.
TFileHandle PathHandleOf(int dir, const std::string &name, const TFileStamp &expected) {
  TFileHandle handle(::openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (handle.Valid() && (::fstat(handle.Get(), &st) != 0 || !SameFile(st, expected)))
    handle.Close();
  return handle;
}

// Rewrites an existing file where it stands: used only when its folder takes no new file.
TReplaceResult RewriteInPlace(const std::string &osName, std::string_view bytes,
                              const TReplaceOptions &options) {
  TOpenResult file = OpenRegularFile(osName, O_WRONLY);
  if (!file.Handle.Valid())
    return Failed(TReplaceStep::Create, file.Error, true);
  struct stat st {};
  if (::fstat(file.Handle.Get(), &st) != 0)
    return Failed(TReplaceStep::Create, errno, true);
  if (options.ExpectedFile && !Matches(st, *options.ExpectedFile, options.ExpectUnchanged))
    return Failed(TReplaceStep::Changed, EEXIST, true);
  if (options.InPlaceOnlySingleLink && st.st_nlink > 1)
    return Failed(TReplaceStep::Linked, EMLINK, true);
  if (int err = WriteAll(file.Handle.Get(), bytes))
    return Failed(TReplaceStep::Write, err, true);
  if (::ftruncate(file.Handle.Get(), static_cast<off_t>(bytes.size())) != 0)
    return Failed(TReplaceStep::Write, errno, true);
  if (int err = SyncFile(file.Handle.Get()))
    return Failed(TReplaceStep::Sync, err, true);
  TReplaceResult done{TReplaceStep::None, 0, true, {}, {}};
  if (::fstat(file.Handle.Get(), &st) == 0)
    done.Stamp = StampOf(st);
  if (int err = file.Handle.Close())
    return Failed(TReplaceStep::Sync, err, true);
  return done;
}

// The first part of a temporary file's name: the same for every replace of one file, and of
// one length whatever the file's name (a hash of it), so that a name of 255 bytes gets a
// temporary name as well as a short one does.
std::string TempStem(const std::string &fileName) {
  std::uint64_t hash = 14695981039346656037ULL; // FNV-1a
  for (unsigned char c : fileName)
    hash = (hash ^ c) * 1099511628211ULL;
  char stem[32];
  std::snprintf(stem, sizeof stem, ".krx-%016llx-", static_cast<unsigned long long>(hash));
  return stem;
}

} // namespace

std::string ReplaceTempPrefix(const std::string &osName) {
  const std::filesystem::path target = FollowLinks(osName);
  return (target.parent_path() / TempStem(target.filename().string())).string();
}

namespace {

// One replace of a file's content, step by step: each step answers the failure that ends the
// replace, or nothing when the replace goes on.
class TContentReplace {
public:
  TContentReplace(const std::string &osName, std::string_view bytes, const TReplaceOptions &options)
      : FOsName(osName), FBytes(bytes), FOptions(options), FTargetPath(FollowLinks(osName)),
        FTarget(FTargetPath.string()),
        // The temporary file is made, renamed and removed relative to the folder, so that a
        // path near the length limit takes its temporary file as well as a short one does.
        FFolder(FTargetPath.parent_path().empty() ? std::string(".")
                                                  : FTargetPath.parent_path().string()),
        FBase(FTargetPath.filename().string()) {}

  TReplaceResult Run() {
    if (auto failed = OpenFolder())
      return *failed;
    if (auto failed = CreateTemp())
      return *failed;
    if (auto failed = FillTemp())
      return *failed;
    if (auto failed = PutInPlace())
      return *failed;
    return Finish();
  }

private:
  using TStep = std::optional<TReplaceResult>;

  // What the caller examined must still stand under the name. Checked again just before the
  // new content goes in, and on the file a swap took out.
  bool Changed(const struct stat *now, bool swappedOut = false) const {
    struct stat own;
    if (FOptions.ExpectNew)
      return ::lstat(FOsName.c_str(), &own) == 0;
    return FOptions.ExpectedFile &&
           (!now || !Matches(*now, *FOptions.ExpectedFile, FOptions.ExpectUnchanged, swappedOut));
  }

  // The temporary file is closed and removed; the replace fails at `step`.
  TReplaceResult Fail(TReplaceStep step, int err) {
    FFile.Close();
    ::unlinkat(FDir.Get(), FTemp.c_str(), 0);
    return Failed(step, err);
  }

  TStep OpenFolder() {
    FExists = ::stat(FTarget.c_str(), &FOld) == 0;
    if (Changed(FExists ? &FOld : nullptr))
      return Failed(TReplaceStep::Changed, EEXIST);
    if (FExists && !S_ISREG(FOld.st_mode))
      return Failed(TReplaceStep::Create, S_ISDIR(FOld.st_mode) ? EISDIR : ENXIO);
    FDir = TFileHandle(::open(FFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!FDir.Valid())
      return Failed(TReplaceStep::Create, errno);
    return std::nullopt;
  }

  // A fresh name beside the file; O_EXCL makes it ours alone, and the umask applies to a
  // new file's mode as it would to the file created directly.
  TStep CreateTemp() {
    const std::string stem = TempStem(FBase);
    thread_local std::mt19937_64 random{std::random_device{}() ^ static_cast<unsigned>(::getpid())};
    for (int attempt = 0; attempt < 100 && !FFile.Valid(); ++attempt) {
      char unique[24];
      std::snprintf(unique, sizeof unique, "%012llx.tmp",
                    static_cast<unsigned long long>(random() & 0xFFFFFFFFFFFFULL));
      FTemp = stem + unique;
      FFile =
          TFileHandle(::openat(FDir.Get(), FTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                               static_cast<mode_t>(FOptions.NewFileMode)));
      if (!FFile.Valid() && errno != EEXIST && errno != EINTR)
        break;
    }
    if (FFile.Valid())
      return std::nullopt;
    const int err = errno;
    if (FOptions.AllowInPlace && FExists && (err == EACCES || err == EPERM || err == EROFS))
      return RewriteInPlace(FTarget, FBytes, FOptions);
    return Failed(TReplaceStep::Create, err);
  }

  TStep FillTemp() {
    if (FExists) {
      ::fchmod(FFile.Get(), FOld.st_mode & 07777);
      if (::fchown(FFile.Get(), FOld.st_uid, FOld.st_gid) != 0) {
        // Only the owner's group or root may give it away: the file becomes the writer's.
      }
    }
    if (int err = WriteAll(FFile.Get(), FBytes))
      return Fail(TReplaceStep::Write, err);
    if (int err = SyncFile(FFile.Get()))
      return Fail(TReplaceStep::Sync, err);
    // The new file: its identity tells it from any other that comes under the temporary name,
    // and its stamp is taken again once it is in place.
    struct stat mine {};
    if (::fstat(FFile.Get(), &mine) != 0)
      return Fail(TReplaceStep::Sync, errno);
    FDone.Stamp = StampOf(mine);
    FOwn = PathHandleOf(FDir.Get(), FTemp, FDone.Stamp);
    if (int err = FFile.Close())
      return Fail(TReplaceStep::Sync, err);
    FileMoment(TFileMoment::Flushed, FOsName);
    return std::nullopt;
  }

  TStep PutInPlace() {
    if (FOptions.ExpectNew)
      return LinkAsNew();
    if (FOptions.ExpectedFile)
      return SwapWithExpected();
    if (::renameat(FDir.Get(), FTemp.c_str(), FDir.Get(), FBase.c_str()) != 0)
      return Fail(TReplaceStep::Rename, errno);
    return std::nullopt;
  }

  // A link, unlike a rename, never replaces what appeared under the name meanwhile.
  TStep LinkAsNew() {
    if (::linkat(FDir.Get(), FTemp.c_str(), FDir.Get(), FBase.c_str(), 0) == 0) {
      ::unlinkat(FDir.Get(), FTemp.c_str(), 0);
    } else if (errno == EEXIST || Changed(nullptr)) {
      // (A file system without hard links: the name is checked once more, then renamed to.)
      return Fail(TReplaceStep::Changed, EEXIST);
    } else if (::renameat(FDir.Get(), FTemp.c_str(), FDir.Get(), FBase.c_str()) != 0) {
      return Fail(TReplaceStep::Rename, errno);
    }
    return std::nullopt;
  }

  TStep SwapWithExpected() {
    // The name is looked at once more, with the change time: a rewrite in place while the new
    // content was flushed is noticed, even one that kept the size and the modification time.
    struct stat now;
    if (Changed(::stat(FTarget.c_str(), &now) == 0 ? &now : nullptr))
      return Fail(TReplaceStep::Changed, EEXIST);
    FileMoment(TFileMoment::Swapping, FOsName);
    // A look at the name and then a rename leave a moment in which another writer's rename
    // would be undone; its metadata often lands just as the flush above returns. The two
    // files are swapped in one step instead, and the one taken out is looked at: another
    // file than the one examined is swapped back.
    if (::renameat2(FDir.Get(), FTemp.c_str(), FDir.Get(), FBase.c_str(), RENAME_EXCHANGE) == 0) {
      FileMoment(TFileMoment::Swapped, FOsName);
      struct stat out;
      if (::fstatat(FDir.Get(), FTemp.c_str(), &out, AT_SYMLINK_NOFOLLOW) != 0 ||
          Changed(&out, true))
        return SwapBack();
      ::unlinkat(FDir.Get(), FTemp.c_str(), 0);
    } else if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
      // A file system that cannot swap: renamed to after the look above.
      if (::renameat(FDir.Get(), FTemp.c_str(), FDir.Get(), FBase.c_str()) != 0)
        return Fail(TReplaceStep::Rename, errno);
    } else {
      return Fail(errno == ENOENT ? TReplaceStep::Changed : TReplaceStep::Rename, errno);
    }
    return std::nullopt;
  }

  // The swap took out another file than the one examined: it goes back under the name.
  TReplaceResult SwapBack() {
    ::renameat2(FDir.Get(), FTemp.c_str(), FDir.Get(), FBase.c_str(), RENAME_EXCHANGE);
    // A writer that renamed its file over the name meanwhile had it swapped back to the
    // temporary name instead of the new file: it is left there, and the caller says where.
    struct stat back;
    if (::fstatat(FDir.Get(), FTemp.c_str(), &back, AT_SYMLINK_NOFOLLOW) == 0 &&
        !SameFile(back, FDone.Stamp)) {
      TReplaceResult aside = Failed(TReplaceStep::Changed, EEXIST);
      aside.LeftAside = (FTargetPath.parent_path() / FTemp).string();
      return aside;
    }
    return Fail(TReplaceStep::Changed, EEXIST);
  }

  TReplaceResult Finish() {
    if (struct stat st{}; FOwn.Valid() && ::fstat(FOwn.Get(), &st) == 0)
      FDone.Stamp = StampOf(st);
    // The rename lasts only once the folder is on disk too. Best effort: the content is in
    // place already, and some file systems cannot sync a folder.
    TFileHandle sync(::openat(FDir.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (sync.Valid())
      SyncFile(sync.Get());
    return FDone;
  }

  const std::string &FOsName;
  std::string_view FBytes;
  const TReplaceOptions &FOptions;
  const std::filesystem::path FTargetPath;
  const std::string FTarget, FFolder, FBase;
  struct stat FOld {};
  bool FExists = false;
  TFileHandle FDir, FFile, FOwn;
  std::string FTemp;
  TReplaceResult FDone;
};

} // namespace

TReplaceResult ReplaceFileContents(const std::string &osName, std::string_view bytes,
                                   const TReplaceOptions &options) {
  return TContentReplace(osName, bytes, options).Run();
}

TDiskFullForTesting::TDiskFullForTesting(Int64 bytesBeforeFull) {
  gDiskFullAfter.store(bytesBeforeFull);
}

TDiskFullForTesting::~TDiskFullForTesting() { gDiskFullAfter.store(-1); }

TFileMomentForTesting::TFileMomentForTesting(std::function<void(const std::string &osName)> act,
                                             TFileMoment moment)
    : FAct(std::move(act)), FMoment(moment) {
  gMomentHooks[static_cast<int>(FMoment)] = &FAct;
}

TFileMomentForTesting::~TFileMomentForTesting() {
  gMomentHooks[static_cast<int>(FMoment)] = nullptr;
}

TFileTimeGrainForTesting::TFileTimeGrainForTesting(Int64 seconds) { gTimeGrain.store(seconds); }

TFileTimeGrainForTesting::~TFileTimeGrainForTesting() { gTimeGrain.store(0); }

bool FileStampOf(const std::string &path, TFileStamp &stamp) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  stamp = StampOf(st);
  return true;
}

bool FileSetLastWriteTimeIfUnchanged(const std::string &path, const TFileStamp &expected,
                                     const TFileTime &time, TFileStamp *after) {
  if (time.Nanoseconds < 0 || time.Nanoseconds > 999999999)
    return false;
  TOpenResult file = OpenRegularFile(path, O_RDONLY);
  struct stat st {};
  if (!file.Handle.Valid() || ::fstat(file.Handle.Get(), &st) != 0 || StampOf(st) != expected)
    return false;
  FileMoment(TFileMoment::Retiming, path);
  const TTimes ts(time);
  if (::futimens(file.Handle.Get(), ts.Pair) != 0)
    return false;
  if (after && ::fstat(file.Handle.Get(), &st) == 0)
    *after = StampOf(st);
  return true;
}

bool RecentlyModified(const TFileStamp &stamp) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec - stamp.Modified.tv_sec < 2;
}

} // namespace krx
