#include "components/report/atomic_file.h"

#include <atomic>

#include "components/report/file_names.h"
#include "components/report/text_format.h"
#include "components/report/trace.h"
#include "framework/unique_resource.h"

namespace report {
namespace {

// A name of its own next to `path`, short whatever the length of the target's name, so that a target
// name of any allowed length still leaves room for it: "~rpt<process>-<n>.tmp".
std::wstring ScratchNameNextTo(const std::wstring& path, const wchar_t* extension) {
  static std::atomic<unsigned> counter{0};
  const std::string unique = Hex(GetCurrentProcessId(), 1, false) + "-" + Hex(++counter, 1, false);
  return std::wstring(FolderOf(path)) + L"\\~rpt" + std::wstring(unique.begin(), unique.end()) + extension;
}

DWORD WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return GetLastError();
    if (written == 0) return ERROR_WRITE_FAULT;
    bytes.remove_prefix(written);
  }
  return FlushFileBuffers(file) ? ERROR_SUCCESS : GetLastError();
}

// A file of ours that is deleted unless it was handed on (renamed to where it belongs).
class ScratchFile {
 public:
  ScratchFile() = default;
  ~ScratchFile() {
    if (!path_.empty()) DeleteFileW(path_.c_str());
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // CREATE_NEW never opens what is already there, so no link planted at the name is followed either.
  DWORD Write(const std::wstring& path, std::string_view bytes) {
    framework::unique_hfile file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return GetLastError();
    path_ = path;
    return WriteAll(file.get(), bytes);
  }
  const std::wstring& path() const { return path_; }
  void Release() { path_.clear(); }

 private:
  std::wstring path_;
};

bool SameName(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

std::wstring FinalPathOf(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(length + 1);
  }
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\" + path.substr(7);
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

std::wstring FinalPathOf(const std::wstring& path) {
  framework::unique_hfile handle(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return handle ? FinalPathOf(handle.get()) : std::wstring();
}

// Windows shows a link as a reparse point. Wine shows a link made on the host as the file it points
// to; opened, that file's final path then names another file than the one asked for.
bool IsLinkElsewhere(const std::wstring& path) {
  std::wstring file = FinalPathOf(path);
  std::wstring folder = FinalPathOf(OpenableFolder(FolderOf(path)));
  if (file.empty() || folder.empty()) return false;
  if (folder.back() == L'\\') folder.pop_back();  // a drive's root
  std::wstring asked(MAX_PATH, L'\0');
  DWORD length = GetLongPathNameW(path.c_str(), asked.data(), static_cast<DWORD>(asked.size()));
  asked = length > 0 && length < asked.size() ? asked.substr(0, length) : path;
  return !SameName(FolderOf(file), folder) || !SameName(FileNameOf(file), FileNameOf(asked));
}

// Writing "through" a link would put the report somewhere else than the path says; a folder cannot
// take its place.
DWORD CheckTarget(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return ERROR_SUCCESS;
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return ERROR_ACCESS_DENIED;
  return IsLinkElsewhere(path) ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool HasSize(const std::wstring& path, size_t bytes) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
  return ((static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow) == bytes;
}

// One target of a set: its new bytes (none for a stale file), the temporary file that holds them and
// where the old file waits until the set is complete. Every name is made before anything is moved,
// so that nothing can fail for want of memory halfway.
struct Target {
  std::wstring path;
  std::string_view bytes;
  bool stale = false;
  ScratchFile fresh;
  std::wstring aside;
  bool movedAside = false;
  bool placed = false;
};

// The moves of one replacement, undone in reverse order unless the whole set is in place.
class Replacement {
 public:
  explicit Replacement(std::vector<Target>& targets) : targets_(targets) {}
  ~Replacement() {
    if (!committed_) RollBack();
  }
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  DWORD MoveAside(Target& t) {
    if (!Exists(t.path)) return ERROR_SUCCESS;
    if (!MoveFileExW(t.path.c_str(), t.aside.c_str(), MOVEFILE_WRITE_THROUGH)) return GetLastError();
    t.movedAside = true;
    return ERROR_SUCCESS;
  }
  // No replacing: the old file has been moved aside, so anything at the name now is not ours to take.
  DWORD PutInPlace(Target& t) {
    if (!MoveFileExW(t.fresh.path().c_str(), t.path.c_str(), MOVEFILE_WRITE_THROUGH)) {
      DWORD error = GetLastError();
      return error == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS : error;
    }
    t.fresh.Release();
    t.placed = true;
    return ERROR_SUCCESS;
  }
  // The set is complete: the old files go.
  void Commit() {
    committed_ = true;
    for (Target& t : targets_) {
      if (t.movedAside && !DeleteFileW(t.aside.c_str())) Trace(L"an old file stays set aside as ", t.aside);
    }
  }

 private:
  void RollBack() noexcept {
    for (auto it = targets_.rbegin(); it != targets_.rend(); ++it) {
      if (it->placed) DeleteFileW(it->path.c_str());
      if (it->movedAside && !MoveFileExW(it->aside.c_str(), it->path.c_str(), MOVEFILE_WRITE_THROUGH)) {
        // Never lost: the old file keeps its bytes under the set-aside name.
        Trace(L"an old file could not be put back and stays as ", it->aside);
      }
    }
  }

  std::vector<Target>& targets_;
  bool committed_ = false;
};

}  // namespace

std::wstring FullPathOf(const std::wstring& path) {
  if (path.empty()) return {};
  DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return {};
  std::wstring full(needed, L'\0');
  DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return {};
  full.resize(length);
  return full;
}

DWORD ReplaceFilesTogether(const std::vector<NewFile>& files, const std::vector<std::wstring>& stale) {
  std::vector<Target> targets(files.size() + stale.size());
  for (size_t i = 0; i < targets.size(); ++i) {
    Target& t = targets[i];
    t.stale = i >= files.size();
    t.path = FullPathOf(t.stale ? stale[i - files.size()] : files[i].path);
    if (t.path.empty() || FileNameOf(t.path).empty()) return ERROR_INVALID_NAME;
    if (!t.stale) t.bytes = files[i].bytes;
    if (DWORD error = CheckTarget(t.path)) return error;
    t.aside = ScratchNameNextTo(t.path, L".old");
  }
  for (Target& t : targets) {
    if (t.stale) continue;
    if (DWORD error = t.fresh.Write(ScratchNameNextTo(t.path, L".tmp"), t.bytes)) return error;
  }
  Replacement replacement(targets);
  for (Target& t : targets) {
    if (DWORD error = replacement.MoveAside(t)) return error;
  }
  for (Target& t : targets) {
    if (t.stale) continue;
    if (DWORD error = replacement.PutInPlace(t)) return error;
    // Answer success only for a file that is there with every byte.
    if (!HasSize(t.path, t.bytes.size())) return ERROR_WRITE_FAULT;
  }
  replacement.Commit();
  return ERROR_SUCCESS;
}

DWORD WriteFileAtomically(const std::wstring& requestedPath, std::string_view bytes, ExistingFile existing) {
  if (existing == ExistingFile::Replace) return ReplaceFilesTogether({{requestedPath, bytes}});
  std::wstring path = FullPathOf(requestedPath);
  if (path.empty() || FileNameOf(path).empty()) return ERROR_INVALID_NAME;
  if (Exists(path)) return CheckTarget(path) != ERROR_SUCCESS ? ERROR_ACCESS_DENIED : ERROR_ALREADY_EXISTS;
  ScratchFile fresh;
  if (DWORD error = fresh.Write(ScratchNameNextTo(path, L".tmp"), bytes)) return error;
  // Without MOVEFILE_REPLACE_EXISTING the rename fails if a file appeared at the name meanwhile.
  if (!MoveFileExW(fresh.path().c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS ? ERROR_ALREADY_EXISTS : error;
  }
  fresh.Release();
  return HasSize(path, bytes.size()) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

bool ReadWholeFile(const std::wstring& path, std::string& bytes) {
  framework::unique_hfile file(
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > (1LL << 30)) return false;
  bytes.resize(static_cast<size_t>(size.QuadPart));
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD read = 0;
    if (!ReadFile(file.get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &read, nullptr) ||
        read == 0) {
      return false;
    }
    done += read;
  }
  return true;
}

}  // namespace report
