// Resource ids of the shred warning dialog.
#pragma once

#define IDD_SHRED_WARNING 170
#define IDC_SHRED_WARNING_PICTURE 1016
#define IDC_DO_NOT_WARN_AGAIN 1059
#define IDC_SHRED_WARNING_DRIVE 1062
