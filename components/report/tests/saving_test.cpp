// Saving under hostile and unlucky conditions: a viewer holding the old certificate open, another
// program saving to the same name at the same moment, deep trees, long and odd names, handles of
// another instance. Whatever happens, the XML report and its certificate on disk belong together, and
// an answer of 1 means both are there.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "components/report/component_options.h"
#include "components/report/file_names.h"
#include "components/report/sha256.h"
#include "components/report/tests/component_fixture.h"
#include "components/report/text_encoding.h"
#include "framework/unique_resource.h"
#include "testing/scoped_registry.h"

namespace {

using namespace report_test;

// The certificate names the digest of the XML report beside it.
bool CertificateMatches(const std::wstring& xmlPath) {
  std::string xml = ReadFileBytes(xmlPath);
  std::string pdf = ReadFileBytes(report::WithExtension(xmlPath, L".pdf"));
  return !xml.empty() && pdf.find(report::ToUtf8(report::Sha256Hex(xml))) != std::string::npos;
}

std::wstring HelperPath() { return BinFolder() + L"\\report_test_helper.exe"; }

// Runs the helper program without waiting for it; ends it if the test leaves early.
class Helper {
 public:
  explicit Helper(const std::wstring& arguments) {
    std::wstring command = L"\"" + HelperPath() + L"\" " + arguments;
    STARTUPINFOW startup{sizeof startup};
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
      process_.reset(process.hProcess);
      framework::unique_handle thread(process.hThread);
    }
  }
  ~Helper() {
    if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) TerminateProcess(process_.get(), 99);
  }
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  bool started() const { return static_cast<bool>(process_); }
  DWORD ExitCode(DWORD timeoutMs = 60000) {
    if (!process_ || WaitForSingleObject(process_.get(), timeoutMs) != WAIT_OBJECT_0) return 1000;
    DWORD code = 1000;
    GetExitCodeProcess(process_.get(), &code);
    return code;
  }

 private:
  framework::unique_handle process_;
};

// A named event for the helper; the name is unique to the test process.
class NamedEvent {
 public:
  explicit NamedEvent(const std::wstring& purpose)
      : name_(L"report-test-" + purpose + L"-" + std::to_wstring(GetCurrentProcessId())),
        event_(CreateEventW(nullptr, TRUE, FALSE, name_.c_str())) {}
  const std::wstring& name() const { return name_; }
  HANDLE get() const { return event_.get(); }

 private:
  std::wstring name_;
  framework::unique_handle event_;
};

// A viewer holds the old certificate open (or a folder stands at its name): the new report is not
// saved beside it, the old pair stays as it was, and the answer is 0, so that the program saves the
// report under a new name. Once the viewer lets go, the same name takes the new pair.
TEST_F(RegisteredComponent, ACertificateThatCannotBeReplacedLeavesTheOldPairAndAnswersZero) {
  testing_support::ScopedRegistry registry;  // default options: the PDF twin is on
  const std::wstring xml = Output(L"held.xml"), pdf = Output(L"held.pdf");
  long saved = 0;
  ASSERT_EQ(report().SetValue(L"state", L"first"), S_OK);
  ASSERT_EQ(report().SaveTo(xml, saved), S_OK);
  const std::string oldXml = ReadFileBytes(xml), oldPdf = ReadFileBytes(pdf);

  NamedEvent ready(L"viewer-ready"), release(L"viewer-release");
  Helper viewer(L"hold \"" + pdf + L"\" " + ready.name() + L" " + release.name());
  ASSERT_TRUE(viewer.started());
  ASSERT_EQ(WaitForSingleObject(ready.get(), 30000), WAIT_OBJECT_0);
  ASSERT_EQ(report().SetValue(L"state", L"second"), S_OK);
  saved = -1;
  EXPECT_EQ(report().SaveTo(xml, saved), S_FALSE);
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(ReadFileBytes(xml), oldXml);
  EXPECT_EQ(ReadFileBytes(pdf), oldPdf);
  SetEvent(release.get());
  EXPECT_EQ(viewer.ExitCode(), 0u);
  ASSERT_EQ(report().SaveTo(xml, saved), S_OK);
  EXPECT_EQ(saved, 1);
  EXPECT_NE(ReadFileBytes(xml), oldXml);
  EXPECT_TRUE(CertificateMatches(xml));

  ASSERT_TRUE(CreateDirectoryW(Output(L"folder-twin.pdf").c_str(), nullptr));
  EXPECT_EQ(report().SaveTo(Output(L"folder-twin.xml"), saved), S_FALSE);
  EXPECT_EQ(saved, 0);
  EXPECT_FALSE(FileExists(Output(L"folder-twin.xml")));

  // Without certificates, none of an earlier report stays beside the new one.
  ASSERT_EQ(report().SaveTo(Output(L"twin-switched-off.xml"), saved), S_OK);
  ASSERT_TRUE(FileExists(Output(L"twin-switched-off.pdf")));
  ASSERT_TRUE(report::SaveOptions(HKEY_CURRENT_USER, {false, L""}));
  ASSERT_EQ(report().SaveTo(Output(L"twin-switched-off.xml"), saved), S_OK);
  EXPECT_FALSE(FileExists(Output(L"twin-switched-off.pdf")));
}

