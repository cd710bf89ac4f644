/*
 * Implements TRegistry on top of the reghive tree. Resolve turns each key string into a list of
 * key names, either from the hive or from the open key. Lookups load the hive afresh and search
 * it. Changes run inside reghive::ChangeHive, whose callbacks here return whether they altered the
 * tree. The open key is four fields (FKeyOpen, FKeyPath, FKeyAccess, FCurrentPath): OpenWithAccess
 * sets them together, and CloseKey or SetRootKey clears them. Every value operation needs an open
 * key and the matching access bit.
 */
#include "Platform/Registry/Registry.h"

#include "Platform/Registry/RegistryHive.h"
#include "Platform/Rtl/Encoding.h"
#include "Platform/Rtl/SysUtils.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace krx {

using reghive::TKey;
using reghive::TValue;

namespace {

// A root is known only when reghive names a hive for it; every public operation checks this first,
// so any other root fails or reads empty.
bool KnownRoot(HKEY rootKey) { return !reghive::HiveName(rootKey).empty(); }

// The name, resolved to `path`, names a key itself: an empty name stands for the open key,
// and a lone backslash (resolved to an empty path) for the hive.
bool NamesKey(StringView key, const std::vector<String> &path) {
  return !key.empty() && !path.empty();
}

[[noreturn]] void RaiseSetFailed(StringView name) {
  throw ERegistryException(Format(u"Failed to set data for '%s'", {name}));
}

} // namespace

TRegistry::TRegistry() = default;

TRegistry::TRegistry(DWORD access) : FAccess(access) {}

// Closing first keeps a path opened in one hive from being used against the other.
void TRegistry::SetRootKey(HKEY rootKey) {
  CloseKey();
  FRootKey = rootKey;
}

// Example: with {Software, A} open, "B\\C" gives {Software, A, B, C}, "\\Software\\" gives
// {Software}, and "" or "\\" gives the open path or the hive itself.
bool TRegistry::Resolve(StringView key, bool &relative, std::vector<String> &path) const {
  relative = key.empty() || key[0] != u'\\';
  StringView s = relative ? key : key.substr(1);
  if (relative && FKeyOpen)
    path = FKeyPath;
  else
    path.clear();
  if (s.empty())
    return true;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = s.find(u'\\', start);
    StringView name = s.substr(start, slash == StringView::npos ? StringView::npos : slash - start);
    // A single trailing backslash is tolerated; empty names elsewhere are not.
    if (name.empty() && slash == StringView::npos && start > 0)
      return true;
    // The depth check comes before the append, so a resolved path never holds more than
    // kMaxKeyDepth names.
    if (!reghive::ValidKeyName(name) || path.size() >= reghive::kMaxKeyDepth)
      return false;
    path.emplace_back(name);
    if (slash == StringView::npos)
      return true;
    start = slash + 1;
  }
}

// On any failure the previously open key, its path and its access stay as they were.
bool TRegistry::OpenWithAccess(StringView key, bool canCreate, DWORD access) {
  if (!KnownRoot(FRootKey))
    return false;
  bool relative = true;
  std::vector<String> path;
  if (!Resolve(key, relative, path))
    return false;
  const StringView s = relative ? key : key.substr(1);
  // An existing key opens whatever the requested access; the access is only recorded and checked
  // by later value operations.
  if (!reghive::LoadHive(FRootKey)->Find(path)) {
    // An empty relative or absolute key that does not exist is never created, since it names the
    // open key or the hive.
    if (!canCreate || s.empty())
      return false;
    // Creating below an open key needs the right to create sub-keys there.
    if (relative && FKeyOpen && !(FKeyAccess & KEY_CREATE_SUB_KEY))
      return false;
    reghive::ChangeHive(FRootKey, [&](TKey &root) {
      bool created = false;
      root.Force(path, created);
      return created;
    });
  }
  // Example: opening "Software" then "A" relative gives "Software\\A"; an absolute open replaces
  // the path.
  FCurrentPath = (FKeyOpen && relative) ? FCurrentPath + u"\\" + String(s) : String(s);
  FKeyPath = std::move(path);
  FKeyOpen = true;
  FKeyAccess = access;
  return true;
}

