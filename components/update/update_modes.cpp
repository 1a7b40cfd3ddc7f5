/*
 * Turns settings and program arguments into the inputs of a background job and maps the job's
 * outcome to a return code and, for an installation, a message. Both entry points go through the
 * same preparation, add their own time limits, start the worker and read its result only once the
 * job has signalled that it is done. The check discards every failure silently, while the
 * installation reports failures through one path. Preparation failures have no job result, so the
 * message code receives a null pointer for them.
 */
#include "components/update/update_modes.h"

#include <windows.h>

#include <memory>

#include "components/update/TVRUpdate.h"
#include "components/update/feed_settings.h"
#include "components/update/operator_messages.h"
#include "components/update/progress_window.h"
#include "components/update/update_job.h"

namespace tvrupdate {
namespace {

// The start-up check must never hold the program up for long, whatever the feed does.
constexpr FetchLimits kCheckLimits{3000, 3000, 3000, 3000, 0};
// Milliseconds for the manifest and signature together. The caller waits 1000 more, so the check
// gives up after about 6 seconds.
constexpr DWORD kCheckDeadlineMs = 5000;
// An installation the operator watches and can cancel.
constexpr FetchLimits kInstallManifestLimits{10000, 10000, 15000, 15000, 0};
// The job sets maxBytes itself before each transfer; for the installer it is the size in the
// signed manifest.
constexpr FetchLimits kInstallerLimits{10000, 10000, 15000, 30000, 0};

// The job's inputs from the settings and the program's arguments, or the reason they cannot be had.
struct Preparation {
  // 0 means the inputs are usable; with another value they stay at their defaults and must not be
  // given to a job.
  int reason = 0;
  JobInputs inputs;
  std::wstring keyPath;
  // The address as configured, stored before it is parsed so that a refused address can still be
  // quoted.
  std::wstring feedText;
};

// The first failing test decides the reason, so the order matters: the settings are read only once
// the arguments are good. Limits, deadline and download flag are left for the caller to fill in.
Preparation prepare(const UpdateRequest& request) {
  Preparation prepared;
  auto keyPath = UpdateKeyPath(request.productName);
  auto product = ParseProductNumber(request.productNumber);
  auto version = ParseVersion(request.version);
  if (!keyPath || !product || !version) {
    prepared.reason = TVRUPDATE_REASON_BAD_ARGUMENTS;
    return prepared;
  }
  prepared.keyPath = *keyPath;
  FeedSettings settings = ReadFeedSettings(*keyPath);
  if (!settings.feedUrl) {
    prepared.reason = TVRUPDATE_REASON_NO_FEED;
    return prepared;
  }
  prepared.feedText = *settings.feedUrl;
  auto feed = ParseFeedAddress(*settings.feedUrl);
  if (!feed) {
    prepared.reason = TVRUPDATE_REASON_FEED_NOT_ALLOWED;
    return prepared;
  }
  // A missing key and an unreadable one both end as nullopt and give the same reason.
  auto key = settings.publicKey ? ParsePublicKey(*settings.publicKey) : std::nullopt;
  if (!key) {
    prepared.reason = TVRUPDATE_REASON_NO_PUBLIC_KEY;  // without the key nothing is ever installed
    return prepared;
  }
  prepared.inputs.feed = *feed;
  prepared.inputs.key = *key;
  prepared.inputs.product = *product;
  prepared.inputs.programVersion = *version;
  return prepared;
}

// Redirects are tested first because they need their own explanation although they carry a status
// too. Any other nonzero status is shown as a number: 404 gives "status 404", and the sentence for
// NotFound is reached only when httpStatus is 0.
std::wstring fetchProblem(const FetchResult& fetch) {
  if (fetch.status == FetchStatus::Redirected) {
    return L"The server answered with status " + std::to_wstring(fetch.httpStatus) +
           L", a redirect to another address. Redirects are not followed: updates come only from the address "
           L"that is set.";
  }
  if (fetch.httpStatus != 0) return L"The server answered with status " + std::to_wstring(fetch.httpStatus) + L".";
  if (fetch.status == FetchStatus::NotFound) return L"The file is not there.";
  if (fetch.status == FetchStatus::TooLarge) return L"The file is larger than it may be.";
  if (fetch.error != 0) return ErrorText(fetch.error);
  return L"The transfer did not complete.";
}

// The message for a reason, with what the operator or the administrator can do about it.
std::wstring messageFor(int reason, const Preparation& prepared, const JobResult* result,
                        const UpdateRequest& request) {
  const std::wstring where = L"HKEY_LOCAL_MACHINE\\" + prepared.keyPath;
  const std::wstring& feed = prepared.feedText;
  switch (reason) {
    case TVRUPDATE_REASON_BAD_ARGUMENTS:
      return L"The version or the product number of this program cannot be read, so no update can be looked for.";
    case TVRUPDATE_REASON_NO_FEED:
      return L"No update source is set up for this computer.\n\nAn administrator sets it as \"FeedUrl\" under " +
             where + L".";
    case TVRUPDATE_REASON_FEED_NOT_ALLOWED:
      return L"The update source \"" + feed +
             L"\" is not allowed.\n\nUpdates are taken only from an https:// address, from http://localhost, or "
             L"from a local or network folder.";
    case TVRUPDATE_REASON_NO_PUBLIC_KEY:
      return L"No valid key for checking updates is set up (\"FeedPublicKey\" under " + where +
             L").\n\nWithout it no update is installed. Please ask your administrator.";
    case TVRUPDATE_REASON_FEED_UNREACHABLE:
      // This reason comes only from a job that ran, so result is not null here.
      return L"The update source could not be reached:\n" + feed + L"\n\n" + fetchProblem(result->fetch);
    case TVRUPDATE_REASON_BAD_SIGNATURE:
      // The job also gives this reason when the signature file is missing or larger than 1024
      // bytes.
      return L"The update information at " + feed +
             L" is not signed with the configured key.\n\nNothing was downloaded or installed.";
    case TVRUPDATE_REASON_INVALID_MANIFEST:
      return L"The update information at " + feed + L" is not in the expected form.\n\nNothing was installed.";
    case TVRUPDATE_REASON_OTHER_PRODUCT:
      return L"The update source " + feed + L" offers an update for another product.\n\nNothing was installed.";
    case TVRUPDATE_REASON_UP_TO_DATE:
      return request.productName + L" " + request.version + L" is up to date.";
    case TVRUPDATE_REASON_DOWNLOAD_FAILED:
      // The saving error goes first: if the file could not be created, fetch still describes the
      // signature's successful transfer.
      return L"The installer " + result->manifest.installer + L" could not be downloaded from " + feed + L".\n\n" +
             (result->error != 0 ? ErrorText(result->error) : fetchProblem(result->fetch));
    case TVRUPDATE_REASON_VERIFICATION_FAILED:
      return L"The downloaded installer " + result->manifest.installer +
             L" does not match the signed update information (its size or its SHA-256 differs).\n\nIt was deleted and "
             L"not started.";
    default:
      return L"The update could not be carried out: the system is short of memory or resources.";
  }
}

UINT iconFor(int reason) {
  switch (reason) {
    case TVRUPDATE_REASON_UP_TO_DATE:
      return MB_ICONINFORMATION;
    case TVRUPDATE_REASON_NO_FEED:
    case TVRUPDATE_REASON_FEED_UNREACHABLE:
      return MB_ICONWARNING;
    default:
      return MB_ICONERROR;
  }
}

// Returns TVRUPDATE_NOTHING in every case, so a caller can report and leave in one statement.
int tell(HWND owner, int reason, const std::wstring& text, const UpdateRequest& request) {
  TellOperator(owner, reason, text, request.productName, MB_OK | iconFor(reason));
  return TVRUPDATE_NOTHING;
}

}  // namespace

int CheckForUpdate(const UpdateRequest& request) {
  Preparation prepared = prepare(request);
  if (prepared.reason != 0) return TVRUPDATE_NOTHING;
  prepared.inputs.manifestLimits = kCheckLimits;
  // An absolute tick shared by both transfers: if the manifest takes 4 seconds, the signature has
  // 1 left.
  prepared.inputs.deadlineTick = ::GetTickCount64() + kCheckDeadlineMs;
  auto job = std::make_shared<UpdateJob>(std::move(prepared.inputs));
  if (!UpdateJob::Start(job)) return TVRUPDATE_NOTHING;
  // A little beyond the transfers' own deadline; past it the worker is left to end on its own.
  if (::WaitForSingleObject(job->Done(), kCheckDeadlineMs + 1000) != WAIT_OBJECT_0) {
    job->Cancel();
    return TVRUPDATE_NOTHING;
  }
  // download was left false, so reason 0 means only that a validly signed, newer version for this
  // product is offered.
  return job->Result().reason == 0 ? TVRUPDATE_AVAILABLE : TVRUPDATE_NOTHING;
}

int InstallUpdate(const UpdateRequest& request) {
  HWND owner = ::GetActiveWindow();
  Preparation prepared = prepare(request);
  if (prepared.reason != 0)
    return tell(owner, prepared.reason, messageFor(prepared.reason, prepared, nullptr, request), request);

  // deadlineTick stays 0, so the installation has no overall deadline, only the limits of each
  // transfer and the operator's cancelling.
  prepared.inputs.download = true;
  prepared.inputs.manifestLimits = kInstallManifestLimits;
  prepared.inputs.installerLimits = kInstallerLimits;
  // Only inputs is moved from; keyPath and feedText are still needed for the messages below.
  auto job = std::make_shared<UpdateJob>(std::move(prepared.inputs));
  ProgressWindow progress(owner, request.productName, *job);
  // The window comes first: if it cannot be created, no worker is started.
  if (!progress.Create() || !UpdateJob::Start(job)) {
    progress.Close();
    return tell(owner, TVRUPDATE_REASON_INTERNAL_ERROR,
                messageFor(TVRUPDATE_REASON_INTERNAL_ERROR, prepared, nullptr, request), request);
  }
  if (!progress.RunUntilDone()) return TVRUPDATE_NOTHING;  // cancelled: the worker removes what it saved
  progress.Close();

  JobResult& result = job->Result();
  // Tested before the reason, because a cancelled job also carries a failure reason, which would
  // otherwise be reported as an error.
  if (result.cancelled) return TVRUPDATE_NOTHING;
  if (result.reason != 0)
    return tell(owner, result.reason, messageFor(result.reason, prepared, &result, request), request);
  DWORD error = 0;
  if (!result.installer || !result.installer->Start(error)) {
    // Without an installer object there is no path to show, so the name from the manifest is used.
    std::wstring path = result.installer ? result.installer->Path() : result.manifest.installer;
    return tell(owner, TVRUPDATE_REASON_START_FAILED,
                L"The installer could not be started:\n" + path + L"\n\n" + ErrorText(error), request);
  }
  return TVRUPDATE_INSTALLER_STARTED;
}

}  // namespace tvrupdate