// Sixteen instances, half of them in another program, save to one name at the same moment, again and
// again: every save is answered 1, and the pair on disk is always that of one save.
TEST_F(RegisteredComponent, SavesToOneNameFromTwoProgramsAtOnceLeaveOnePair) {
  constexpr int kInstancesEach = 8, kSaves = 3, kRuns = 6;
  const std::wstring xml = Output(L"contended.xml");
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE(run);
    NamedEvent ready(L"savers-ready-" + std::to_wstring(run)), start(L"savers-start-" + std::to_wstring(run));
    Helper other(L"save \"" + xml + L"\" " + std::to_wstring(kInstancesEach) + L" " + std::to_wstring(kSaves) + L" " +
                 ready.name() + L" " + start.name() + L" other");
    ASSERT_TRUE(other.started());
    std::atomic<int> failures{0}, waiting{0};
    std::vector<std::thread> savers;
    for (int i = 0; i < kInstancesEach; ++i) {
      savers.emplace_back([&, i] {
        ComApartment apartment;
        ComPtr<IUnknown> object;
        if (FAILED(CoCreateInstance(kClassId, nullptr, CLSCTX_INPROC_SERVER, kInterfaceId, object.put_void()))) {
          failures += kSaves;
          ++waiting;
          return;
        }
        ++waiting;
        WaitForSingleObject(start.get(), 30000);
        ReportByIndex saver(object.get());
        for (int n = 0; n < kSaves; ++n) {
          long saved = 0;
          saver.SetValue(L"writer", L"test-" + std::to_wstring(i) + L"-" + std::to_wstring(n));
          if (saver.SaveTo(xml, saved) != S_OK || saved != 1) ++failures;
        }
      });
    }
    EXPECT_EQ(WaitForSingleObject(ready.get(), 30000), WAIT_OBJECT_0);
    while (waiting < kInstancesEach) Sleep(1);
    SetEvent(start.get());
    for (std::thread& t : savers) t.join();
    EXPECT_EQ(failures, 0) << "saves of this program not answered 1";
    EXPECT_EQ(other.ExitCode(), 0u) << "saves of the other program not answered 1";
    EXPECT_TRUE(CertificateMatches(xml));
  }
}

// A tree far deeper than any report: written without deep recursion, in a file whose size grows with
// the number of nodes only.
TEST_F(RegisteredComponent, SavesATreeOfTenThousandLevels) {
  testing_support::ScopedRegistry registry;
  constexpr int kDepth = 10000;
  std::wstring node;
  ASSERT_EQ(report().GetRootNode(node), S_OK);
  for (int level = 0; level < kDepth; ++level) ASSERT_EQ(report().AddChild(node, L"n", node), S_OK);
  ASSERT_EQ(report().AddValue(node, L"string", L"deepest", L"here"), S_OK);
  // Not among the files the host checks: the schema tools refuse trees this deep.
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring xml = std::wstring(temp) + L"deep-tree-" + std::to_wstring(GetCurrentProcessId()) + L".xml";
  long saved = 0;
  ASSERT_EQ(report().SaveTo(xml, saved), S_OK);
  EXPECT_EQ(saved, 1);
  std::string text = ReadFileBytes(xml);
  EXPECT_LT(text.size(), static_cast<size_t>(kDepth) * 200) << "bytes for " << kDepth << " nodes";
  size_t opened = 0, closed = 0;
  for (size_t at = 0; (at = text.find("<node ", at)) != std::string::npos; ++at) ++opened;
  for (size_t at = 0; (at = text.find("</node>", at)) != std::string::npos; ++at) ++closed;
  EXPECT_EQ(opened, static_cast<size_t>(kDepth));
  EXPECT_EQ(closed, static_cast<size_t>(kDepth));
  EXPECT_NE(text.find("<string name=\"deepest\">here</string>"), std::string::npos);
  EXPECT_TRUE(CertificateMatches(xml));
  DeleteFileW(xml.c_str());
  DeleteFileW(report::WithExtension(xml, L".pdf").c_str());
}

