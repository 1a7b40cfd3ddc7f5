// The component as the program and scripts reach it: registered with regsvr32, created by its class
// and interface ids, and called by index through its table of operations.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "components/engine/algorithms.h"
#include "components/report/atomic_file.h"
#include "components/report/component_options.h"
#include "components/report/elevation.h"
#include "components/report/module.h"
#include "components/report/registration.h"
#include "components/report/report_component.h"
#include "components/report/sha256.h"
#include "components/report/tests/component_fixture.h"
#include "components/report/tests/vtable_client.h"
#include "components/report/text_encoding.h"
#include "framework/unique_resource.h"
#include "testing/scoped_registry.h"

namespace {

using namespace report_test;

// Ampersand, less-than, a quote, a control character and letters beyond ASCII.
const std::wstring kAwkwardText =
    L"M\u00fcller & S\u00f6hne <GmbH> \"Stra\u00dfe\" \x0001"
    L"caf\u00e9";
// The same text without its control character, which XML 1.0 cannot hold. The literal above is
// split after \x0001 because the letters "caf" are hexadecimal digits and would be read as part of
// the escape.
const std::wstring kAwkwardTextAsKept = L"M\u00fcller & S\u00f6hne <GmbH> \"Stra\u00dfe\" caf\u00e9";

TEST(ReportRegistration, Regsvr32RegistersWhereWineSaysAndUnregistersEverything) {
  // Wine counts its user as elevated in some checks; the server follows what the token says.
  HKEY root = report::IsProcessElevated() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  printf("Token elevated: %d, so regsvr32 registers under %s\n", report::IsProcessElevated(),
         root == HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER");

  ASSERT_EQ(RunRegsvr32(L"/s"), 0u);
  // Every key must be present under the expected root; a partial registration gives a smaller
  // count.
  EXPECT_EQ(RegisteredKeysIn(root), static_cast<int>(report::RegisteredKeys().size()));

  ASSERT_EQ(RunRegsvr32(L"/u /s"), 0u);
  // Both roots are checked, whichever one was used, so a removal that looks in the wrong place is
  // noticed.
  EXPECT_EQ(RegisteredKeysIn(HKEY_CURRENT_USER), 0);
  EXPECT_EQ(RegisteredKeysIn(HKEY_LOCAL_MACHINE), 0);
  ComApartment com;
  IUnknown* object = nullptr;
  EXPECT_EQ(CoCreateInstance(kClassId, nullptr, CLSCTX_INPROC_SERVER, kInterfaceId, reinterpret_cast<void**>(&object)),
            REGDB_E_CLASSNOTREG);
}

// The calls of one erasure report in the order the program makes them.
void BuildProgramReport(ReportByIndex report, const std::wstring& serial) {
  // A failed ASSERT leaves this function only, not the test that called it. The report comes by
  // value, but it is an index-calling wrapper around the same object, so the test sees the nodes
  // added here.
  ASSERT_EQ(report.Initialize(L"Perimo", L"3.1.0.27"), S_OK);
  ASSERT_EQ(report.SetValue(L"erasure_person", kAwkwardText), S_OK);
  // Neither section exists yet: the path creates "fields" and, below it, "extra_order". The later
  // call on "fields" alone finds the section made here.
  ASSERT_EQ(report.SetFieldValue(L"fields\\extra_order", L"title", L"Order"), S_OK);
  ASSERT_EQ(report.SetFieldValue(L"fields\\extra_order", L"value", kAwkwardText), S_OK);
  ASSERT_EQ(report.SetFieldValue(L"fields", L"info_customer", L"ACME"), S_OK);
  std::wstring root, disks, target, disk, ident;
  ASSERT_EQ(report.GetRootNode(root), S_OK);
  // Looking for a name that does not exist yet is no error: the answer is S_OK with an empty
  // handle, which tells the caller to create the node.
  ASSERT_EQ(report.FindNode(L"disks", disks), S_OK);
  ASSERT_EQ(disks, L"");
  ASSERT_EQ(report.CreateNode(L"disks", disks), S_OK);
  ASSERT_EQ(report.AddChild(root, L"target", target), S_OK);
  ASSERT_EQ(report.AddChild(disks, L"disk", disk), S_OK);
  ASSERT_EQ(report.AddChild(target, L"device_identification", ident), S_OK);
  // Empty text is accepted for a string value; only an empty name is refused.
  for (const wchar_t* name : {L"port", L"path", L"target", L"lun"}) {
    ASSERT_EQ(report.AddValue(ident, L"string", name, L""), S_OK);
  }
  ASSERT_EQ(report.AddValue(ident, L"string", L"device_id", L"0"), S_OK);
  struct {
    const wchar_t *type, *name;
    std::wstring value;
  } const driveValues[] = {{L"string", L"type", L"disk"},          {L"string", L"model", L"Cruzer Blade"},
                           {L"string", L"vendor", kAwkwardText},   {L"string", L"serial", serial},
                           {L"string", L"interface_type", L"USB"}, {L"uint", L"capacity", L"16008609792"},
                           {L"uint", L"sectors", L"31266816"}};
  // The drive is described twice, once in the target below the root and once in the disk below
  // "disks", so each value is added to both.
  for (const auto& v : driveValues) {
    ASSERT_EQ(report.AddValue(target, v.type, v.name, v.value), S_OK);
    ASSERT_EQ(report.AddValue(disk, v.type, v.name, v.value), S_OK);
  }
  // The figures agree with each other: 31266816 sectors of 512 bytes are the capacity of
  // 16008609792 bytes, and the cleaned sectors are twice 31266816.
  ASSERT_EQ(report.AddValue(root, L"uint", L"cleaned_sectors", L"62533632"), S_OK);
  ASSERT_EQ(report.AddValue(target, L"uint", L"blocksize", L"512"), S_OK);
  ASSERT_EQ(report.AddValue(disk, L"uint", L"blocksize", L"512"), S_OK);
  std::wstring standard;
  ASSERT_EQ(report.GetStandardName(100, standard), S_OK);
  const std::pair<const wchar_t*, std::wstring> rootValues[] = {{L"erasure_id", L"1"},  // uint below
                                                                {L"state", L"Successful"},
                                                                {L"elapsed_time", L"00:12:34"},
                                                                {L"start_time", L"2026-12-20T22:00:00+0100"},
                                                                {L"end_time", L"2026-12-20T22:12:34+0100"},
                                                                {L"timestamp", L"2026-12-20T22:12:34+0100"},
                                                                {L"erasure_standard_name", standard}};
  for (const auto& [name, value] : rootValues) {
    // The name is compared as a wstring because comparing two wchar_t pointers would compare
    // addresses. Of these values only erasure_id goes in as a uint.
    ASSERT_EQ(report.AddValue(root, name == std::wstring(L"erasure_id") ? L"uint" : L"string", name, value), S_OK);
  }
  std::wstring os;
  ASSERT_EQ(report.GetSection(L"operating_system", os), S_OK);
  ASSERT_EQ(report.AddValue(os, L"string", L"computer_name", L"WORKSTATION-7"), S_OK);
  ASSERT_EQ(report.AddValue(os, L"string", L"user_name", L"OFFICE\\operator"), S_OK);
  ASSERT_EQ(report.AddValue(os, L"string", L"version", L"10.0.19045"), S_OK);
}

TEST_F(RegisteredComponent, SavesTheProgramsReportWithItsPdfTwin) {
  testing_support::ScopedRegistry registry;  // default options: the PDF twin is on
  BuildProgramReport(report(), L"4C530001230615110432");
  std::wstring file;
  // The colon in the file name becomes an underscore, while the folder part, with any drive colon
  // of its own, comes back unchanged.
  ASSERT_EQ(report().MakeFileName(Output(L"Report 4C530001:2026.xml"), L"xml", file), S_OK);
  EXPECT_EQ(file, Output(L"Report 4C530001_2026.xml"));
  long saved = 0;
  ASSERT_EQ(report().SaveTo(file, saved), S_OK);
  EXPECT_EQ(saved, 1);

  // Read as raw bytes and kept that way for the digest below; the decoded copy serves only the
  // text searches.
  std::string xml = ReadFileBytes(file);
  std::wstring text = report::FromUtf8(xml);
  EXPECT_NE(
      text.find(L"<string name=\"vendor\">M\u00fcller &amp; S\u00f6hne &lt;GmbH&gt; &quot;Stra\u00dfe&quot; caf\u00e9"
                L"</string>"),
      std::wstring::npos);
  EXPECT_NE(text.find(L"<uint name=\"capacity\">16008609792</uint>"), std::wstring::npos);
  EXPECT_NE(text.find(L"product=\"Perimo\" product_version=\"3.1.0.27\""), std::wstring::npos);

  std::string pdf = ReadFileBytes(Output(L"Report 4C530001_2026.pdf"));
  ASSERT_FALSE(pdf.empty());
  // With a start position of 0, rfind can match only at the very beginning, so this is a test for
  // a prefix.
  EXPECT_EQ(pdf.rfind("%PDF-1.4", 0), 0u);
  // The certificate names the report by the digest of its bytes as saved. Any change to the XML
  // after the digest was taken, even of one line ending, would break this match. The digits are
  // searched for in the raw PDF, so they must stand there as plain text.
  EXPECT_NE(pdf.find(report::ToUtf8(report::Sha256Hex(xml))), std::string::npos) << "digest of the saved XML";
  // The host-side check reads the same text back out of both files.
  ASSERT_EQ(report::WriteFileAtomically(Output(L"awkward-text.txt"), report::ToUtf8(kAwkwardTextAsKept)), 0u);
}

TEST_F(RegisteredComponent, FailsBadArgumentsWithAnHresult) {
  std::wstring root, node;
  ASSERT_EQ(report().GetRootNode(root), S_OK);
  // None of these has the form "node:<tag>:<n>" with the document's tag, so each is refused
  // whatever number it carries.
  for (const wchar_t* handle : {L"", L"node:99", L"node:01", L"node:-1", L"disks", L"0"}) {
    EXPECT_EQ(report().AddChild(handle, L"x", node), E_INVALIDARG) << handle;
    EXPECT_EQ(report().AddValue(handle, L"string", L"x", L"y"), E_INVALIDARG) << handle;
  }
  // Type words are matched exactly: a capital letter or a trailing blank is enough for a refusal.
  for (const wchar_t* type : {L"String", L"int", L"", L"uint "}) {
    EXPECT_EQ(report().AddValue(root, type, L"x", L"1"), E_INVALIDARG) << type;
  }
  // The last number is 2^64, one more than a uint can hold. The check after the loop adds 2^64-1,
  // the largest accepted, so the two together fix the limit.
  for (const wchar_t* number : {L"", L"12a", L"-1", L" 1", L"1.5", L"18446744073709551616"}) {
    EXPECT_EQ(report().AddValue(root, L"uint", L"sectors", number), E_INVALIDARG) << number;
  }
  EXPECT_EQ(report().AddValue(root, L"uint", L"sectors", L"18446744073709551615"), S_OK);
  EXPECT_EQ(report().AddValue(root, L"string", L"", L"nameless"), E_INVALIDARG);
  // A name made of nothing but a control character is refused just as an empty one is.
  EXPECT_EQ(report().CreateNode(L"\x0001", node), E_INVALIDARG);
  // Two backslashes in a row leave an empty section name between "fields" and "extra", and the
  // whole path is refused.
  EXPECT_EQ(report().SetFieldValue(L"fields\\\\extra", L"title", L"t"), E_INVALIDARG);
  EXPECT_EQ(report().MakeFileName(Output(L"a.xml"), L"pdf", node), E_INVALIDARG);
  EXPECT_EQ(report().RunSetup(1), E_INVALIDARG);
  // A line break in the address would start a new header line in a mail message, here a second
  // recipient, so the address is refused as a whole.
  EXPECT_EQ(report().Deliver(L"someone@example.com\r\nBcc: other@example.com", L"Perimo", Output(L"a.xml")),
            E_INVALIDARG);

  EXPECT_EQ(report().FindNode(L"never created", node), S_OK);
  EXPECT_EQ(node, L"");
  // These are positions in the table of operations that must answer E_NOTIMPL; 8 + 8 is simply 16.
  // None of them is among the operations that the type library test expects by name, and positions
  // 8 and 13 are in neither list.
  for (int reserved : {8 + 8, 20, 21, 22, 24, 26, 27, 28, 29, 31, 32, 33, 34, 35, 36}) {
    EXPECT_EQ(report().CallPlain(reserved), E_NOTIMPL) << reserved;
  }
}

TEST_F(RegisteredComponent, NamesTheStandardOfEveryEngineMethod) {
  // Runs over the engine's own table, so a method added there is checked without a change here.
  for (const velmorad::AlgorithmInfo& info : velmorad::kAlgorithms) {
    std::wstring name;
    ASSERT_EQ(report().GetStandardName(info.number, name), S_OK);
    EXPECT_EQ(name, info.standardName);
  }
  // A number the engine does not offer still gets a name, so its report is written.
  std::wstring name;
  ASSERT_EQ(report().GetStandardName(57, name), S_OK);
  EXPECT_EQ(name, L"Unknown erasure method (number 57)");
}

TEST_F(RegisteredComponent, AnswersZeroWhenTheFileCannotBeWritten) {
  // Starts at -1 so that the 0 expected below must have been written by the call.
  long saved = -1;
  // A file that cannot be written is reported with S_FALSE, a success code, and a count of 0; only
  // an unusable argument, such as the empty path at the end, gives a failing HRESULT.
  EXPECT_EQ(report().SaveTo(Output(L"no such folder\\report.xml"), saved), S_FALSE);
  EXPECT_EQ(saved, 0);
  // Saving does not create a missing folder.
  EXPECT_FALSE(FileExists(Output(L"no such folder")));
  // A folder now holds the report's name, so no file can be put there. CreateDirectoryW fails for
  // an existing folder, so this relies on the output folder having been cleared at the start of
  // the run.
  ASSERT_TRUE(CreateDirectoryW(Output(L"taken.xml").c_str(), nullptr));
  EXPECT_EQ(report().SaveTo(Output(L"taken.xml"), saved), S_FALSE);
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(report().SaveTo(L"", saved), E_INVALIDARG);
}

TEST_F(RegisteredComponent, NeverOverwritesAReportSavedUnderAPdfNameWithItsCertificate) {
  testing_support::ScopedRegistry registry;
  long saved = 0;
  // Replacing the extension to name the twin would give the report's own path here. The PDF twin
  // is on by default, so the file must still begin as XML after the save.
  ASSERT_EQ(report().SaveTo(Output(L"odd-name.pdf"), saved), S_OK);
  EXPECT_EQ(ReadFileBytes(Output(L"odd-name.pdf")).rfind("<?xml", 0), 0u);
}

TEST_F(RegisteredComponent, ScriptsCallItThroughIDispatch) {
  ComPtr<IDispatch> dispatch;
  ASSERT_HRESULT_SUCCEEDED(object_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(dispatch.put())));
  Bstr method(L"GetStandardName");
  LPOLESTR names[] = {method.get()};
  DISPID id = 0;
  ASSERT_HRESULT_SUCCEEDED(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
  VARIANT argument;
  VariantInit(&argument);
  // The argument has to carry its type, as a script's would: VT_I4 for the method's number.
  argument.vt = VT_I4;
  argument.lVal = velmorad::kDefaultAlgorithm;
  DISPPARAMS params{&argument, nullptr, 1, 0};
  VARIANT result;
  VariantInit(&result);
  ASSERT_HRESULT_SUCCEEDED(
      dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr));
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_STREQ(result.bstrVal, velmorad::FindAlgorithm(velmorad::kDefaultAlgorithm)->standardName);
  // The caller owns the returned string, and VariantClear frees it.
  VariantClear(&result);

  // A refused argument reaches the script as a failure, not as a silent success.
  Bstr addValue(L"AddValue");
  names[0] = addValue.get();
  ASSERT_HRESULT_SUCCEEDED(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
  Bstr node(L"node:42"), type(L"string"), name(L"x"), value(L"y");
  VARIANT arguments[4];  // reverse order
  // Invoke takes arguments last to first: element 0 is the value and element 3 the parent handle,
  // which AddValue has as its first parameter.
  BSTR texts[4] = {value.get(), name.get(), type.get(), node.get()};
  for (int i = 0; i < 4; ++i) {
    VariantInit(&arguments[i]);
    arguments[i].vt = VT_BSTR;
    // The variants only borrow the texts of the Bstr objects above, so they are not cleared
    // afterwards.
    arguments[i].bstrVal = texts[i];
  }
  DISPPARAMS four{arguments, nullptr, 4, 0};
  // Owns the texts that a failing call leaves in its exception information.
  struct ExceptionInfo {
    EXCEPINFO info{};
    ExceptionInfo() = default;
    ~ExceptionInfo() {
      // SysFreeString ignores null, so fields that the call left empty need no check.
      for (BSTR text : {info.bstrSource, info.bstrDescription, info.bstrHelpFile}) SysFreeString(text);
    }
    ExceptionInfo(const ExceptionInfo&) = delete;
    ExceptionInfo& operator=(const ExceptionInfo&) = delete;
  } exception;
  HRESULT hr =
      dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &four, nullptr, &exception.info, nullptr);
  // Any failure code will do: Invoke may pass on the method's own HRESULT or answer
  // DISP_E_EXCEPTION and put the details in the exception information.
  EXPECT_TRUE(FAILED(hr));
}

TEST_F(RegisteredComponent, DeliversToTheOutboxWhenNoMailClientIsInstalled) {
  testing_support::ScopedRegistry registry;  // no mail client, default options
  long saved = 0;
  ASSERT_EQ(report().SetValue(L"state", L"Successful"), S_OK);
  ASSERT_EQ(report().SaveTo(Output(L"mailed.xml"), saved), S_OK);

  // An empty address counts as success although nothing is sent, so the return value alone does
  // not show that a message exists.
  EXPECT_EQ(report().Deliver(L"", L"Perimo", Output(L"mailed.pdf")), S_OK);
  EXPECT_FALSE(FileExists(Output(L"Outbox\\mailed.eml"))) << "an empty address delivers nothing";

  // The PDF is named here although SaveTo was given the XML: either file of the pair can stand for
  // the report. The accented letter puts a product name beyond ASCII through the delivery.
  ASSERT_EQ(report().Deliver(L"compliance@example.com", L"Perimo \u00e9dition", Output(L"mailed.pdf")), S_OK);
  EXPECT_TRUE(FileExists(Output(L"Outbox\\mailed.eml")));
  ASSERT_EQ(report().Deliver(L"compliance@example.com", L"Perimo", Output(L"mailed.pdf")), S_OK);
  EXPECT_TRUE(FileExists(Output(L"Outbox\\mailed (2).eml"))) << "an earlier message is kept";

  // No file was ever saved under this name, so delivery fails rather than leaving a message
  // without its attachments.
  EXPECT_TRUE(FAILED(report().Deliver(L"compliance@example.com", L"Perimo", Output(L"never-saved.xml"))));
}

void SetRegistryString(HKEY root, const wchar_t* key, const wchar_t* name, const std::wstring& value) {
  // The size is in bytes and includes the terminator: a value of 3 characters is stored as 8
  // bytes.
  ASSERT_EQ(
      RegSetKeyValueW(root, key, name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
      ERROR_SUCCESS);
}

TEST_F(RegisteredComponent, HandsTheReportToAnInstalledMailClientAndToTheOutboxWhenThatFails) {
  testing_support::ScopedRegistry registry;
  std::wstring clientPath = BinFolder() + L"\\fake_mail_client.dll";
  // Loaded here to reach its test functions. Windows keeps one copy of a DLL per path in a
  // process, so the component, loading the same path, gets the same module, and what it passes to
  // the client can be read back through these functions.
  framework::unique_hmodule client(LoadLibraryW(clientPath.c_str()));
  ASSERT_TRUE(client);
  auto answerWith = reinterpret_cast<void (*)(ULONG)>(GetProcAddress(client.get(), "FakeMailAnswerWith"));
  auto calls = reinterpret_cast<LONG (*)()>(GetProcAddress(client.get(), "FakeMailCalls"));
  auto fileCount = reinterpret_cast<ULONG (*)()>(GetProcAddress(client.get(), "FakeMailFileCount"));
  auto recipient = reinterpret_cast<const wchar_t* (*)()>(GetProcAddress(client.get(), "FakeMailRecipient"));
  auto attachment = reinterpret_cast<const wchar_t* (*)()>(GetProcAddress(client.get(), "FakeMailAttachment"));
  ASSERT_TRUE(answerWith && calls && fileCount && recipient && attachment);
  // The default value of the Mail key names the client, and the DLLPath value in the subkey of
  // that name says which library to load. Both are needed for the client to be found.
  SetRegistryString(HKEY_LOCAL_MACHINE, L"Software\\Clients\\Mail", nullptr, L"Stand-in Mail");
  SetRegistryString(HKEY_LOCAL_MACHINE, L"Software\\Clients\\Mail\\Stand-in Mail", L"DLLPath", clientPath);

  struct Case {
    ULONG mapiAnswer;  // 0 sent, 2 MAPI_E_FAILURE, 3 MAPI_E_LOGIN_FAILURE, 26 MAPI_E_NOT_SUPPORTED
    bool outbox;
  } const cases[] = {{0, false}, {2, true}, {3, true}, {26, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mapiAnswer);
    std::wstring name = L"via-mapi-" + std::to_wstring(c.mapiAnswer);
    long saved = 0;
    ASSERT_EQ(report().SaveTo(Output(name + L".xml"), saved), S_OK);
    // Set before the delivery, because the client answers during that call. The count expected
    // below is 1 in each of the four rounds, not a running total.
    answerWith(c.mapiAnswer);
    // Deliver answers S_OK in every round, also when the client fails, because the outbox then
    // takes the message. Only the .eml file shows which way it went.
    ASSERT_EQ(report().Deliver(L"qa@example.com", L"Perimo", Output(name + L".pdf")), S_OK);
    EXPECT_EQ(calls(), 1);
    EXPECT_STREQ(recipient(), L"SMTP:qa@example.com");
    EXPECT_EQ(std::wstring(attachment()), Output(name + L".pdf"));
    EXPECT_EQ(fileCount(), 2u) << "the certificate and the report it names";
    EXPECT_EQ(FileExists(Output(L"Outbox\\" + name + L".eml")), c.outbox);
  }
}

// Wine's own mail client (the default of every Wine prefix) answers "sent" but hands the message to
// the browser as a mailto: link, without the attachments: the report goes to the outbox instead.
TEST_F(RegisteredComponent, AMailClientThatDropsTheAttachmentsNeverTakesTheReport) {
  testing_support::ScopedRegistry registry;
  wchar_t system[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
  const std::wstring library = std::wstring(system) + L"\\winemapi.dll";
  // The library exists only under Wine, so on Windows the test is skipped rather than failed.
  if (!FileExists(library)) GTEST_SKIP() << "not running under Wine";
  SetRegistryString(HKEY_LOCAL_MACHINE, L"Software\\Clients\\Mail", nullptr, L"Native Mail Client");
  SetRegistryString(HKEY_LOCAL_MACHINE, L"Software\\Clients\\Mail\\Native Mail Client", L"DLLPath", library);
  long saved = 0;
  ASSERT_EQ(report().SaveTo(Output(L"via-wine-mail.xml"), saved), S_OK);
  ASSERT_EQ(report().Deliver(L"qa@example.com", L"Perimo", Output(L"via-wine-mail.pdf")), S_OK);
  // Deliver's S_OK would look the same if the client had been used; the message in the outbox
  // shows that it was passed over.
  EXPECT_TRUE(FileExists(Output(L"Outbox\\via-wine-mail.eml")));
}

// The class factory decides by the process it runs in: only the system's COM surrogate, elevated, is
// the set-up host. Wine calls every token elevated, so under Wine the copy named like the surrogate
// shows the refusal, and the ordinary program shows that an elevated token alone is not enough.
TEST_F(RegisteredComponent, OnlyAnInstanceInTheElevatedSurrogateRefusesToWriteFiles) {
  std::wstring probe = BinFolder() + L"\\setup_host_probe.exe";
  std::wstring surrogate = Output(L"surrogate\\dllhost.exe");
  ASSERT_TRUE(CreateDirectoryW(Output(L"surrogate").c_str(), nullptr));
  // The same program under another file name, so a difference between the two runs comes from the
  // name of the process and not from its code.
  ASSERT_TRUE(CopyFileW(probe.c_str(), surrogate.c_str(), FALSE));

  // As the checks show, the probe ends with 1 when its report was written and with 0 when writing
  // was refused. The paths are quoted because they may contain blanks.
  EXPECT_EQ(RunProgram(L"\"" + probe + L"\" \"" + Output(L"probe-program.xml") + L"\""), 1u);
  EXPECT_TRUE(FileExists(Output(L"probe-program.xml")));
  DWORD surrogateResult = RunProgram(L"\"" + surrogate + L"\" \"" + Output(L"probe-surrogate.xml") + L"\"");
  if (report::IsProcessElevated()) {
    EXPECT_EQ(surrogateResult, 0u);
    EXPECT_FALSE(FileExists(Output(L"probe-surrogate.xml")));
  } else {
    // Without an elevated token the name alone changes nothing, and the copy writes its report
    // like the ordinary program.
    EXPECT_EQ(surrogateResult, 1u);
  }
}

// The type library is what scripts and the marshaller see: its table must be the program's.
TEST_F(RegisteredComponent, TypeLibraryPutsEveryOperationAtItsIndex) {
  ComPtr<ITypeLib> library;
  // REGKIND_NONE reads the library out of the DLL without registering it, so the test leaves no
  // keys of its own.
  ASSERT_EQ(LoadTypeLibEx(DllPath().c_str(), REGKIND_NONE, library.put()), S_OK);
  ComPtr<ITypeInfo> dispatchInfo, info;
  ASSERT_EQ(library->GetTypeInfoOfGuid(kInterfaceId, dispatchInfo.put()), S_OK);
  HREFTYPE vtableType = 0;
  // For a dual interface, the lookup by id gives the dispatch side. Index -1 leads from there to
  // the side that describes the table of functions, whose offsets are checked below.
  ASSERT_EQ(dispatchInfo->GetRefTypeOfImplType(static_cast<UINT>(-1), &vtableType), S_OK) << "a dual interface";
  ASSERT_EQ(dispatchInfo->GetRefTypeInfo(vtableType, info.put()), S_OK);

  // The first operation is at 7 because IUnknown takes the positions 0 to 2 and IDispatch 3 to 6.
  const std::pair<std::wstring, int> expected[] = {
      {L"Initialize", 7},    {L"GetRootNode", 9},      {L"CreateNode", 10},    {L"FindNode", 11}, {L"GetSection", 12},
      {L"AddChild", 14},     {L"AddValue", 15},        {L"SetFieldValue", 17}, {L"SetValue", 18}, {L"SaveTo", 19},
      {L"MakeFileName", 23}, {L"GetStandardName", 25}, {L"Deliver", 30},       {L"RunSetup", 37}};
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
  int found = 0;
  for (UINT i = 0; i < attributes->cFuncs; ++i) {
    FUNCDESC* function = nullptr;
    ASSERT_EQ(info->GetFuncDesc(i, &function), S_OK);
    Bstr name;
    info->GetDocumentation(function->memid, name.put(), nullptr, nullptr, nullptr);
    for (const auto& [operation, index] : expected) {
      if (name.text() == operation) {
        // oVft is an offset in bytes, so it is divided by the size of a pointer: Initialize is at
        // 56 / 8 = 7 in a 64-bit build and at 28 / 4 = 7 in a 32-bit one.
        EXPECT_EQ(function->oVft / static_cast<int>(sizeof(void*)), index) << operation;
        ++found;
      }
    }
    info->ReleaseFuncDesc(function);
  }
  info->ReleaseTypeAttr(attributes);
  // A name missing from the library would simply never match in the loop, so the number of matches
  // is checked too.
  EXPECT_EQ(found, 14);
}

TEST(ReportModule, CanUnloadOnlyWhenNoObjectOrLockRemains) {
  ComApartment com;
  // Declared before the factory and the object, so that both are released while the DLL's code is
  // still loaded.
  framework::unique_hmodule dll(LoadLibraryW(DllPath().c_str()));
  ASSERT_TRUE(dll);
  using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();
  auto getClassObject = reinterpret_cast<GetClassObject>(GetProcAddress(dll.get(), "DllGetClassObject"));
  auto canUnloadNow = reinterpret_cast<CanUnloadNow>(GetProcAddress(dll.get(), "DllCanUnloadNow"));
  ASSERT_TRUE(getClassObject && canUnloadNow);

  void* nothing = nullptr;
  // IID_IUnknown serves as a class id that the DLL does not offer.
  EXPECT_EQ(getClassObject(IID_IUnknown, IID_IClassFactory, &nothing), CLASS_E_CLASSNOTAVAILABLE);
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(getClassObject(kClassId, IID_IClassFactory, reinterpret_cast<void**>(factory.put())), S_OK);
  ComPtr<IUnknown> object;
  ASSERT_EQ(factory->CreateInstance(nullptr, kInterfaceId, object.put_void()), S_OK);
  EXPECT_EQ(canUnloadNow(), S_FALSE);
  object.reset();
  // The factory is still held at this point, so holding it does not by itself keep the DLL from
  // unloading. A client that needs the DLL to stay must call LockServer, as the next lines do.
  EXPECT_EQ(canUnloadNow(), S_OK);
  factory->LockServer(TRUE);
  EXPECT_EQ(canUnloadNow(), S_FALSE);
  factory->LockServer(FALSE);
  EXPECT_EQ(canUnloadNow(), S_OK);
  // The first argument is an outer object, and any non-null one asks for aggregation, which the
  // component refuses. The factory is merely at hand to play that part.
  EXPECT_EQ(factory->CreateInstance(factory.get(), IID_IUnknown, object.put_void()), CLASS_E_NOAGGREGATION);
}

// The instance the elevation moniker creates runs as administrator: it must never write a file at a
// path a caller names. The class factory sets this switch when it runs in the elevated surrogate.
TEST(ElevatedSetupInstance, RefusesEveryOperationThatWritesAFile) {
  ComApartment com;
  ComPtr<IUnknown> object;
  // Calls the creating function directly instead of going through the registered class, so the
  // switch can be set without an elevated process.
  ASSERT_EQ(report::CreateReportComponent(true, kInterfaceId, reinterpret_cast<void**>(object.put())), S_OK);
  ReportByIndex elevated(object.get());
  std::wstring root, path;
  // Building a report in memory remains allowed; only the operations that deal with files are
  // refused.
  EXPECT_EQ(elevated.GetRootNode(root), S_OK);
  EXPECT_EQ(elevated.AddValue(root, L"string", L"state", L"Successful"), S_OK);
  long saved = -1;
  std::wstring target = OutputFolder() + L"\\elevated.xml";
  EXPECT_EQ(elevated.SaveTo(target, saved), E_ACCESSDENIED);
  // Set to 0 even though the call is refused, so a caller that looks only at the count does not
  // take the report for saved.
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(elevated.MakeFileName(target, L"xml", path), E_ACCESSDENIED);
  EXPECT_EQ(elevated.Deliver(L"compliance@example.com", L"Perimo", target), E_ACCESSDENIED);
  EXPECT_FALSE(FileExists(target));

  ComPtr<IUnknown> normal;
  ASSERT_EQ(report::CreateReportComponent(false, kInterfaceId, reinterpret_cast<void**>(normal.put())), S_OK);
  // The same call on an ordinary instance succeeds, which shows that the refusal above comes from
  // the switch and not from the path.
  EXPECT_EQ(ReportByIndex(normal.get()).MakeFileName(target, L"xml", path), S_OK);
}

// Drives the set-up dialog as an operator would; answers it from another thread.
class SetupDialogOperator {
 public:
  HWND WaitForDialog() {
    // Looks every 50 ms for at most 200 rounds, about ten seconds, and then gives up with null.
    // The title has to match the dialog's exactly; #32770 is the system's window class for
    // dialogs.
    for (int i = 0; i < 200; ++i) {
      // Visible only once WM_INITDIALOG has filled the controls.
      HWND dialog = FindWindowW(L"#32770", L"Quorvel XML Reports set-up");
      if (dialog && IsWindowVisible(dialog)) return dialog;
      Sleep(50);
    }
    return nullptr;
  }
};

struct SetupCase {
  bool elevatedSetup;
  HKEY expectedRoot;
};

TEST(SetupDialog, StoresTheOptionsUnderTheComponentsKeyForUserOrMachine) {
  framework::unique_hmodule dll(LoadLibraryW(DllPath().c_str()));
  ASSERT_TRUE(dll);
  report::SetThisModule(dll.get());  // the dialog template lives in the DLL
  for (const SetupCase& c : {SetupCase{false, HKEY_CURRENT_USER}, SetupCase{true, HKEY_LOCAL_MACHINE}}) {
    // Made anew for each round: the second expects the PDF twin to be on again although the first
    // has just stored it as off.
    testing_support::ScopedRegistry registry;
    ComApartment com;
    ComPtr<IUnknown> object;
    ASSERT_EQ(report::CreateReportComponent(c.elevatedSetup, kInterfaceId, reinterpret_cast<void**>(object.put())),
              S_OK);
    // Starts as E_PENDING so that a result never set cannot pass for S_OK.
    std::atomic<HRESULT> result{E_PENDING};
    // RunSetup does not return before the dialog closes, so it runs on a thread of its own while
    // this one works the controls. The object is used there directly, without marshalling, because
    // it was created in the multithreaded apartment.
    std::thread ui([&] { result = ReportByIndex(object.get()).RunSetup(0); });
    HWND dialog = SetupDialogOperator().WaitForDialog();
    ASSERT_NE(dialog, nullptr);
    // 1001 and 1002 are IDC_PDF_TWIN and IDC_OUTBOX in resource_ids.h and must change along with
    // them.
    EXPECT_EQ(SendDlgItemMessageW(dialog, 1001, BM_GETCHECK, 0, 0), BST_CHECKED) << "PDF twin on by default";
    SendDlgItemMessageW(dialog, 1001, BM_SETCHECK, BST_UNCHECKED, 0);
    SetDlgItemTextW(dialog, 1002, L"relative\\outbox");
    // SendMessageW returns only after the dialog has handled the click, so the next check sees the
    // outcome without waiting.
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(IsWindow(dialog)) << "a relative folder is refused and the dialog stays";
    SetDlgItemTextW(dialog, 1002, L"C:\\Reports\\Outbox");
    SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    // Waits until RunSetup has returned, so that the result is set before it is read.
    ui.join();
    EXPECT_EQ(result.load(), S_OK);

    // 7 is neither on nor off, so a value that was never read cannot pass for the expected 0.
    DWORD pdf = 7, size = sizeof pdf;
    EXPECT_EQ(RegGetValueW(c.expectedRoot, report::kOptionsKey, report::kPdfTwinValue, RRF_RT_REG_DWORD, nullptr, &pdf,
                           &size),
              ERROR_SUCCESS);
    EXPECT_EQ(pdf, 0u);
    // LoadOptions is not told which root to read, so it must find the options in either round,
    // whether stored for the user or for the machine.
    report::ComponentOptions options = report::LoadOptions();
    EXPECT_FALSE(options.pdfTwin);
    EXPECT_EQ(options.outboxFolder, L"C:\\Reports\\Outbox");
  }
  report::SetThisModule(nullptr);
}

TEST_F(RegisteredComponent, WritesNoPdfTwinWhenTheOptionIsOff) {
  testing_support::ScopedRegistry registry;
  // The first field turns the twin off and the second leaves the outbox folder empty.
  ASSERT_TRUE(report::SaveOptions(HKEY_CURRENT_USER, {false, L""}));
  long saved = 0;
  ASSERT_EQ(report().SaveTo(Output(L"without-twin.xml"), saved), S_OK);
  // The count is 1 here and also in the test that writes both files, so it says that the report
  // was saved, not how many files were written.
  EXPECT_EQ(saved, 1);
  EXPECT_FALSE(FileExists(Output(L"without-twin.pdf")));
}

}  // namespace