bool TRegistry::OpenKey(StringView key, bool canCreate) {
  return OpenWithAccess(key, canCreate, FAccess);
}

bool TRegistry::OpenKeyReadOnly(StringView key) {
  if (!OpenWithAccess(key, false, KEY_READ))
    return false;
  // FAccess changes too, so later OpenKey calls also open with KEY_READ until SetAccess.
  FAccess = KEY_READ;
  return true;
}

// All four fields of the open key are reset together, so value operations fail until a new open.
void TRegistry::CloseKey() {
  FKeyOpen = false;
  FKeyAccess = 0;
  FKeyPath.clear();
  FCurrentPath.clear();
}

// Unlike OpenKey, it throws rather than returning false, and returns true when the key already
// existed.
bool TRegistry::CreateKey(StringView key) {
  bool relative = true;
  std::vector<String> path;
  if (!KnownRoot(FRootKey) || !Resolve(key, relative, path) ||
      (relative && FKeyOpen && !(FKeyAccess & KEY_CREATE_SUB_KEY)))
    throw ERegistryException(Format(u"Failed to create key %s", {key}));
  reghive::ChangeHive(FRootKey, [&](TKey &root) {
    bool created = false;
    root.Force(path, created);
    return created;
  });
  return true;
}

bool TRegistry::DeleteKey(StringView key) {
  bool relative = true;
  std::vector<String> path;
  // The key itself must be named: an empty name deletes nothing (not the open key, not
  // the hive).
  if (!KnownRoot(FRootKey) || !Resolve(key, relative, path) || !NamesKey(key, path))
    return false;
  // The tree is searched inside the transaction: the last name is popped to find the parent, which
  // removes the key with all below it.
  bool deleted = false;
  reghive::ChangeHive(FRootKey, [&](TKey &root) {
    const String name = path.back();
    path.pop_back();
    TKey *parent = root.Find(path);
    deleted = parent && parent->RemoveSubKey(name);
    return deleted;
  });
  return deleted;
}

namespace {

// A copy of the key and everything below it, named `name`; null when it nests more than
// `depth` levels deep.
std::unique_ptr<TKey> CopyKey(const TKey &key, const String &name, std::size_t depth) {
  // Depth counts the key itself: at depth 1 a key with sub-keys yields null, because each sub-key
  // is copied with depth 0.
  if (depth == 0)
    return nullptr;
  auto copy = std::make_unique<TKey>(name);
  for (const TValue &value : key.Values())
    copy->AddValue(value);
  for (const auto &[upper, sub] : key.SubKeys) {
    std::unique_ptr<TKey> subCopy = CopyKey(*sub, sub->Name, depth - 1);
    if (!subCopy)
      return nullptr;
    // Sub-keys keep the upper-case map key of the source, so the copy sorts as the original did.
    copy->SubKeys.emplace(upper, std::move(subCopy));
  }
  return copy;
}

} // namespace

