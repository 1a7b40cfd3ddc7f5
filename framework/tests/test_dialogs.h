// Resource ids of the framework tests' own dialog template.
#pragma once

#define IDD_TEST_DIALOG 200
#define IDC_TEST_EDIT 201
#define IDC_TEST_LIST 202
#define IDC_TEST_CHECK 203
