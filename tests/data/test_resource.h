// Ids of the test dialogs, strings and bitmaps, shared by the test code and
// tests/data/test_dialogs.rc. Plain defines, so that the script reader takes them.
#pragma once

// String table
#define IDS_GREETING 1
#define IDS_OWN_ONLY 2

// Dialog templates
#define IDD_FIELDS 100
#define IDD_FOCUS_ORDER 101
#define IDD_NESTED 102
#define IDD_EXCHANGE 103

// Bitmaps
#define IDB_ARROW 200
#define IDB_BROKEN 201

// Controls of the field dialog
#define IDC_FIRST 1000
#define IDC_SECOND 1001
#define IDC_THIRD 1002
#define IDC_AUTO_CHECK 1003
#define IDC_PLAIN_CHECK 1004
#define IDC_RED 1005
#define IDC_GREEN 1006
#define IDC_BLUE 1007
#define IDC_SMALL 1008
#define IDC_LARGE 1009
#define IDC_MANUAL_RADIO 1010
#define IDC_SORTED 1011
#define IDC_UNSORTED 1012
#define IDC_APPLY 1013
#define IDC_DISABLED_BUTTON 1014
#define IDC_OPEN_NESTED 1015
#define IDC_PICTURE 1016
#define IDC_STATUS 1017
#define IDC_GO 1018

// Controls of the exchange dialog
#define IDC_LENGTH 1100
#define IDC_TIME 1101
#define IDC_LENGTH_AFTER 1102
#define IDC_TIME_AFTER 1103