void TRegistry::MoveKey(StringView oldName, StringView newName, bool deleteOld) {
  bool oldRelative = true, newRelative = true;
  std::vector<String> from, to;
  if (!KnownRoot(FRootKey) || !Resolve(oldName, oldRelative, from) ||
      !Resolve(newName, newRelative, to) || !NamesKey(oldName, from) || !NamesKey(newName, to))
    return;
  // A key moved into its own subtree would be deleted with the old key it was copied from.
  if (deleteOld && to.size() > from.size() &&
      std::equal(from.begin(), from.end(), to.begin(),
                 [](const String &a, const String &b) { return AnsiSameText(a, b); }))
    return;
  // Inside the transaction, a missing source or an existing target returns false and leaves the
  // tree unchanged.
  reghive::ChangeHive(FRootKey, [&](TKey &root) {
    const TKey *source = root.Find(from);
    if (!source || root.Find(to))
      return false;
    // Resolve keeps to.size() at most kMaxKeyDepth, so the depth is at least 1; a target at full
    // depth accepts only a key without sub-keys.
    std::unique_ptr<TKey> copy = CopyKey(*source, to.back(), reghive::kMaxKeyDepth + 1 - to.size());
    if (!copy)
      return false;
    bool created = false;
    TKey &parent = root.Force(std::vector<String>(to.begin(), to.end() - 1), created);
    String upper = copy->Upper;
    parent.SubKeys.emplace(std::move(upper), std::move(copy));
    if (deleteOld) {
      const String name = from.back();
      from.pop_back();
      // The source's parent is still present, because the copy only added keys and the own-subtree
      // case was refused above.
      root.Find(from)->RemoveSubKey(name);
    }
    return true;
  });
}

bool TRegistry::KeyExists(StringView key) {
  bool relative = true;
  std::vector<String> path;
  if (!KnownRoot(FRootKey) || !Resolve(key, relative, path))
    return false;
  return reghive::LoadHive(FRootKey)->Find(path) != nullptr;
}

bool TRegistry::ValueExists(StringView name) {
  if (!FKeyOpen || !(FKeyAccess & KEY_QUERY_VALUE) || !KnownRoot(FRootKey))
    return false;
  auto root = reghive::LoadHive(FRootKey);
  // A key deleted by another process since it was opened gives false, not an error.
  TKey *key = root->Find(FKeyPath);
  return key && key->FindValue(name);
}

bool TRegistry::DeleteValue(StringView name) {
  if (!FKeyOpen || !(FKeyAccess & KEY_SET_VALUE) || !KnownRoot(FRootKey))
    return false;
  bool deleted = false;
  reghive::ChangeHive(FRootKey, [&](TKey &root) {
    TKey *key = root.Find(FKeyPath);
    deleted = key && key->RemoveValue(name);
    return deleted;
  });
  return deleted;
}

void TRegistry::GetKeyNames(std::vector<String> &names) {
  names.clear();
  if (!FKeyOpen || !(FKeyAccess & KEY_ENUMERATE_SUB_KEYS) || !KnownRoot(FRootKey))
    return;
  auto root = reghive::LoadHive(FRootKey);
  if (TKey *key = root->Find(FKeyPath))
    for (const auto &[upper, sub] : key->SubKeys)
      names.push_back(sub->Name);
}

void TRegistry::GetValueNames(std::vector<String> &names) {
  names.clear();
  if (!FKeyOpen || !(FKeyAccess & KEY_QUERY_VALUE) || !KnownRoot(FRootKey))
    return;
  auto root = reghive::LoadHive(FRootKey);
  if (TKey *key = root->Find(FKeyPath))
    for (const TValue &v : key->Values())
      names.push_back(v.Name);
}

namespace {

// The value of the open key, or nothing when there is no key, no right to read or no value.
std::optional<TValue> ReadValue(HKEY rootKey, bool keyOpen, DWORD access,
                                const std::vector<String> &path, StringView name) {
  // Collects the read checks in one place, so GetDataType, ReadString and ReadInteger fail in the
  // same cases.
  if (!keyOpen || !(access & KEY_QUERY_VALUE) || !KnownRoot(rootKey))
    return std::nullopt;
  auto root = reghive::LoadHive(rootKey);
  TKey *key = root->Find(path);
  if (!key)
    return std::nullopt;
  TValue *v = key->FindValue(name);
  if (!v)
    return std::nullopt;
  return std::move(*v);
}

} // namespace

