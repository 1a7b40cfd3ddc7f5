// The downloaded installer: written into a fresh download folder (download_folder.h) through a handle
// nobody shares, checked against the manifest through a handle that denies writing and deleting to
// everyone else, and started through that path while the handle is still held, so that the file
// started is the file checked. Unless it was started, the file and its folder are removed again when
// the object goes; a started installer's folder goes at the next look at the feed.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "components/update/fetch.h"
#include "components/update/manifest.h"
#include "framework/unique_resource.h"

namespace tvrupdate {

enum class VerifyOutcome { Verified, WrongSize, WrongHash, ReadFailed };

class InstallerFile final : public FetchSink {
 public:
  InstallerFile() = default;
  ~InstallerFile() override;
  InstallerFile(const InstallerFile&) = delete;
  InstallerFile& operator=(const InstallerFile&) = delete;

  // Makes the fresh folder and creates the file in it for writing; false with the system's error.
  bool Create(const std::wstring& fileName, DWORD& error);
  bool Write(const void* data, std::size_t size) override;

  // Ends writing and reopens the file for reading with only read sharing; then checks its length and
  // its SHA-256 through that handle. The handle stays open until the object goes.
  VerifyOutcome Verify(std::uint64_t size, const Sha256Digest& sha256);

  // Starts the verified file by its full quoted path, in its own folder. An installer that asks for
  // administrator rights is started through the system's elevation prompt, by the same full path.
  // On success the file and its folder are left for the installer.
  bool Start(DWORD& error);

  // The system's error of the write that failed.
  DWORD WriteError() const { return writeError_; }
  const std::wstring& Path() const { return path_; }
  const std::wstring& Folder() const { return folder_; }

 private:
  std::wstring folder_;
  std::wstring path_;
  framework::unique_hfile writing_;
  framework::unique_hfile verified_;
  bool started_ = false;
  DWORD writeError_ = 0;
};

}  // namespace tvrupdate
