// Resource ids of the information dialog: its template and the template's controls.
#pragma once

#define IDD_INFO 156

#define IDC_INFO_HEADER 1010
#define IDC_INFO_HEADING 1011
#define IDC_PRODUCT_LABEL 1012
#define IDC_VERSION_LABEL 1013
#define IDC_INFO_FOOTER 1029
#define IDC_PRODUCT_NAME 1057
#define IDC_PROGRAM_VERSION 1058
