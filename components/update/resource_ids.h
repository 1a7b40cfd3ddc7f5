// Resource numbers of TVRUpdate.dll.
#pragma once

#define IDD_UPDATE_PROGRESS 100
#define IDC_UPDATE_STATUS 1001
#define IDC_UPDATE_BAR 1002
#define IDC_UPDATE_BYTES 1003
