// Extra report fields as administrators define them in the registry, and the well-known report values.
#include <gtest/gtest.h>

#include "reports/erasure_report.h"
#include "reports/extra_field_list.h"
#include "reports/tests/report_test_support.h"
#include "reports/well_known_values.h"

namespace {

using report_test::SetMachineDword;
using report_test::SetMachineString;

// Definitions for one product sit below the product's name, those shared by all products directly
// below the reports key. Loading looks at the product's key first and turns to the shared one only
// if no field is found there.
constexpr wchar_t kProductFields[] = L"Software\\Tavrin Security\\Quorvel XML Reports\\Perimo\\ExtraFields";
constexpr wchar_t kSharedFields[] = L"Software\\Tavrin Security\\Quorvel XML Reports\\ExtraFields";

// Tests write field definitions into the registry, load a list and compare what came out. A list
// reads the registry when it is loaded, so definitions have to be written before it is
// constructed.
class ExtraFieldsTest : public report_test::ReportTest {
 protected:
  // A definition is a subkey: its name becomes the field's key, and its Name value the title.
  void Define(const std::wstring& key, const std::wstring& subKey, const std::wstring& title) {
    SetMachineString(key + L"\\" + subKey, L"Name", title);
  }
  // Keeps the list's order, so comparing the result checks the sorting as well as the selection.
  static std::vector<std::wstring> Keys(const reports::ExtraFieldList& list) {
    std::vector<std::wstring> keys;
    for (const reports::ExtraField& field : list) keys.push_back(field.key);
    return keys;
  }
};

TEST_F(ExtraFieldsTest, ReadsEveryValueOfADefinition) {
  const std::wstring key = std::wstring(kProductFields) + L"\\Info_Customer";
  SetMachineString(key, L"Name", L"Customer");
  SetMachineString(key, L"Default", L"ACME");
  SetMachineDword(key, L"Mandatory", 1);
  SetMachineDword(key, L"Size", 140);
  SetMachineDword(key, L"Disabled", 1);
  // The two Extra fields may come in either order: both end up with width 60, no default and not
  // mandatory, so the checks on index 1 and 2 hold both ways.
  Define(kProductFields, L"ExtraZero", L"Zero width");
  SetMachineDword(std::wstring(kProductFields) + L"\\ExtraZero", L"Size", 0);
  Define(kProductFields, L"ExtraPlain", L"Plain");

  const reports::ExtraFieldList list;  // loads for the current language's company and product
  ASSERT_EQ(3u, list.size());
  const reports::ExtraField& customer = *list.FieldAt(0);
  EXPECT_EQ(L"Info_Customer", customer.key);
  EXPECT_EQ(L"Customer", customer.title);
  EXPECT_EQ(L"ACME", customer.defaultValue);
  // The stored numbers are kept as they are, so this field is marked both mandatory and disabled.
  // IsMandatory is what weighs one against the other.
  EXPECT_EQ(1u, customer.mandatory);
  EXPECT_EQ(140u, customer.width);
  EXPECT_EQ(1u, customer.disabled);
  EXPECT_EQ(60u, list.FieldAt(1)->width) << "a Size of 0 means 60";
  EXPECT_EQ(60u, list.FieldAt(2)->width) << "no Size means 60";
  EXPECT_EQ(L"", list.FieldAt(2)->defaultValue);
  EXPECT_EQ(0u, list.FieldAt(2)->mandatory);
  // A negative index gives the first field, while one past the end gives null. An empty list gives
  // null even for index 0, so callers must check the pointer.
  EXPECT_EQ(&customer, list.FieldAt(-3)) << "below 0: the first";
  EXPECT_EQ(nullptr, list.FieldAt(3));
  EXPECT_EQ(nullptr, reports::ExtraFieldList(std::vector<reports::ExtraField>{}).FieldAt(0));
}

// Texts of any length are kept (a 520-byte buffer once dropped them), and a disabled field is never
// mandatory: nobody could fill it in.
TEST_F(ExtraFieldsTest, LongDefaultsAreKeptAndDisabledFieldsAreNotMandatory) {
  const std::wstring key = std::wstring(kProductFields) + L"\\Info_Long";
  // 300 characters take 600 bytes and the title's 400 take 800, both beyond 520 bytes, which hold
  // 260 characters.
  const std::wstring longDefault(300, L'd');
  SetMachineString(key, L"Name", std::wstring(400, L't'));
  SetMachineString(key, L"Default", longDefault);
  SetMachineDword(key, L"Mandatory", 1);
  const reports::ExtraFieldList list;
  ASSERT_EQ(1u, list.size());
  EXPECT_EQ(longDefault, list.FieldAt(0)->defaultValue);
  EXPECT_EQ(400u, list.FieldAt(0)->title.size());
  EXPECT_TRUE(list.FieldAt(0)->IsMandatory());
  // The list hands out const fields, so the flag is changed on a copy.
  reports::ExtraField disabled = *list.FieldAt(0);
  disabled.disabled = 1;
  EXPECT_FALSE(disabled.IsMandatory());
  // Besides the ASCII blanks, a no-break space and an ideographic space count as blank too.
  for (const wchar_t* blank : {L"", L" ", L"\t \r\n", L"\x00A0", L"\x3000 "})
    EXPECT_TRUE(reports::IsBlankFieldText(blank));
  // A single zero is text like any other, and blanks around a text do not make it blank.
  for (const wchar_t* text : {L"x", L"  x ", L"0"}) EXPECT_FALSE(reports::IsBlankFieldText(text));
}

TEST_F(ExtraFieldsTest, InfoBeforeExtraAndOtherNamesIgnored) {
  Define(kProductFields, L"Extra_B", L"B");
  Define(kProductFields, L"Notes", L"ignored");
  Define(kProductFields, L"EXTRA_Order", L"Order");
  Define(kProductFields, L"info_a", L"A");
  Define(kProductFields, L"Inf", L"too short");
  // Starting from an explicitly empty list avoids the load that the default constructor does, so
  // the call below is the only one.
  reports::ExtraFieldList list(std::vector<reports::ExtraField>{});
  EXPECT_TRUE(list.LoadExtraFields(L"Tavrin Security", L"Perimo"));
  // The prefixes match in any case, and the key keeps the spelling it has in the registry. Info
  // fields come first although Extra_B sorts before info_a.
  EXPECT_EQ((std::vector<std::wstring>{L"info_a", L"Extra_B", L"EXTRA_Order"}), Keys(list));
}

TEST_F(ExtraFieldsTest, ProductDefinitionsHideTheSharedOnes) {
  Define(kSharedFields, L"InfoShared", L"Shared");
  Define(kSharedFields, L"ExtraShared", L"Shared extra");
  // The product's key exists but holds no field: the shared definitions count.
  Define(kProductFields, L"Other", L"not a field");
  EXPECT_EQ((std::vector<std::wstring>{L"InfoShared", L"ExtraShared"}), Keys(reports::ExtraFieldList()));
  // One field of the product's hides every shared one.
  Define(kProductFields, L"ExtraOwn", L"Own");
  // The two sets are never merged: a single product field is enough to drop both shared ones.
  EXPECT_EQ((std::vector<std::wstring>{L"ExtraOwn"}), Keys(reports::ExtraFieldList()));
}

TEST_F(ExtraFieldsTest, SharedDefinitionsServeWhenTheProductHasNoKey) {
  Define(kSharedFields, L"ExtraShared", L"Shared extra");
  Define(kSharedFields, L"InfoShared", L"Shared");
  // The Extra field was defined first, yet the Info field leads here as well.
  EXPECT_EQ((std::vector<std::wstring>{L"InfoShared", L"ExtraShared"}), Keys(reports::ExtraFieldList()));
  reports::ExtraFieldList none(std::vector<reports::ExtraField>{});
  // With neither a product key nor a shared one for this company, loading reports false and the
  // list stays empty.
  EXPECT_FALSE(none.LoadExtraFields(L"Other Company", L"Perimo"));
  EXPECT_TRUE(none.empty());
}

TEST_F(ExtraFieldsTest, ListsAreCopyablePlainData) {
  Define(kProductFields, L"ExtraOwn", L"Own");
  const reports::ExtraFieldList loaded;
  reports::ExtraFieldList copy = loaded;
  // Clearing the copy must leave the list it came from untouched.
  copy.Clear();
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(1u, loaded.size());
}

TEST_F(ExtraFieldsTest, WellKnownValuesFallBackToTheReportProductsKey) {
  SetMachineString(report_test::kProductKey, L"business_location", L"Berlin");
  SetMachineString(report_test::kProductKey, L"erasure_person", L"J");  // one character: not taken
  SetMachineString(report_test::kReportProductKey, L"erasure_person", L"Jane Doe");
  SetMachineString(report_test::kReportProductKey, L"business_location", L"Hamburg");
  SetMachineString(report_test::kReportProductKey, L"customer_license", L"L-1");
  // Set under both keys, and the product's own value wins.
  EXPECT_EQ(L"Berlin", reports::ReadReportValue(L"Tavrin Security", L"Perimo", L"business_location"));
  // The product's value has just one character, so it is passed over for the report product's.
  EXPECT_EQ(L"Jane Doe", reports::ReadReportValue(L"Tavrin Security", L"Perimo", L"erasure_person"));
  // A value set under neither key comes back as an empty text, not as an error.
  EXPECT_EQ(L"", reports::ReadReportValue(L"Tavrin Security", L"Perimo", L"business_name"));

  const std::vector<reports::NamedValue> values = reports::ReadWellKnownValues();
  // Must be an ASSERT, as the elements are indexed below.
  ASSERT_EQ(3u, values.size()) << "only the values that are set, in report order";
  EXPECT_EQ(L"business_location", values[0].name);
  EXPECT_EQ(L"Berlin", values[0].value);
  EXPECT_EQ(L"customer_license", values[1].name);
  EXPECT_EQ(L"erasure_person", values[2].name);
  EXPECT_EQ(L"Jane Doe", values[2].value);
}

TEST_F(ExtraFieldsTest, MissingTextsFallBackToTheFieldsDefault) {
  std::vector<reports::ExtraField> fields(2);
  fields[0].defaultValue = L"default one";
  fields[1].defaultValue = L"default two";
  fields[1].disabled = 1;
  reports::ReportSubject subject;
  subject.extraFields = std::make_shared<const reports::ExtraFieldList>(std::move(fields));
  // One text for two fields: index 0 has its own, index 1 falls back to its default, and index 2
  // has no field at all and gives an empty text.
  subject.extraFieldValues = {L"typed"};
  EXPECT_EQ(L"typed", reports::FieldValue(subject, 0));
  EXPECT_EQ(L"default two", reports::FieldValue(subject, 1));
  EXPECT_EQ(L"", reports::FieldValue(subject, 2));
}

TEST_F(ExtraFieldsTest, ADisabledFieldGoesIntoTheReportWithItsDefaultText) {
  std::vector<reports::ExtraField> fields(1);
  fields[0].key = L"InfoSite";
  fields[0].title = L"Site";
  fields[0].defaultValue = L"Head office";
  fields[0].disabled = 1;
  reports::ReportSubject subject = report_test::FixtureSubject();
  // Fields and texts are replaced together, because the fixture's texts would otherwise be paired
  // by index with a field they do not belong to.
  subject.extraFields = std::make_shared<const reports::ExtraFieldList>(std::move(fields));
  subject.extraFieldValues = {L"Head office"};  // the box's text at Start: its default, unchangeable
  // An empty factory selects the text form, whose XML the check below reads.
  std::unique_ptr<reports::ErasureReport> report = reports::ErasureReport::Create(subject, {});
  report->WriteDriveReport(report_test::Succeeded());
  std::wstring saved;
  ASSERT_EQ(1, report->Save(&saved));
  // The text form writes the key in its own spelling, where the component form sends it in lower
  // case.
  EXPECT_NE(std::string::npos, report_test::ReadBytes(saved).find(
                                   "<item name=\"InfoSite\" source=\"user\" title=\"Site\">Head office</item>\r\n"));
}

}  // namespace
