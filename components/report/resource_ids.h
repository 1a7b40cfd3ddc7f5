// Resource numbers of the component's DLL.
#pragma once

#define IDS_COMPONENT_NAME 100
#define IDD_SETUP 101
#define IDC_PDF_TWIN 1001
#define IDC_OUTBOX 1002
#define IDC_SETUP_ERROR 1003