TRegDataType TRegistry::GetDataType(StringView name) {
  const std::optional<TValue> v = ReadValue(FRootKey, FKeyOpen, FKeyAccess, FKeyPath, name);
  // A missing value is treated as REG_NONE and so reads rdUnknown, like any raw type.
  switch (v ? v->Type : REG_NONE) {
  case REG_SZ:
    return rdString;
  case REG_EXPAND_SZ:
    return rdExpandString;
  case REG_DWORD:
    return rdInteger;
  case REG_BINARY:
    return rdBinary;
  default:
    return rdUnknown;
  }
}

String TRegistry::ReadString(StringView name) {
  std::optional<TValue> v = ReadValue(FRootKey, FKeyOpen, FKeyAccess, FKeyPath, name);
  if (!v)
    return {};
  if (v->Type == REG_SZ)
    return v->Text;
  if (v->Type == REG_EXPAND_SZ) {
    // Expanded strings are kept as raw UTF-16LE bytes; the text is cut at the first NUL, so a
    // stored terminator is not returned.
    String text = DecodeUtf16LE(v->Raw);
    if (auto nul = text.find(u'\0'); nul != String::npos)
      text.resize(nul);
    return text;
  }
  // As the class library does, a value without data reads as an empty string.
  if (v->Type != REG_DWORD && v->Raw.empty())
    return {};
  // A REG_DWORD, or a raw value with data, is no string.
  throw ERegistryException(Format(u"Invalid data type for '%s'", {name}));
}

Integer TRegistry::ReadInteger(StringView name) {
  std::optional<TValue> v = ReadValue(FRootKey, FKeyOpen, FKeyAccess, FKeyPath, name);
  if (!v)
    throw ERegistryException(Format(u"Failed to get data for '%s'", {name}));
  if (v->Type != REG_DWORD)
    throw ERegistryException(Format(u"Invalid data type for '%s'", {name}));
  return static_cast<Integer>(v->Number);
}

bool TRegistry::ReadBool(StringView name) { return ReadInteger(name) != 0; }

// Raises before any transaction starts, so a refused write never touches the hive file.
void TRegistry::CheckOpenForWrite(StringView name) const {
  if (!FKeyOpen || !(FKeyAccess & KEY_SET_VALUE) || !KnownRoot(FRootKey) ||
      !reghive::ValidValueName(name))
    RaiseSetFailed(name);
}

namespace {

// A value is replaced in place, keeping its position among the key's values; identical data
// returns false and changes nothing.
void PutValue(HKEY rootKey, const std::vector<String> &path, TValue value) {
  reghive::ChangeHive(rootKey, [&](TKey &root) {
    TKey *key = root.Find(path);
    // Raising inside the transaction leaves the key deleted by another writer as it is.
    if (!key) // deleted since it was opened
      RaiseSetFailed(value.Name);
    if (TValue *old = key->FindValue(value.Name)) {
      if (old->SameData(value))
        return false;
      // The stored name's case is kept: writing "name" over "Name" leaves "Name".
      value.Name = old->Name;
      *old = value;
    } else {
      key->AddValue(value);
    }
    return true;
  });
}

} // namespace

void TRegistry::WriteString(StringView name, StringView value) {
  CheckOpenForWrite(name);
  TValue v;
  v.Name = String(name);
  v.Type = REG_SZ;
  v.Text = String(value);
  PutValue(FRootKey, FKeyPath, std::move(v));
}

void TRegistry::WriteInteger(StringView name, Integer value) {
  CheckOpenForWrite(name);
  TValue v;
  v.Name = String(name);
  v.Type = REG_DWORD;
  // A negative Integer is stored as its unsigned bit pattern: -1 becomes 0xFFFFFFFF.
  v.Number = static_cast<DWORD>(value);
  PutValue(FRootKey, FKeyPath, std::move(v));
}

// Going through WriteInteger gives it the same open, access and name checks.
void TRegistry::WriteBool(StringView name, bool value) { WriteInteger(name, value ? 1 : 0); }

} // namespace krx