// Every name MakeFileName gives can be saved with its certificate and delivered to the outbox again
// and again: long ones, device names, halves of surrogate pairs. (Names beyond ASCII stay shorter here:
// Wine keeps file names in UTF-8 on a host that allows 255 bytes, not 255 characters as Windows does.)
TEST_F(RegisteredComponent, EveryNameItMakesCanBeSavedWithItsTwinAndDeliveredTwice) {
  testing_support::ScopedRegistry registry;  // no mail client: the outbox
  const std::wstring proposals[] = {
      std::wstring(243, L'a'),
      std::wstring(244, L'b'),
      std::wstring(245, L'c'),
      std::wstring(249, L'd') + L".xml",
      std::wstring(300, L'e'),
      std::wstring(40, L'\u00e9') + std::wstring(100, L'f'),
      L"CONIN$",
      L"COM\u00b9.xml",
      L"half\xD800pair",
  };
  for (const std::wstring& proposal : proposals) {
    SCOPED_TRACE(proposal.size());
    std::wstring file;
    ASSERT_EQ(report().MakeFileName(Output(proposal), L"xml", file), S_OK);
    long saved = 0;
    EXPECT_EQ(report().SaveTo(file, saved), S_OK);
    EXPECT_EQ(saved, 1);
    const std::wstring pdf = report::WithExtension(file, L".pdf");
    EXPECT_TRUE(CertificateMatches(file));
    EXPECT_EQ(report().Deliver(L"qa@example.com", L"Perimo", pdf), S_OK);
    EXPECT_EQ(report().Deliver(L"qa@example.com", L"Perimo", pdf), S_OK);
    const std::wstring stem = report::WithExtension(report::FileNameOf(file), L"");
    EXPECT_TRUE(FileExists(Output(L"Outbox\\" + report::OutboxMessageName(stem, 1))));
    EXPECT_TRUE(FileExists(Output(L"Outbox\\" + report::OutboxMessageName(stem, 2))));
  }
}

// A handle of one instance means nothing to another: it is refused, never taken for the node of the
// same number there.
TEST_F(RegisteredComponent, RefusesTheNodeHandlesOfAnotherInstance) {
  ComPtr<IUnknown> otherObject;
  ASSERT_HRESULT_SUCCEEDED(
      CoCreateInstance(kClassId, nullptr, CLSCTX_INPROC_SERVER, kInterfaceId, otherObject.put_void()));
  ReportByIndex other(otherObject.get());
  std::wstring mine, theirs, child, theirRoot;
  ASSERT_EQ(report().CreateNode(L"disks", mine), S_OK);
  ASSERT_EQ(other.CreateNode(L"disks", theirs), S_OK);
  ASSERT_EQ(other.GetRootNode(theirRoot), S_OK);
  EXPECT_NE(mine, theirs);
  EXPECT_EQ(report().AddChild(theirs, L"intruder", child), E_INVALIDARG);
  EXPECT_EQ(report().AddValue(theirs, L"string", L"intruder", L"x"), E_INVALIDARG);
  EXPECT_EQ(report().AddValue(theirRoot, L"string", L"intruder", L"x"), E_INVALIDARG);
  EXPECT_EQ(report().AddChild(mine, L"disk", child), S_OK);
  long saved = 0;
  ASSERT_EQ(report().SaveTo(Output(L"no-intruder.xml"), saved), S_OK);
  EXPECT_EQ(ReadFileBytes(Output(L"no-intruder.xml")).find("intruder"), std::string::npos);
}

}  // namespace
