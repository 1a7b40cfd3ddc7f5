// Resource ids of the insert-USB prompt.
#pragma once

#define IDD_INSERT_USB 153
#define IDC_INSERT_USB_PICTURE 1049
