// Resource ids of the program: dialog templates, icon, bitmaps and the main dialog's controls.
#pragma once

#define IDD_PERIMO_DIALOG 102
#define IDR_MAINFRAME 128

// The program's own bitmaps (every other picture comes from the language pack)
#define IDB_LIST_BACKGROUND 144  // the drive list's background
#define IDB_UPDATE_TILE 168      // 110 x 108, the Update button when updates are not offered
#define IDB_SETTINGS_TILE 169    // 133 x 108, the Settings button when the settings are hidden

// Controls of the main dialog
#define IDC_DRIVE_LIST 1000
#define IDC_WELCOME_TEXT 1001
#define IDC_SETTINGS_BUTTON 1002
#define IDC_BOTTOM_LEFT_STRIP 1003
#define IDC_ABOUT_BUTTON 1004
#define IDC_UPDATE_BUTTON 1005
#define IDC_BOTTOM_PICTURE 1006
#define IDC_INFO_TEXT 1008
#define IDC_WARNING_TEXT 1009
#define IDC_HEADER_PICTURE 1047
#define IDC_BOTTOM_LOGO 1050
#define IDC_BOTTOM_MIDDLE_STRIP 1063
