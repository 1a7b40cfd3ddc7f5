// The report document: handles, typed values, sections and field paths.
#include <gtest/gtest.h>

#include "components/report/report_document.h"

namespace {

using report::ReportDocument;

// The document hands out text handles, and every call fills its last argument with the handle of
// the node it made. The lookup of disk by name succeeds although it lies below disks, so names are
// searched through the whole tree and not just below the root.
TEST(ReportDocument, KeepsNodesAndValuesInTheOrderTheyWereAdded) {
  ReportDocument document;
  std::wstring root = document.HandleOf(ReportDocument::kRoot), disks, disk, target;
  ASSERT_EQ(document.AddChild(root, L"target", target), S_OK);
  ASSERT_EQ(document.CreateNode(L"disks", disks), S_OK);
  ASSERT_EQ(document.AddChild(disks, L"disk", disk), S_OK);
  ASSERT_EQ(document.AddValue(disk, L"uint", L"capacity", L"16008609792"), S_OK);
  ASSERT_EQ(document.AddValue(disk, L"string", L"serial", L""), S_OK);

  EXPECT_EQ(document.FindNode(L"disks"), disks);
  EXPECT_EQ(document.FindNode(L"disk"), disk) << "found below another node";
  EXPECT_EQ(document.FindNode(L"report"), L"") << "the root is not a named node";
  // Node ids follow creation order: target is 1, disks 2, disk 3. A node added earlier in this
  // test would shift the index.
  const auto& entries = document.node(2 + 1).entries;  // the disk: third node after the root
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].value.name, L"capacity");
  EXPECT_EQ(entries[0].value.type, report::ValueType::Uint);
  // A value with empty text still takes an entry, which is why two are counted above.
  EXPECT_EQ(entries[1].value.text, L"");
}

// The first SetFieldValue call has to create both fields and extra_order; later calls must reuse
// them.
TEST(ReportDocument, SectionsAndFieldPathsAreCreatedOnceAndValuesReplaced) {
  ReportDocument document;
  std::wstring first, second, fields;
  ASSERT_EQ(document.GetSection(L"operating_system", first), S_OK);
  ASSERT_EQ(document.GetSection(L"operating_system", second), S_OK);
  EXPECT_EQ(first, second);

  ASSERT_EQ(document.SetFieldValue(L"fields\\extra_order", L"value", L"old"), S_OK);
  ASSERT_EQ(document.SetFieldValue(L"fields\\extra_order", L"value", L"new"), S_OK);
  ASSERT_EQ(document.SetFieldValue(L"fields", L"info_customer", L"ACME"), S_OK);
  fields = document.FindNode(L"fields");
  std::wstring order = document.FindNode(L"extra_order"), text;
  ASSERT_EQ(document.GetValue(order, L"value", text), S_OK);
  EXPECT_EQ(text, L"new");
  ASSERT_EQ(document.GetValue(fields, L"info_customer", text), S_OK);
  EXPECT_EQ(text, L"ACME");
  report::NodeId id = 0;
  ASSERT_TRUE(document.FindNodeId(L"extra_order", id));
  // Two writes to the same name leave one entry, so the second replaced the first instead of being
  // appended.
  EXPECT_EQ(document.node(id).entries.size(), 1u);

  ASSERT_EQ(document.SetValue(L"erasure_person", L"A"), S_OK);
  ASSERT_EQ(document.SetValue(L"erasure_person", L"B"), S_OK);
  EXPECT_EQ(document.ValueText(ReportDocument::kRoot, L"erasure_person"), L"B");
  // Each of these paths has an empty part: the whole, the first, the last or the middle one.
  for (const wchar_t* badPath : {L"", L"\\fields", L"fields\\", L"fields\\\\x"}) {
    EXPECT_EQ(document.SetFieldValue(badPath, L"title", L"t"), E_INVALIDARG) << badPath;
  }
}

// The limit is 2^64 - 1, so 18446744073709551615 passes and the next number fails. Leading zeros
// are fine, but a sign, an exponent, a leading space or a digit outside 0 to 9 is refused.
TEST(ReportDocument, AcceptsAsUintOnlyDecimalNumbersOfSixtyFourBits) {
  struct Case {
    const wchar_t* text;
    bool accepted;
  } const cases[] = {{L"0", true},    {L"0042", true}, {L"18446744073709551615", true},
                     {L"", false},    {L"-1", false},  {L"18446744073709551616", false},
                     {L"1e3", false}, {L" 7", false},  {L"\u0661", false} /* Arabic-Indic one */};
  for (const Case& c : cases) EXPECT_EQ(report::IsDecimalUint(c.text), c.accepted) << c.text;
}

}  // namespace
